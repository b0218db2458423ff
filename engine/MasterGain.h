#pragma once

#include "engine/LinearSmoother.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace lyr
{
// The output level at the very end of the chain: a linear gain from decibels that
// glides over 20 ms. Gain 0 and no ramp length until the first prepare.
//
// Threads: prepare from the host's activation calls, process from the audio thread;
// the processor never runs them at the same time. No allocation.
class MasterGain
{
public:
    // 10^(dB / 20); -100 dB and below (and NaN) are silence.
    static float gainForDecibels (float masterGainDb) noexcept
    {
        return masterGainDb > -100.0f ? (float) std::pow (10.0, (double) masterGainDb * 0.05) : 0.0f;
    }

    // Ramp length from the sample rate; the gain jumps to the given level, no ramp.
    void prepare (double sampleRate, float masterGainDb) noexcept
    {
        smoother.setRampLength (stageRampSamples (sampleRate));
        smoother.setCurrentAndTarget (gainForDecibels (masterGainDb));
    }

    // The gain jumps to the given level; for a moment when the output is silent anyway.
    void jumpTo (float masterGainDb) noexcept { smoother.setCurrentAndTarget (gainForDecibels (masterGainDb)); }

    // Aims at the given level (a new level starts a ramp; the same level again does
    // not restart one) and scales every channel, sample by sample.
    void process (float* const* channels, int numChannels, int numSamples, float masterGainDb) noexcept
    {
        smoother.setTarget (gainForDecibels (masterGainDb));

        int i = 0;

        for (; i < numSamples && smoother.isSmoothing(); ++i)
        {
            const float g = smoother.getNextValue();

            for (int ch = 0; ch < numChannels; ++ch)
                channels[ch][i] *= g;
        }

        if (i >= numSamples)
            return;

        const float g = smoother.getTargetValue();

        for (int ch = 0; ch < numChannels; ++ch)
            for (int j = i; j < numSamples; ++j)
                channels[ch][j] *= g;
    }

    void process (juce::AudioBuffer<float>& buffer, float masterGainDb) noexcept
    {
        process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples(), masterGainDb);
    }

    float getCurrentGain() const noexcept { return smoother.getCurrentValue(); }
    float getTargetGain() const noexcept { return smoother.getTargetValue(); }
    bool isRamping() const noexcept { return smoother.isSmoothing(); }
    int getRampLength() const noexcept { return smoother.getRampLength(); }

private:
    LinearSmoother smoother;
};
} // namespace lyr
