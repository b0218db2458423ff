/*
 * Shapes audio in place with a tanh curve blended against the dry signal and scaled by an output
 * gain, with drive, mix and output each held in a linear smoother. processTowards sets the three
 * targets, steps the smoothers one sample at a time while any of them glides, then runs the rest
 * of the block at the settled values. process clamps the inputs and converts decibels before
 * calling it. processSwitchingOff aims the mix at 0 and the output at unity, then resets once both
 * have settled.
 */
#include "engine/SaturationStage.h"

#include "engine/ExactSilence.h"

#include <cmath>

namespace lyr
{
namespace
{
// Clamps v to lo..hi; NaN goes to lo.
inline float clampOrLow (float v, float lo, float hi) noexcept
{
    // Every comparison with NaN is false, so NaN takes the outer branch; for example, clampOrLow
    // (40, 0, 30) gives 30.
    return v > lo ? (v < hi ? v : hi) : lo;
}

inline float decibelsToGain (float db) noexcept
{
    // For example, 20 dB gives 10, 0 dB gives 1 and -6 dB gives about 0.501.
    return (float) std::pow (10.0, (double) db / 20.0);
}

// Drive is at least 0 dB, so d is at least 1 and tanh (d) is never 0. At m = 0 the result is x *
// o, so a mix of 0 with an output of 1 passes x unchanged.
inline float shape (float x, float d, float m, float o, float normaliser) noexcept
{
    // Dividing by tanh (d) rather than multiplying by its reciprocal keeps a full-scale
    // input at exactly full scale.
    return (m * (std::tanh (d * x) / normaliser) + (1.0f - m) * x) * o;
}
} // namespace

SaturationStage::SaturationStage() noexcept
{
    reset();
}

void SaturationStage::prepare (double sampleRate) noexcept
{
    // The three values share one ramp length, so changes made together finish together.
    const int rampLength = stageRampSamples (sampleRate);
    drive.setRampLength (rampLength);
    mix.setRampLength (rampLength);
    output.setRampLength (rampLength);
    reset();
}

void SaturationStage::reset() noexcept
{
    drive.setCurrentAndTarget (1.0f);
    mix.setCurrentAndTarget (0.0f);
    output.setCurrentAndTarget (1.0f);
}

void SaturationStage::resetTo (float driveDb, float mixAmount, float outputDb) noexcept
{
    drive.setCurrentAndTarget (decibelsToGain (clampOrLow (driveDb, 0.0f, 30.0f)));
    mix.setCurrentAndTarget (clampOrLow (mixAmount, 0.0f, 1.0f));
    output.setCurrentAndTarget (decibelsToGain (clampOrLow (outputDb, -24.0f, 6.0f)));
}

void SaturationStage::process (juce::AudioBuffer<float>& buffer, float driveDb, float mixAmount,
                               float outputDb) noexcept
{
    process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples(), driveDb,
             mixAmount, outputDb);
}

void SaturationStage::process (float* const* channels, int numChannels, int numSamples, float driveDb,
                               float mixAmount, float outputDb) noexcept
{
    processTowards (channels, numChannels, numSamples, decibelsToGain (clampOrLow (driveDb, 0.0f, 30.0f)),
                    clampOrLow (mixAmount, 0.0f, 1.0f), decibelsToGain (clampOrLow (outputDb, -24.0f, 6.0f)));
}

bool SaturationStage::processSwitchingOff (juce::AudioBuffer<float>& buffer) noexcept
{
    // A mix of 0 with an output gain of 1 gives shape (x) = x.
    processTowards (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples(),
                    drive.getTargetValue(), 0.0f, 1.0f);

    if (mix.isSmoothing() || output.isSmoothing())
        return true;

    // Both glides are done, so the neutral values take over and later calls start from a bypassed
    // state.
    reset();
    return false;
}

void SaturationStage::processTowards (float* const* channels, int numChannels, int numSamples, float driveGain,
                                      float mixAmount, float outputGain) noexcept
{
    drive.setTarget (driveGain);
    mix.setTarget (mixAmount);
    output.setTarget (outputGain);

    int i = 0;

    // While any value glides, every sample takes its own step.
    for (; i < numSamples && (drive.isSmoothing() || mix.isSmoothing() || output.isSmoothing()); ++i)
    {
        const float d = drive.getNextValue();
        const float m = mix.getNextValue();
        const float o = output.getNextValue();
        // d changes each sample here, so the normaliser is recomputed to keep full scale exact.
        const float normaliser = std::tanh (d);

        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch][i] = shape (channels[ch][i], d, m, o, normaliser);
    }

    // The glides used up the whole block.
    if (i >= numSamples)
        return;

    // The rest of the block runs at the settled values.
    const float d = drive.getTargetValue();
    const float m = mix.getTargetValue();
    const float o = output.getTargetValue();
    const float normaliser = std::tanh (d);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        float* samples = channels[ch];

        // tanh (0) is 0 and the drive's normaliser never is, so silence shapes to silence.
        if (skipsSilence && isExactlySilent (samples + i, numSamples - i))
            continue;

        for (int j = i; j < numSamples; ++j)
            samples[j] = shape (samples[j], d, m, o, normaliser);
    }
}
} // namespace lyr
