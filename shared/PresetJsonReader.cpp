/*
 * Turns parsed JSON (juce::var trees) into Preset and SampleMapping values and reports the first
 * problem as a message, where an empty string means success. readPresetJson checks the root and
 * the origin, then requires the audio object. It reads the sample mapping through
 * readSampleMappingJson, fills ToneParameters from toneParameterTable, resolves both speaker ids
 * from the tone's IR indices and finally runs Preset::validate. Each reader builds into a local
 * value and moves it into the caller's output only on success, so a failed read leaves the output
 * untouched.
 */
#include "shared/PresetJson.h"

#include "shared/EnvelopeMultipliers.h"
#include "shared/ParameterTable.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace lyr
{
namespace
{
// A field counts as absent only when its var is void or undefined, so an explicit 0 or false in
// the document is kept rather than replaced by the default.
bool isAbsent (const juce::var& value)
{
    return value.isVoid() || value.isUndefined();
}

// Arrays are objects to juce::var as well; only a DynamicObject is a JSON object.
const juce::DynamicObject* asJsonObject (const juce::var& value)
{
    return value.getDynamicObject();
}

int32_t doubleToInt32 (double d)
{
    constexpr double lowest = (double) std::numeric_limits<int32_t>::min();
    constexpr double highest = (double) std::numeric_limits<int32_t>::max();

    if (std::isfinite (d) && d == std::trunc (d) && d >= lowest && d <= highest)
        return (int32_t) d;

    return d < 0.0 ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
}

// Narrowing a double beyond float's range is undefined in C++; give what IEEE
// rounding would give (infinity past the overflow threshold), which the validators reject.
float doubleToFloat (double d)
{
    constexpr double overflowThreshold = 3.4028235677973366e38; // FLT_MAX + half an ulp

    // Values within float range, infinities and NaN fall through to the plain cast; 3.5e38 lies
    // past the threshold and becomes +infinity, while a finite value just above FLT_MAX but below
    // the threshold becomes FLT_MAX.
    if (std::isfinite (d) && std::abs (d) > (double) std::numeric_limits<float>::max())
    {
        if (std::abs (d) < overflowThreshold)
            return d < 0.0 ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max();

        return d < 0.0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    }

    return (float) d;
}

juce::String readJsonText (const juce::DynamicObject& object, const juce::Identifier& key)
{
    const auto& value = object.getProperty (key);
    return isAbsent (value) ? juce::String() : value.toString();
}

// std::round already rounds halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
float roundHalfAwayFromZero (float value)
{
    return std::round (value);
}

SampleMappingRegion readRegion (const juce::DynamicObject& o)
{
    SampleMappingRegion r;
    r.encryptedObjectId = readJsonText (o, "encryptedObjectId");
    r.keyLow = readJsonInt (o, "keyLow", 0);
    r.keyHigh = readJsonInt (o, "keyHigh", 127);
    r.velocityLow = readJsonInt (o, "velocityLow", 1);
    r.velocityHigh = readJsonInt (o, "velocityHigh", 127);
    r.rootMidiNote = readJsonInt (o, "rootMidiNote", 60);
    r.coarseTuneSemitones = readJsonInt (o, "coarseTuneSemitones", 0);
    r.tuneCents = readJsonFloat (o, "tuneCents", 0.0f);
    r.gainDb = readJsonFloat (o, "gainDb", 0.0f);
    r.loopEnabled = readJsonBool (o, "loopEnabled", false);
    r.loopStartFrame = readJsonInt (o, "loopStartFrame", 0);
    r.loopEndFrame = readJsonInt (o, "loopEndFrame", 0);
    r.loopCrossfadeFrames = readJsonInt (o, "loopCrossfadeFrames", 0);
    // The multiplier keys come from the same shared list the writer uses, and each missing one
    // reads as envelopeMultiplierDefault.
    for (const auto& field : envelopeMultiplierFields<SampleMappingRegion>())
        r.*field.member = readJsonFloat (o, field.key, envelopeMultiplierDefault);
    return r;
}

// The curve fields whose absent value follows the attack curve read just before them,
// so that documents written before the per-segment curves keep one shape throughout.
const int ToneParameters::*followedCurve (const char* id)
{
    if (std::strcmp (id, "envelopeDecayCurve") == 0 || std::strcmp (id, "envelopeReleaseCurve") == 0)
        return &ToneParameters::envelopeCurve;

    if (std::strcmp (id, "filterEnvelopeDecayCurve") == 0 || std::strcmp (id, "filterEnvelopeReleaseCurve") == 0)
        return &ToneParameters::filterEnvelopeCurve;

    return nullptr;
}

// Starts from a default-constructed ToneParameters so that any field missing from the document
// keeps its default; each table entry is read through whichever member pointer is set, tested in
// float, int, bool order.
ToneParameters readTone (const juce::DynamicObject& audio)
{
    ToneParameters tone;

    for (const auto& spec : toneParameterTable())
    {
        const juce::Identifier key (spec.id);

        if (spec.floatField != nullptr)
        {
            tone.*spec.floatField = readJsonFloat (audio, key, tone.*spec.floatField);
        }
        else if (spec.intField != nullptr)
        {
            // The fallback reads the attack curve as already read from this document, so the table
            // must list envelopeCurve and filterEnvelopeCurve before their decay and release
            // entries, or the default curve would be followed instead.
            const auto curve = followedCurve (spec.id);
            const int fallback = curve != nullptr ? tone.*curve : tone.*spec.intField;
            tone.*spec.intField = readJsonInt (audio, key, fallback);
        }
        else if (spec.boolField != nullptr)
        {
            tone.*spec.boolField = readJsonBool (audio, key, tone.*spec.boolField);
        }
    }

    resolveLegacyInterpolationMode (tone);

    // The reducer rate is kept whole; for example, 22049.6 Hz becomes 22050 Hz.
    tone.reducerSampleRateHz = roundHalfAwayFromZero (tone.reducerSampleRateHz);
    // Whatever the document holds, the standard pitch offset is reset to its default value.
    tone.standardPitchOffsetCents = ToneParameters().standardPitchOffsetCents;
    return tone;
}

// Reads "speakerIrId" or "farSpeakerIrId". Documents from before named speakers carry
// only the index, which maps to a legacy id; index 0 is the reserved identity.
bool readSpeakerId (const juce::DynamicObject& object, const juce::Identifier& key, int legacyIndex,
                    juce::String& result)
{
    const auto& value = object.getProperty (key);

    if (value.isString())
    {
        result = value.toString();
        return true;
    }

    if (isAbsent (value))
    {
        // For example, irIndex 3 gives "legacy-index-3", while 0 gives "identity".
        result = legacyIndex != 0 ? "legacy-index-" + juce::String (legacyIndex) : juce::String ("identity");
        return true;
    }

    // A present value of any other type, such as a number, is left for the caller to report as an
    // error.
    return false;
}
} // namespace

int32_t readJsonInt (const juce::DynamicObject& object, const juce::Identifier& key, int32_t defaultValue)
{
    const auto& value = object.getProperty (key);
    return isAbsent (value) ? defaultValue : doubleToInt32 (static_cast<double> (value));
}

float readJsonFloat (const juce::DynamicObject& object, const juce::Identifier& key, float defaultValue)
{
    const auto& value = object.getProperty (key);
    return isAbsent (value) ? defaultValue : doubleToFloat (static_cast<double> (value));
}

bool readJsonBool (const juce::DynamicObject& object, const juce::Identifier& key, bool defaultValue)
{
    const auto& value = object.getProperty (key);
    return isAbsent (value) ? defaultValue : static_cast<bool> (value);
}

// A missing or non-array regions property leaves the mapping with no regions and is not an error;
// a single element that is not an object fails the whole read.
juce::String readSampleMappingJson (const juce::var& json, SampleMapping& mapping)
{
    const auto* object = asJsonObject (json);

    if (object == nullptr)
        return "Sample mapping JSON must be an object";

    SampleMapping result;
    result.encryptedBankId = readJsonText (*object, "encryptedBankId");

    if (const auto* regions = object->getProperty ("regions").getArray())
    {
        // Checked before reserving so that a huge array costs no allocation here.
        if (regions->size() > SampleMapping::maxRegions)
            return "Sample mapping contains too many regions";

        result.regions.reserve ((size_t) regions->size());

        for (const auto& element : *regions)
        {
            const auto* regionObject = asJsonObject (element);

            if (regionObject == nullptr)
                return "sampleMapping.regions must contain objects";

            result.regions.push_back (readRegion (*regionObject));
        }
    }

    mapping = std::move (result);
    return {};
}

juce::String readPresetJson (const juce::var& json, Preset& preset)
{
    const auto* object = asJsonObject (json);

    if (object == nullptr)
        return "Preset JSON root must be an object";

    Preset result;
    result.schemaVersion = readJsonInt (*object, "schemaVersion", 0);
    result.id = readJsonText (*object, "id");
    result.displayName = readJsonText (*object, "displayName");

    const auto& origin = object->getProperty ("origin");

    // The comparison is case-sensitive and there is no default, so a missing or non-string origin
    // fails the read.
    if (origin.isString() && origin.toString() == "builtIn")
        result.origin = Preset::originBuiltIn;
    else if (origin.isString() && origin.toString() == "user")
        result.origin = Preset::originUser;
    else
        return "Preset origin must be builtIn or user";

    result.reducerSampleRateFollowsHost = readJsonBool (*object, "reducerSampleRateFollowsHost", false);

    const auto* audio = asJsonObject (object->getProperty ("audio"));

    if (audio == nullptr)
        return "Preset requires sampleMapping and audio objects";

    if (auto mappingError = readSampleMappingJson (object->getProperty ("sampleMapping"), result.sampleMapping);
        mappingError.isNotEmpty())
        return mappingError;

    // The tone must be read before the speaker ids, because their legacy fallback uses
    // audio.irIndex and audio.farIrIndex.
    result.audio = readTone (*audio);

    if (! readSpeakerId (*object, "speakerIrId", result.audio.irIndex, result.speakerIrId))
        return "Preset speakerIrId must be a string when present";

    if (! readSpeakerId (*object, "farSpeakerIrId", result.audio.farIrIndex, result.farSpeakerIrId))
        return "Preset farSpeakerIrId must be a string when present";

    if (auto validationError = result.validate(); validationError.isNotEmpty())
        return validationError;

    preset = std::move (result);
    return {};
}
} // namespace lyr
