/*
 * Groups the presets by identical sample mapping. For each velocity boundary (ascending) and root
 * of a group's mapping, it renders every preset's note at the boundary and one velocity below,
 * takes out the velocity curve's own step, and shifts the upper regions by the mean remainder. The
 * working copy is written back to the group after every step, so later renders already hear
 * earlier corrections.
 */
#include "factory/FactoryLayerMatching.h"

#include "engine/VelocityResponse.h"
#include "factory/FactoryAudition.h"
#include "support/FactoryReferencePlaying.h"

#include <cmath>
#include <set>

namespace lyr::factory
{
namespace
{
double noteLevel (const FactoryProjectContent& content, const Preset& preset, int key, int velocity)
{
    juce::MidiMessageSequence seq;
    seq.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) velocity), 0.0);
    seq.addEvent (juce::MidiMessage::noteOff (1, key), reference::sweepNoteSeconds);
    seq.updateMatchedPairs();
    return reference::sweepNoteLevel (renderPreset (content, preset, seq, reference::sweepNoteSeconds), auditionRate);
}

// The dB step the velocity curve alone takes into this velocity; callers pass 2 or more, so the
// lower gain is read at velocity 1 or above.
double curveStepDb (const ToneParameters& tone, int velocity)
{
    const auto gain = [&tone] (int v) { return velocityCurveGain ((float) v / 127.0f, tone.velocityCurve, tone.velocitySensitivity); };
    return 20.0 * std::log10 ((double) gain (velocity) / (double) gain (velocity - 1));
}
} // namespace

void matchLayersThroughPresets (FactoryProjectContent& content)
{
    std::vector<bool> done (content.presets.size(), false);

    for (size_t first = 0; first < content.presets.size(); ++first)
    {
        if (done[first])
            continue;

        std::vector<size_t> players;
        for (size_t i = first; i < content.presets.size(); ++i)
            if (content.presets[i].sampleMapping == content.presets[first].sampleMapping)
                players.push_back (i);

        auto mapping = content.presets[first].sampleMapping;
        std::set<int> boundaries, roots;
        for (const auto& region : mapping.regions)
        {
            // Velocity 1 starts the lowest layer and has nothing below it, so it is no boundary.
            if (region.velocityLow > 1)
                boundaries.insert (region.velocityLow);
            roots.insert (region.rootMidiNote);
        }

        for (int boundary : boundaries)
            for (int root : roots)
            {
                double residual = 0.0;
                for (size_t i : players)
                {
                    const auto& preset = content.presets[i];
                    // Example: a measured step of 1.3 dB against a curve step of 0.3 dB leaves
                    // 1.0, and the upper regions drop by 1 dB.
                    residual += noteLevel (content, preset, root, boundary) - noteLevel (content, preset, root, boundary - 1)
                        - curveStepDb (preset.audio, boundary);
                }
                residual /= (double) players.size();

                // Every region from the boundary up moves by the same amount, so the steps between
                // the upper layers are kept.
                for (auto& region : mapping.regions)
                    if (region.rootMidiNote == root && region.velocityLow >= boundary)
                        region.gainDb = (float) (std::round ((region.gainDb - residual) * 100.0) / 100.0);

                for (size_t i : players)
                    content.presets[i].sampleMapping = mapping;
            }

        for (size_t i : players)
            done[i] = true;
    }
}
} // namespace lyr::factory
