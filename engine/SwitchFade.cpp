/*
 * Runs the two raised-cosine ramps of a program switch. prepare sizes both ramps and leaves them
 * finished. open restarts the input ramp from silence while the output stays fully open.
 * processInput advances the rising ramp; once closing, processOutput advances the falling one.
 * Both read gainAt.
 */
#include "engine/SwitchFade.h"

#include <algorithm>
#include <cmath>

namespace lyr
{
void SwitchFade::prepare (double sampleRate) noexcept
{
    const double samples = std::floor (sampleRate * rampSeconds);
    // The rate times 0.005, floored and kept within 1 to a million samples: 48000 Hz gives 240,
    // and any rate below 200 Hz gives 1.
    rampLength = samples >= 1.0 ? (int) std::min (samples, 1.0e6) : 1;
    inputPosition = rampLength;
    outputPosition = rampLength;
    closing = false;
}

void SwitchFade::open() noexcept
{
    closing = false;
    outputPosition = rampLength;
    inputPosition = 0;
}

float SwitchFade::gainAt (int step) const noexcept
{
    // Ends are exact: a fade never leaves a residue of the old chain or trims the new.
    if (step <= 0)
        return 0.0f;

    if (step >= rampLength)
        return 1.0f;

    constexpr double pi = 3.14159265358979323846;
    return (float) (0.5 - 0.5 * std::cos (pi * (double) step / (double) rampLength));
}

void SwitchFade::processInput (float* const* channels, int numChannels, int numSamples) noexcept
{
    // The gain is read before the increment, so the first ramp sample gets step 0, which is
    // silence.
    for (int i = 0; i < numSamples && inputPosition < rampLength; ++i)
    {
        const float g = gainAt (inputPosition);
        ++inputPosition;

        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch][i] *= g;
    }
}

void SwitchFade::processOutput (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (! closing)
        return;

    int i = 0;

    // Decremented before the gain is read, so the last ramp sample gets step 0 and is exactly
    // zero; with 240 samples the steps run from 239 down to 0.
    for (; i < numSamples && outputPosition > 0; ++i)
    {
        --outputPosition;
        const float g = gainAt (outputPosition);

        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch][i] *= g;
    }

    // Assigned, not multiplied: a non-finite sample from the old chain stays out.
    for (int ch = 0; ch < numChannels; ++ch)
        std::fill (channels[ch] + i, channels[ch] + numSamples, 0.0f);
}
} // namespace lyr
