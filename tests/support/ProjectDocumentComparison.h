/*
 * Checks whether two project documents match, for use in test assertions. `same` creates a fresh
 * instance and runs the document overload. That overload calls the overloads for the model, the
 * impulse responses and the bank in a fixed order. Every check goes through `differ`, which keeps
 * only the first message in `difference`, so the order of the checks decides which field a failure
 * names. Each collection is checked by count and then element by element over the shorter length.
 */
#pragma once

#include "library/ProjectDocument.h"

#include <gtest/gtest.h>

#include <cstring>

namespace lyr::test
{
// Field-by-field comparison of two project documents; floats and doubles compare by
// their bits, so a written and re-read value must come back exactly. The failure
// names the first field that differs.
class ProjectDocumentComparison
{
public:
    // Returns success only when no check recorded a difference; otherwise the failure carries the
    // single recorded message.
    static ::testing::AssertionResult same (const lyr::ProjectDocument& a, const lyr::ProjectDocument& b)
    {
        // A new instance per call, so `difference` starts empty and no message carries over from
        // an earlier comparison.
        ProjectDocumentComparison c;
        c.compare (a, b);
        return c.difference.isEmpty() ? ::testing::AssertionSuccess()
                                      : ::testing::AssertionFailure() << c.difference;
    }

private:
    // Empty until the first failing check and never overwritten afterwards.
    juce::String difference;

    // Returns `differs` even when a message is already stored, so callers can still stop early on
    // a mismatch that comes after the first one.
    bool differ (bool differs, const juce::String& what)
    {
        if (differs && difference.isEmpty())
            difference = what + " differs";

        return differs;
    }

    // Compares the object bytes rather than using ==, so 0.0 and -0.0 count as different, while
    // two NaNs with the same bit pattern count as equal.
    template <typename T>
    static bool sameBits (T x, T y)
    {
        return std::memcmp (&x, &y, sizeof (T)) == 0;
    }

    // All text fields share one message, so a failure says "model text" without naming which field
    // differs.
    void compare (const lyr::ProjectModel& a, const lyr::ProjectModel& b)
    {
        differ (a.projectId != b.projectId || a.displayName != b.displayName || a.manufacturer != b.manufacturer
                    || a.modelName != b.modelName || a.hardwareRevision != b.hardwareRevision
                    || a.description != b.description || a.notes != b.notes
                    || a.modelImageAssetId != b.modelImageAssetId || a.tags != b.tags,
                "model text");
        // After a count mismatch the loop still compares the shared prefix, but the count message
        // was recorded first.
        differ (a.resources.size() != b.resources.size(), "model resource count");

        for (size_t i = 0; i < std::min (a.resources.size(), b.resources.size()); ++i)
        {
            const auto& x = a.resources[i];
            const auto& y = b.resources[i];
            differ (x.id != y.id || x.kind != y.kind || x.uri != y.uri || x.mediaType != y.mediaType
                        || x.sha256Hex != y.sha256Hex,
                    "model resource " + juce::String ((int) i));
        }
    }

    // `at` is the prefix for every message, such as "impulse response 1".
    void compare (const lyr::ImpulseResponseAsset& a, const lyr::ImpulseResponseAsset& b, const juce::String& at)
    {
        differ (a.id != b.id || a.displayName != b.displayName || a.sourceUri != b.sourceUri
                    || a.licenseSpdx != b.licenseSpdx || a.copyrightNotice != b.copyrightNotice,
                at + " texts");
        differ (! sameBits (a.sourceSampleRate, b.sourceSampleRate), at + " sourceSampleRate");

        // Returns here on a shape mismatch, so getSample is never called with an index the other
        // buffer lacks.
        if (differ (a.samples.getNumChannels() != b.samples.getNumChannels()
                        || a.samples.getNumSamples() != b.samples.getNumSamples(),
                    at + " dimensions"))
            return;

        // Stops at the first differing sample, which gives a message like "impulse response 0
        // sample 1/7" for channel 1, frame 7.
        for (int c = 0; c < a.samples.getNumChannels(); ++c)
            for (int f = 0; f < a.samples.getNumSamples(); ++f)
                if (differ (! sameBits (a.samples.getSample (c, f), b.samples.getSample (c, f)),
                            at + " sample " + juce::String (c) + "/" + juce::String (f)))
                    return;
    }

    // Covers identity, loop settings, rate segments and PCM, each with its own message suffix.
    void compare (const lyr::BankSample& a, const lyr::BankSample& b, const juce::String& at)
    {
        differ (a.id != b.id || ! sameBits (a.sourceSampleRate, b.sourceSampleRate) || a.rootMidiNote != b.rootMidiNote
                    || a.storageBitDepth != b.storageBitDepth || a.numChannels != b.numChannels,
                at + " attributes");
        differ (a.loopEnabled != b.loopEnabled || a.loopStartFrame != b.loopStartFrame
                    || a.loopEndFrame != b.loopEndFrame || a.loopCrossfadeFrames != b.loopCrossfadeFrames,
                at + " loop");
        differ (a.rateSegments.size() != b.rateSegments.size(), at + " rate segment count");

        for (size_t i = 0; i < std::min (a.rateSegments.size(), b.rateSegments.size()); ++i)
        {
            const auto& x = a.rateSegments[i];
            const auto& y = b.rateSegments[i];
            differ (! sameBits (x.storedStartFrame, y.storedStartFrame) || ! sameBits (x.storedEndFrame, y.storedEndFrame)
                        || ! sameBits (x.rateStartHz, y.rateStartHz) || ! sameBits (x.rateEndHz, y.rateEndHz)
                        || ! sameBits (x.originalStartFrame, y.originalStartFrame)
                        || ! sameBits (x.originalFrameCount, y.originalFrameCount),
                    at + " rate segment " + juce::String ((int) i));
        }

        // Checks both channel slots whatever numChannels says, so stray data in an unused slot
        // also shows up as a difference.
        for (size_t c = 0; c < 2; ++c)
        {
            const auto& x = a.channelData[c];
            const auto& y = b.channelData[c];

            // A length mismatch returns before memcmp, which would otherwise read past the shorter
            // vector.
            if (differ (x.size() != y.size(), at + " channel " + juce::String ((int) c) + " length"))
                return;

            // Skips memcmp on empty vectors, whose data() pointer need not point to any storage.
            differ (! x.empty() && std::memcmp (x.data(), y.data(), x.size() * sizeof (float)) != 0,
                    at + " channel " + juce::String ((int) c) + " PCM");
        }
    }

