/*
 * Checks presets, sample mappings and mapping regions against the limits a stored preset may hold,
 * and compares them field by field. Preset::validate runs its checks in a fixed order (schema
 * version, required texts, the mapping and each of its regions, then the tone values) and returns
 * the message of the first one that fails, or an empty text. Tone ranges come from the shared
 * parameter table, so each row's bounds apply to its field without a per-field list here.
 */
#include "shared/Preset.h"

#include "shared/EnvelopeMultipliers.h"
#include "shared/ParameterTable.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace lyr
{
namespace
{
// Both limits count UTF-8 bytes, not characters.
constexpr int maxIdBytes = 256;
constexpr int maxDisplayNameBytes = 1024;

bool isBlank (const juce::String& text)
{
    return text.trim().isEmpty();
}

bool fitsBytes (const juce::String& text, int maxBytes)
{
    return text.getNumBytesAsUTF8() <= (size_t) maxBytes;
}

// Whitespace-only text counts as missing.
bool isRequiredText (const juce::String& text, int maxBytes)
{
    return ! isBlank (text) && fitsBytes (text, maxBytes);
}

bool finiteWithin (float value, float low, float high)
{
    return std::isfinite (value) && value >= low && value <= high;
}

bool regionIsValid (const SampleMappingRegion& r)
{
    if (r.encryptedObjectId.isEmpty()
        || ! fitsBytes (r.encryptedObjectId, maxIdBytes)
        || ! fitsBytes (r.releaseObjectId, maxIdBytes))
        return false;

    if (! (0 <= r.keyLow && r.keyLow <= r.keyHigh && r.keyHigh <= 127))
        return false;

    // Velocity starts at 1, unlike keys, so a velocity of 0 is rejected.
    if (! (1 <= r.velocityLow && r.velocityLow <= r.velocityHigh && r.velocityHigh <= 127))
        return false;

    if (r.rootMidiNote < 0 || r.rootMidiNote > 127)
        return false;

    if (r.coarseTuneSemitones < -48 || r.coarseTuneSemitones > 48)
        return false;

    if (! finiteWithin (r.tuneCents, -1200.0f, 1200.0f) || ! finiteWithin (r.gainDb, -120.0f, 24.0f))
        return false;

    // The check handed to allEnvelopeMultipliers accepts a multiplier only when it is finite and
    // within envelopeMultiplierMinimum..envelopeMultiplierMaximum.
    if (! allEnvelopeMultipliers (r, [] (float m) { return finiteWithin (m, envelopeMultiplierMinimum, envelopeMultiplierMaximum); }))
        return false;

    if (r.loopStartFrame < 0 || r.loopEndFrame < 0 || r.loopCrossfadeFrames < 0)
        return false;

    if (r.loopEnabled)
    {
        // 64-bit so that extreme frame numbers cannot overflow the comparison.
        const auto loopLength = (int64_t) r.loopEndFrame - (int64_t) r.loopStartFrame;

        // The loop must be at least 2 frames long, and the two crossfades must fit strictly inside
        // it. For example, start 100 and end 200 give a length of 100: a crossfade of 49 passes
        // (98 < 100), and 50 fails (100 >= 100).
        if (loopLength <= 1 || 2 * (int64_t) r.loopCrossfadeFrames >= loopLength)
            return false;
    }

    return true;
}

// The interpolation mode accepts one value beyond its choices: the older "linear with
// order 3" mode 4, which readers and the parameter writer turn into mode 1.
float validationMaximum (const ParameterSpec& spec)
{
    if (std::strcmp (spec.id, "sampleInterpolationMode") == 0)
        return 4.0f;

    return spec.maximum;
}
} // namespace

bool toneValuesInRange (const ToneParameters& tone)
{
    for (const auto& spec : toneParameterTable())
    {
        // A bool field holds only true or false, so it has no range to check.
        if (spec.boolField != nullptr)
            continue;

        const auto maximum = validationMaximum (spec);

        if (spec.floatField != nullptr)
        {
            if (! finiteWithin (tone.*spec.floatField, spec.minimum, maximum))
                return false;
        }
        else if (spec.intField != nullptr)
        {
            // Compared as unsigned so that any negative value fails whatever the bounds.
            const auto value = (uint32_t) (tone.*spec.intField);

            // For example, -1 becomes 4294967295, which is above any maximum the table can give,
            // so a negative value fails here without a separate sign test.
            if (value < (uint32_t) (int) spec.minimum || value > (uint32_t) (int) maximum)
                return false;
        }
    }

    return true;
}

juce::String SampleMapping::validate() const
{
    if (! isRequiredText (encryptedBankId, maxIdBytes))
        return "sampleMapping.encryptedBankId is required";

    // The count is checked before the regions are walked, so an oversized mapping fails without
    // any region being examined.
    if (regions.size() > (size_t) maxRegions)
        return "sampleMapping contains too many regions";

    for (const auto& region : regions)
        if (! regionIsValid (region))
            return "sampleMapping contains an invalid region";

    return {};
}

juce::String Preset::validate() const
{
    // Only schema version 1 is accepted.
    if (schemaVersion != 1)
        return "Unsupported preset schema version";

    if (! isRequiredText (id, maxIdBytes)
        || ! isRequiredText (displayName, maxDisplayNameBytes)
        || ! isRequiredText (speakerIrId, maxIdBytes)
        || ! isRequiredText (farSpeakerIrId, maxIdBytes))
        return "Preset id, displayName, and near/far speaker IR ids are required";

    // The mapping's own message is returned unchanged, so the caller sees which part of the
    // mapping failed.
    if (auto mappingError = sampleMapping.validate(); mappingError.isNotEmpty())
        return mappingError;

    if (! toneValuesInRange (audio))
        return "Preset audio values are out of range";

    return {};
}

bool sameToneValues (const ToneParameters& a, const ToneParameters& b)
{
    // sameParameterValues leaves out the derived standard-pitch offset, so it is compared here on
    // its own.
    return a.standardPitchOffsetCents == b.standardPitchOffsetCents && sameParameterValues (a, b);
}

bool operator== (const SampleMappingRegion& a, const SampleMappingRegion& b)
{
    // releaseObjectId counts toward equality even though it is never read from or written to JSON.
    return a.encryptedObjectId == b.encryptedObjectId
        && a.releaseObjectId == b.releaseObjectId
        && a.keyLow == b.keyLow
        && a.keyHigh == b.keyHigh
        && a.velocityLow == b.velocityLow
        && a.velocityHigh == b.velocityHigh
        && a.rootMidiNote == b.rootMidiNote
        && a.coarseTuneSemitones == b.coarseTuneSemitones
        && a.tuneCents == b.tuneCents
        && a.gainDb == b.gainDb
        && a.loopEnabled == b.loopEnabled
        && a.loopStartFrame == b.loopStartFrame
        && a.loopEndFrame == b.loopEndFrame
        && a.loopCrossfadeFrames == b.loopCrossfadeFrames
        && envelopeMultipliersEqual (a, b);
}

bool operator== (const SampleMapping& a, const SampleMapping& b)
{
    return a.encryptedBankId == b.encryptedBankId && a.regions == b.regions;
}

bool operator== (const Preset& a, const Preset& b)
{
    // Origin and the follows-host flag are compared too, so two presets with equal content but
    // different origins are unequal.
    return a.schemaVersion == b.schemaVersion
        && a.id == b.id
        && a.displayName == b.displayName
        && a.origin == b.origin
        && a.speakerIrId == b.speakerIrId
        && a.farSpeakerIrId == b.farSpeakerIrId
        && a.sampleMapping == b.sampleMapping
        && sameToneValues (a.audio, b.audio)
        && a.reducerSampleRateFollowsHost == b.reducerSampleRateFollowsHost;
}
} // namespace lyr
