/*
 * Builds the JSON var tree that a container stores as its catalog. writeWmcCatalog pairs each bank
 * sample with the payload entry at the same index, turns samples and regions into DynamicObjects
 * through the helpers, and places the tone object under the root. Each object is allocated with
 * new and handed straight to a juce::var, which holds it by reference count. Float fields go
 * through widened, so the JSON carries each float's exact value as a double.
 */
#include "library/WmcCatalogWriter.h"

#include "library/WmcFormat.h"
#include "shared/EnvelopeMultipliers.h"
#include "shared/ParameterTable.h"

#include <cmath>
#include <cstring>

namespace lyr
{
namespace
{
using Object = juce::DynamicObject;

// Integers that a catalog holds as 64-bit values.
juce::var integer (uint64_t value) { return juce::var (static_cast<juce::int64> (value)); }

// A float converts to double exactly: 0.1f is written as 0.100000001490116..., so a reader that
// rounds back to float recovers the same bits.
juce::var widened (float value) { return juce::var (static_cast<double> (value)); }

juce::var writeLoop (const BankSample& sample)
{
    auto* loop = new Object();
    loop->setProperty ("enabled", sample.loopEnabled);
    loop->setProperty ("startFrame", sample.loopStartFrame);
    loop->setProperty ("endFrame", sample.loopEndFrame);
    loop->setProperty ("crossfadeFrames", sample.loopCrossfadeFrames);
    return juce::var (loop);
}

juce::var writeRateSegments (const BankSample& sample)
{
    juce::Array<juce::var> segments;
    // juce::Array counts in int, hence the cast of the vector size.
    segments.ensureStorageAllocated (static_cast<int> (sample.rateSegments.size()));

    // Segments are written in vector order with every field, stored and original frame positions
    // alike.
    for (const auto& segment : sample.rateSegments)
    {
        auto* object = new Object();
        object->setProperty ("storedStartFrame", segment.storedStartFrame);
        object->setProperty ("storedEndFrame", segment.storedEndFrame);
        object->setProperty ("rateStartHz", segment.rateStartHz);
        object->setProperty ("rateEndHz", segment.rateEndHz);
        object->setProperty ("originalStartFrame", segment.originalStartFrame);
        object->setProperty ("originalFrameCount", segment.originalFrameCount);
        segments.add (juce::var (object));
    }

    return segments;
}

juce::var writeSample (const BankSample& sample, const WmcPayloadEntry& entry)
{
    auto* object = new Object();
    object->setProperty ("id", sample.id);
    object->setProperty ("sourceSampleRate", sample.sourceSampleRate);
    object->setProperty ("storageBitDepth", sample.storageBitDepth);
    object->setProperty ("numChannels", sample.numChannels);
    // The frame count is not a stored field; it is taken from the length of channel 0's data.
    object->setProperty ("frameCount", integer (sample.channelData[0].size()));
    object->setProperty ("rootMidiNote", sample.rootMidiNote);
    // Payload position, size and checksum come from the encoder's entry, not from the sample.
    object->setProperty ("payloadOffset", integer (entry.payloadOffset));
    object->setProperty ("payloadBytes", integer (entry.payloadBytes));
    object->setProperty ("plainCrc32", integer (entry.plainCrc32));
    object->setProperty ("loop", writeLoop (sample));
    object->setProperty ("rateSegments", writeRateSegments (sample));
    return juce::var (object);
}

juce::var writeRegion (const BankRegion& region)
{
    auto* object = new Object();
    object->setProperty ("keyLow", region.keyLow);
    object->setProperty ("keyHigh", region.keyHigh);
    object->setProperty ("velocityLow", region.velocityLow);
    object->setProperty ("velocityHigh", region.velocityHigh);
    object->setProperty ("sampleIndex", region.sampleIndex);
    // The format carries no release samples; readers store -1 whatever is written.
    object->setProperty ("releaseSampleIndex", -1);
    object->setProperty ("coarseTuneSemitones", region.coarseTuneSemitones);
    object->setProperty ("tuneCents", widened (region.tuneCents));
    object->setProperty ("gainDb", widened (region.gainDb));
    // The envelope multipliers are written from a shared key and pointer-to-member table, so a
    // field added to that table appears here with no change to this function.
    for (const auto& field : envelopeMultiplierFields<BankRegion>())
        object->setProperty (field.key, widened (region.*field.member));
    return juce::var (object);
}
} // namespace

juce::var writeWmcToneObject (const ToneParameters& tone)
{
    auto* object = new Object();

    // Keys follow the table order. Which field pointer is non-null decides whether the value is
    // written as a float, an int or a bool.
    for (const auto& spec : toneParameterTable())
    {
        const juce::Identifier id (spec.id);

        if (spec.floatField != nullptr)
        {
            const auto value = static_cast<double> (tone.*spec.floatField);
            // Only the reducer rate is rounded; std::round sends halves away from zero, so 11025.5
            // becomes 11026.
            object->setProperty (id, std::strcmp (spec.id, "reducerSampleRateHz") == 0 ? std::round (value) : value);
        }
        else if (spec.intField != nullptr)
        {
            // Integers go through storedIntValue rather than the raw field, so the written value
            // can differ from what the tone holds.
            object->setProperty (id, storedIntValue (tone, spec.intField));
        }
        else
        {
            object->setProperty (id, tone.*spec.boolField);
        }
    }

    return juce::var (object);
}

juce::var writeWmcCatalog (const SampleBank& bank, const ToneParameters& tone,
                           const std::vector<WmcPayloadEntry>& entries)
{
    // Samples and entries are paired only by index, so both vectors must list the samples in the
    // same order.
    jassert (entries.size() == bank.samples.size());

    juce::Array<juce::var> samples;
    samples.ensureStorageAllocated (static_cast<int> (bank.samples.size()));

    for (size_t i = 0; i < bank.samples.size(); ++i)
        samples.add (writeSample (bank.samples[i], entries[i]));

    juce::Array<juce::var> regions;
    regions.ensureStorageAllocated (static_cast<int> (bank.regions.size()));

    for (const auto& region : bank.regions)
        regions.add (writeRegion (region));

    auto* root = new Object();
    // The schema version is fixed at 1, and the encoding name comes from the format's constant.
    root->setProperty ("schemaVersion", 1);
    root->setProperty ("payloadEncoding", wmc::payloadEncoding);
    root->setProperty ("bankId", bank.bankId);
    root->setProperty ("displayName", bank.displayName);
    root->setProperty ("tone", writeWmcToneObject (tone));
    root->setProperty ("samples", std::move (samples));
    root->setProperty ("regions", std::move (regions));
    return juce::var (root);
}
} // namespace lyr