    // Integer fields and float multipliers are reported as two groups, "integers" and "floats".
    void compare (const lyr::BankRegion& a, const lyr::BankRegion& b, const juce::String& at)
    {
        differ (a.keyLow != b.keyLow || a.keyHigh != b.keyHigh || a.velocityLow != b.velocityLow
                    || a.velocityHigh != b.velocityHigh || a.sampleIndex != b.sampleIndex
                    || a.releaseSampleIndex != b.releaseSampleIndex || a.coarseTuneSemitones != b.coarseTuneSemitones,
                at + " integers");
        differ (! sameBits (a.tuneCents, b.tuneCents) || ! sameBits (a.gainDb, b.gainDb)
                    || ! sameBits (a.volumeEnvelopeAttackMultiplier, b.volumeEnvelopeAttackMultiplier)
                    || ! sameBits (a.volumeEnvelopeDecayMultiplier, b.volumeEnvelopeDecayMultiplier)
                    || ! sameBits (a.volumeEnvelopeSustainMultiplier, b.volumeEnvelopeSustainMultiplier)
                    || ! sameBits (a.volumeEnvelopeReleaseMultiplier, b.volumeEnvelopeReleaseMultiplier)
                    || ! sameBits (a.filterEnvelopeAttackMultiplier, b.filterEnvelopeAttackMultiplier)
                    || ! sameBits (a.filterEnvelopeDecayMultiplier, b.filterEnvelopeDecayMultiplier)
                    || ! sameBits (a.filterEnvelopeSustainMultiplier, b.filterEnvelopeSustainMultiplier)
                    || ! sameBits (a.filterEnvelopeReleaseMultiplier, b.filterEnvelopeReleaseMultiplier),
                at + " floats");
    }

    // When both pointers are null they count as equal; when exactly one is null, that is reported
    // and nothing else is compared.
    void compare (const lyr::SampleBank* a, const lyr::SampleBank* b)
    {
        // If differ returns false here, both pointers are null or both are set, so `a == nullptr`
        // stops only in the case where both are null.
        if (differ ((a == nullptr) != (b == nullptr), "presence of the bank") || a == nullptr)
            return;

        differ (a->bankId != b->bankId || a->displayName != b->displayName, "bank id or name");
        differ (a->samples.size() != b->samples.size(), "bank sample count");
        differ (a->regions.size() != b->regions.size(), "bank region count");

        for (size_t i = 0; i < std::min (a->samples.size(), b->samples.size()); ++i)
            compare (a->samples[i], b->samples[i], "bank sample " + juce::String ((int) i));

        for (size_t i = 0; i < std::min (a->regions.size(), b->regions.size()); ++i)
            compare (a->regions[i], b->regions[i], "bank region " + juce::String ((int) i));
    }

    // The checks run from the top-level fields down to the bank, and the first difference found in
    // this order is the one reported.
    void compare (const lyr::ProjectDocument& a, const lyr::ProjectDocument& b)
    {
        differ (a.schemaVersion != b.schemaVersion, "schemaVersion");
        differ (a.currentPresetId != b.currentPresetId, "currentPresetId");
        compare (a.model, b.model);

        differ (a.presets.size() != b.presets.size(), "preset count");

        // Presets are compared with the Preset type's own inequality, not by bits, and the message
        // uses the id from `a`.
        for (size_t i = 0; i < std::min (a.presets.size(), b.presets.size()); ++i)
            differ (a.presets[i] != b.presets[i], "preset " + a.presets[i].id);

        differ (a.sampleGroups.size() != b.sampleGroups.size(), "sample group count");

        for (size_t i = 0; i < std::min (a.sampleGroups.size(), b.sampleGroups.size()); ++i)
        {
            const auto& x = a.sampleGroups[i];
            const auto& y = b.sampleGroups[i];
            // The mapping is compared with its own inequality as one value, so a failure names
            // only the group.
            differ (x.id != y.id || x.displayName != y.displayName || x.mapping != y.mapping
                        || x.presetIds != y.presetIds,
                    "sample group " + x.id);
        }

        differ (a.impulseResponses.size() != b.impulseResponses.size(), "impulse-response count");

        for (size_t i = 0; i < std::min (a.impulseResponses.size(), b.impulseResponses.size()); ++i)
            compare (a.impulseResponses[i], b.impulseResponses[i], "impulse response " + juce::String ((int) i));

        // The tone is compared through lyr::sameToneValues, not field by field here.
        differ (! lyr::sameToneValues (a.combo.tone, b.combo.tone), "container tone");
        // The bank is compared last and through raw pointers, because a document may have no bank.
        compare (a.combo.sampleBank.get(), b.combo.sampleBank.get());
    }
};
} // namespace lyr::test
