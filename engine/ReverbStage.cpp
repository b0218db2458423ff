#include "engine/ReverbStage.h"

#include <cmath>

namespace lyr
{
namespace
{
float clampedOr (float value, float fallback) noexcept
{
    return std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : fallback;
}

bool isSilent (const juce::AudioBuffer<float>& buffer, int channels, int numSamples) noexcept
{
    for (int c = 0; c < channels; ++c)
    {
        const float* data = buffer.getReadPointer (c);

        for (int i = 0; i < numSamples; ++i)
            if (data[i] != 0.0f)
                return false;
    }

    return true;
}

// JUCE's comb lines are at most 1617 + 23 samples at 44.1 kHz and its all-pass lines
// 556 + 23; a tenth of a second at any rate covers both in series with room to spare.
constexpr double quietSecondsNeeded = 0.1;

// juce::Reverb ramps its gains and damping over 10 ms; one sample more is safe.
constexpr double smootherSeconds = 0.01;

bool operator!= (const juce::Reverb::Parameters& a, const juce::Reverb::Parameters& b) noexcept
{
    return a.roomSize != b.roomSize || a.damping != b.damping || a.wetLevel != b.wetLevel
        || a.dryLevel != b.dryLevel || a.width != b.width || a.freezeMode != b.freezeMode;
}
} // namespace

double ReverbStage::reverbRateFor (double sampleRate) noexcept
{
    if (! std::isfinite (sampleRate) || sampleRate < minimumReverbRate)
        return minimumReverbRate;

    return std::fmin (sampleRate, maximumReverbRate);
}

void ReverbStage::prepare (double sampleRate)
{
    // Parameters first: setSampleRate snaps the reverb's gain smoothers to their targets,
    // so the dry-only setting is in force from the first sample instead of ramping in.
    juce::Reverb::Parameters dryOnly;
    dryOnly.roomSize = 0.5f;
    dryOnly.damping = 0.5f;
    dryOnly.wetLevel = 0.0f;
    dryOnly.dryLevel = 0.5f;
    dryOnly.width = 1.0f;
    dryOnly.freezeMode = 0.0f;
    reverb.setParameters (dryOnly);
    lastParameters = dryOnly;
    rate = reverbRateFor (sampleRate);
    reverb.setSampleRate (rate);

    quietSamplesNeeded = (int) std::ceil (rate * quietSecondsNeeded);
    settleSamplesNeeded = (int) std::ceil (rate * smootherSeconds) + 1;
    settleSamplesLeft = 0;
    reset();
}

void ReverbStage::process (juce::AudioBuffer<float>& buffer, float dryWet, float roomSize, float damping,
                           float width, bool freeze) noexcept
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    if (numSamples <= 0 || numChannels <= 0)
        return;

    const float mix = clampedOr (dryWet, 0.0f);

    // The library scales dry by 2 and wet by 3; these levels make the effective gains
    // 1 - mix for the dry signal and mix for the reverb.
    juce::Reverb::Parameters parameters;
    parameters.roomSize = clampedOr (roomSize, 0.5f);
    parameters.damping = clampedOr (damping, 0.5f);
    parameters.wetLevel = mix / 3.0f;
    parameters.dryLevel = (1.0f - mix) * 0.5f;
    parameters.width = clampedOr (width, 1.0f);
    parameters.freezeMode = freeze ? 1.0f : 0.0f;

    if (parameters != lastParameters)
    {
        reverb.setParameters (parameters);
        lastParameters = parameters;
        settleSamplesLeft = settleSamplesNeeded;
    }

    const int channels = numChannels >= 2 ? 2 : 1;
    const bool silentInput = isSilent (buffer, channels, numSamples);

    if (silentInput && asleep)
    {
        // Nothing rings and nothing arrives: the silent input is the output. Only the
        // gain smoothers may still have to move.
        if (settleSamplesLeft > 0)
        {
            settleSamplesLeft -= numSamples;
            runReverb (buffer, numChannels, numSamples);

            for (int c = 0; c < channels; ++c)
                buffer.clear (c, 0, numSamples);
        }

        return;
    }

    asleep = false;
    settleSamplesLeft = juce::jmax (0, settleSamplesLeft - numSamples);
    runReverb (buffer, numChannels, numSamples);

    if (! silentInput)
    {
        quietSamples = 0;
        silentInputSamples = 0;
        return;
    }

    silentInputSamples += numSamples;
    float peak = 0.0f;

    for (int c = 0; c < channels; ++c)
        peak = juce::jmax (peak, buffer.getMagnitude (c, 0, numSamples));

    quietSamples = peak < silenceFloor ? quietSamples + numSamples : 0;

    // The tail has died when it stayed below the floor long enough to have emptied every
    // line; a large room's rounding never gets there, so the tail the host was told of
    // ends it too (a frozen reverb is meant to sound on).
    const bool belowFloor = quietSamples >= quietSamplesNeeded;
    const bool tailOver = ! freeze && (double) silentInputSamples >= reverbTailSeconds (roomSize, freeze) * rate;

    if (belowFloor || tailOver)
    {
        for (int c = 0; c < channels; ++c)
            buffer.clear (c, 0, numSamples);

        reset();
    }
}

void ReverbStage::runReverb (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    if (numChannels >= 2)
        reverb.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples);
    else
        reverb.processMono (buffer.getWritePointer (0), numSamples);
}

void ReverbStage::reset() noexcept
{
    reverb.reset();
    quietSamples = 0;
    silentInputSamples = 0;
    asleep = true;
}

double reverbTailSeconds (float roomSize, bool freeze) noexcept
{
    if (freeze)
        return 120.0;

    if (! std::isfinite (roomSize))
        return 10.25;

    if (roomSize < 0.0f)
        return 0.5;

    return 0.5 + 19.5 * (double) std::fmin (roomSize, 1.0f);
}
} // namespace lyr
