/*
 * Builds the juce::var trees that the reader accepts. Preset::toVar writes the header fields and
 * nests SampleMapping::toVar and toneParametersToVar, which writes one property per
 * toneParameterTable entry; each region becomes its own DynamicObject. Every object is built in a
 * std::unique_ptr and released into a var only once it is complete.
 */
#include "shared/PresetJson.h"

#include "shared/EnvelopeMultipliers.h"
#include "shared/ParameterTable.h"

namespace lyr
{
namespace
{
// float32 values go out widened to double, so the text holds enough digits to give
// back the same float32 when read (JUCE writes at least 15 significant digits).
juce::var number (float value)
{
    return juce::var ((double) value);
}

// The keys are written in a different order from readRegion's, which does no harm because the
// reader looks each field up by name.
juce::var regionToVar (const SampleMappingRegion& r)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("encryptedObjectId", r.encryptedObjectId);
    object->setProperty ("releaseObjectId", juce::String());
    object->setProperty ("keyLow", r.keyLow);
    object->setProperty ("keyHigh", r.keyHigh);
    object->setProperty ("velocityLow", r.velocityLow);
    object->setProperty ("velocityHigh", r.velocityHigh);
    object->setProperty ("rootMidiNote", r.rootMidiNote);
    object->setProperty ("coarseTuneSemitones", r.coarseTuneSemitones);
    object->setProperty ("tuneCents", number (r.tuneCents));
    object->setProperty ("gainDb", number (r.gainDb));
    for (const auto& field : envelopeMultiplierFields<SampleMappingRegion>())
        object->setProperty (field.key, number (r.*field.member));
    object->setProperty ("loopEnabled", r.loopEnabled);
    object->setProperty ("loopStartFrame", r.loopStartFrame);
    object->setProperty ("loopEndFrame", r.loopEndFrame);
    object->setProperty ("loopCrossfadeFrames", r.loopCrossfadeFrames);
    return juce::var (object.release());
}
} // namespace

// Each entry is written through whichever member pointer is set, tested in float, bool, int order;
// integer fields go through storedIntValue rather than being read straight from the member.
juce::var toneParametersToVar (const ToneParameters& tone)
{
    auto object = std::make_unique<juce::DynamicObject>();

    for (const auto& spec : toneParameterTable())
    {
        const juce::Identifier key (spec.id);

        if (spec.floatField != nullptr)
        {
            object->setProperty (key, number (tone.*spec.floatField));
        }
        else if (spec.boolField != nullptr)
        {
            object->setProperty (key, tone.*spec.boolField);
        }
        else if (spec.intField != nullptr)
        {
            object->setProperty (key, storedIntValue (tone, spec.intField));
        }
    }

    return juce::var (object.release());
}

juce::var SampleMapping::toVar() const
{
    juce::Array<juce::var> regionArray;
    // Pre-sizes the array to the region count, and the regions keep their order in the output.
    regionArray.ensureStorageAllocated ((int) regions.size());

    for (const auto& region : regions)
        regionArray.add (regionToVar (region));

    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("encryptedBankId", encryptedBankId);
    object->setProperty ("regions", std::move (regionArray));
    return juce::var (object.release());
}

juce::var Preset::toVar() const
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("schemaVersion", schemaVersion);
    object->setProperty ("id", id);
    object->setProperty ("displayName", displayName);
    // Any origin other than originBuiltIn is written as "user", so the output holds one of the two
    // values readPresetJson accepts.
    object->setProperty ("origin", juce::String (origin == originBuiltIn ? "builtIn" : "user"));
    object->setProperty ("speakerIrId", speakerIrId);
    object->setProperty ("farSpeakerIrId", farSpeakerIrId);
    object->setProperty ("reducerSampleRateFollowsHost", reducerSampleRateFollowsHost);
    object->setProperty ("sampleMapping", sampleMapping.toVar());
    object->setProperty ("audio", toneParametersToVar (audio));
    return juce::var (object.release());
}
} // namespace lyr
