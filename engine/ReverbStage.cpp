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
    reverb.setSampleRate (reverbRateFor (sampleRate));
    reverb.reset();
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
    reverb.setParameters (parameters);

    if (numChannels >= 2)
        reverb.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples);
    else
        reverb.processMono (buffer.getWritePointer (0), numSamples);
}

void ReverbStage::reset() noexcept
{
    reverb.reset();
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
