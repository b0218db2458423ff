#pragma once

#include "shared/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace lyr
{
// The raw value cells of a parameter tree, looked up once by id so that reading
// a tone record per block needs no map look-up and no allocation. A cell the tree
// does not hold stays null and reads as 0. Reading is lock-free from any thread.
class ToneParameterCells
{
public:
    explicit ToneParameterCells (juce::AudioProcessorValueTreeState& tree);

    const std::atomic<float>* cell (int index) const noexcept { return cells[(size_t) index]; }

private:
    std::array<const std::atomic<float>*, numToneParameters> cells {};
};

ToneParameters readToneParameters (const ToneParameterCells& cells) noexcept;

// Convenience for callers outside the audio thread: looks the cells up first.
ToneParameters readToneParameters (juce::AudioProcessorValueTreeState& tree);
} // namespace lyr
