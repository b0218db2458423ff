#include "engine/SampleRateReducer.h"

#include "engine/BitDepthQuantiser.h"
#include "engine/ExactSilence.h"
#include "shared/ToneChoices.h"

#include <algorithm>
#include <cmath>

namespace lyr
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// Below this ratio the target rate counts as a reduction; at or above it the stage
// only quantises.
constexpr double noReductionRatio = 0.999999;

// The sinc reconstruction looks this many target-rate samples into the past so its
// sixteen taps always have values on both sides of the read position.
constexpr int sincDelay = 8;
} // namespace

SampleRateReducer::SampleRateReducer() noexcept
{
    for (int k = 0; k < sincTaps; ++k)
    {
        const double span = sincTaps - 1;
        const double window = 0.42 - 0.5 * std::cos (2.0 * pi * k / span) + 0.08 * std::cos (4.0 * pi * k / span);
        const double sign = ((sincDelay - 1 - k) % 2 == 0) ? 1.0 : -1.0;
        sincWindow[(size_t) k] = window;
        sincTapScale[(size_t) k] = sign * window / pi;
    }

    reset();
}

void SampleRateReducer::prepare (double sampleRate) noexcept
{
    hostRate = sampleRate >= 1.0 ? sampleRate : 1.0;
    reset();
}

void SampleRateReducer::reset() noexcept
{
    clearChannels();
    postFilter.clear();
    postFilterWasActive = false;
}

void SampleRateReducer::clearChannels() noexcept
{
    channelStates.fill (ChannelState {});
}

void SampleRateReducer::process (juce::AudioBuffer<float>& buffer, float targetRateHz, int bitDepth, int mode,
                                 bool postFilterEnabled, float postFilterCutoffPercent, int postFilterSlope) noexcept
{
    process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples(), targetRateHz,
             bitDepth, mode, postFilterEnabled, postFilterCutoffPercent, postFilterSlope);
}

void SampleRateReducer::process (float* const* channels, int numChannels, int numSamples, float targetRateHz,
                                 int bitDepth, int mode, bool postFilterEnabled, float postFilterCutoffPercent,
                                 int postFilterSlope) noexcept
{
    const double requested = targetRateHz;
    // A rate that is not a number compares false everywhere and so lands on the host rate.
    const double target = requested < 1000.0 ? 1000.0 : (requested < hostRate ? requested : hostRate);
    const double ratio = target / hostRate;
    const int channelsToRun = std::clamp (numChannels, 0, maxChannels);
    const BitDepthQuantiser quantise (bitDepth);

    if (ratio >= noReductionRatio)
    {
        clearChannels();

        // Zero quantises to zero.
        for (int ch = 0; ch < channelsToRun; ++ch)
            if (! skipsSilence || ! isExactlySilent (channels[ch], numSamples))
                for (int i = 0; i < numSamples; ++i)
                    channels[ch][i] = quantise (channels[ch][i]);
    }
    else
    {
        for (int ch = 0; ch < channelsToRun; ++ch)
        {
            float* samples = channels[ch];
            ChannelState& state = channelStates[(size_t) ch];

            if (skipsSilence && holdsOnlyZeros (state) && isExactlySilent (samples, numSamples))
            {
                passSilence (state, ratio, numSamples);
                continue;
            }

            if (ratio != antiAliasRatio)
            {
                antiAliasTaps = designAntiAliasFir (ratio);
                antiAliasRatio = ratio;
            }

            const AntiAliasFir& taps = antiAliasTaps;

            for (int i = 0; i < numSamples; ++i)
            {
                const float m = filterInput (state, taps, samples[i]);

                if (! state.primed)
                {
                    state.lastInput = state.previousHeld = state.held = m;
                    pushHeld (state, m);
                    state.phase = 0.0;
                    state.primed = true;
                    samples[i] = quantise (m);
                    continue;
                }

                const double old = state.phase;
                state.phase = old + ratio;

                if (state.phase >= 1.0)
                {
                    // The target-rate instant fell inside this host sample: sample the
                    // filtered signal at that exact instant between the two inputs.
                    const double f = std::clamp ((1.0 - old) / ratio, 0.0, 1.0);
                    state.previousHeld = state.held;
                    state.held = (float) (state.lastInput + ((double) m - state.lastInput) * f);
                    pushHeld (state, state.held);
                    state.phase -= 1.0;
                }

                const double v = std::clamp (state.phase, 0.0, 1.0);
                double u;

                switch (choiceOf<ReducerMode> (mode))
                {
                    case ReducerMode::linear:
                        u = state.previousHeld + ((double) state.held - state.previousHeld) * v;
                        break;
                    case ReducerMode::sinc:
                        u = sincReconstruct (state, v);
                        break;
                    case ReducerMode::hold:
                    default:
                        u = state.held;
                        break;
                }

                samples[i] = quantise (u);
                state.lastInput = m;
            }
        }
    }

    applyPostFilter (channels, channelsToRun, numSamples, target, postFilterEnabled, postFilterCutoffPercent,
                     postFilterSlope);
}

float SampleRateReducer::filterInput (ChannelState& state, const AntiAliasFir& taps, float x) noexcept
{
    auto& ring = state.antiAlias;

    // Starting from a history of the first value keeps a signal that begins off zero
    // from ringing up out of silence.
    if (! state.antiAliasPrimed)
    {
        ring.fill (x);
        state.antiAliasPrimed = true;
    }

    const int index = state.antiAliasIndex;
    ring[(size_t) index] = x;

    // The ring read newest to oldest, as two contiguous runs.
    double sum = 0.0;

    for (int k = 0; k <= index; ++k)
        sum += taps[(size_t) k] * ring[(size_t) (index - k)];

    for (int k = index + 1; k < antiAliasFirTaps; ++k)
        sum += taps[(size_t) k] * ring[(size_t) ((std::ptrdiff_t) index - k + antiAliasFirTaps)];

    state.antiAliasIndex = index + 1 == antiAliasFirTaps ? 0 : index + 1;
    return (float) sum;
}

bool SampleRateReducer::holdsOnlyZeros (const ChannelState& state) noexcept
{
    return state.primed && state.antiAliasPrimed && state.lastInput == 0.0f && state.previousHeld == 0.0f
        && state.held == 0.0f && state.historyFirst == 0.0f
        && isExactlySilent (state.antiAlias.data(), (int) state.antiAlias.size())
        && isExactlySilent (state.history.data(), (int) state.history.size());
}

// Silence into a channel that holds only zeros: the filter gives zeros, every held value
// and every reconstruction is zero, and zero quantises to zero, so the samples stay as
// they are. Only the positions move on: the filter's ring, the phase between target-rate
// instants and the held values pushed at them.
void SampleRateReducer::passSilence (ChannelState& state, double ratio, int numSamples) noexcept
{
    state.antiAliasIndex = (int) ((state.antiAliasIndex + numSamples) % antiAliasFirTaps);

    // The phase is stepped exactly as running does, rounding and all; the zeros pushed at
    // the target-rate instants land on a history of zeros, so only its position moves.
    double phase = state.phase;
    int pushes = 0;

    for (int i = 0; i < numSamples; ++i)
    {
        phase = phase + ratio;

        if (phase >= 1.0)
        {
            phase -= 1.0;
            ++pushes;
        }
    }

    state.phase = phase;
    state.historyIndex = (state.historyIndex + pushes) % historySize;
    state.historyCount += (std::uint64_t) pushes;
}

void SampleRateReducer::pushHeld (ChannelState& state, float value) noexcept
{
    if (state.historyCount == 0)
        state.historyFirst = value;

    state.history[(size_t) state.historyIndex] = value;
    state.historyIndex = (state.historyIndex + 1) % historySize;
    ++state.historyCount;
}

double SampleRateReducer::sincReconstruct (const ChannelState& state, double position) const noexcept
{
    const std::uint64_t count = state.historyCount;
    const auto newest = (std::int64_t) count - 1;
    const auto oldestKept = (std::int64_t) count - historySize;

    // The read point is newest + position - sincDelay. Its whole part selects the taps
    // and its fraction alone sets their weights, which keeps the weights exact however
    // long the stage has run.
    const double whole = std::floor (position);
    const double fraction = position - whole;
    const std::int64_t firstTap = newest - sincDelay + (std::int64_t) whole - (sincDelay - 1);
    const double sine = std::sin (pi * fraction);

    std::array<double, sincTaps> weights;

    for (int k = 0; k < sincTaps; ++k)
    {
        const double distance = fraction + (sincDelay - 1 - k);
        weights[(size_t) k] = std::abs (distance) < 1.0e-12 ? sincWindow[(size_t) k]
                                                            : sine * sincTapScale[(size_t) k] / distance;
    }

    std::array<float, sincTaps> values;

    if (firstTap >= 0 && firstTap >= oldestKept && firstTap + sincTaps - 1 <= newest)
    {
        // Every tap lies inside the kept history: the usual case once running.
        for (int k = 0; k < sincTaps; ++k)
            values[(size_t) k] = state.history[(size_t) ((firstTap + k) % historySize)];
    }
    else
    {
        // Near the start, taps before the first value read the first value.
        for (int k = 0; k < sincTaps; ++k)
        {
            const std::int64_t tap = firstTap + k;
            values[(size_t) k] = state.historyFirst;

            if (count >= 1 && tap >= 0)
            {
                const std::int64_t index = std::max (std::min (tap, newest), oldestKept);
                values[(size_t) k] = state.history[(size_t) (index % historySize)];
            }
        }
    }

    double weightSum = 0.0;
    double valueSum = 0.0;

    for (int k = 0; k < sincTaps; ++k)
    {
        weightSum += weights[(size_t) k];
        valueSum += weights[(size_t) k] * values[(size_t) k];
    }

    return std::abs (weightSum) > 1.0e-12 ? valueSum / weightSum : (double) state.held;
}

void SampleRateReducer::applyPostFilter (float* const* channels, int numChannels, int numSamples,
                                         double targetRate, bool enabled, float cutoffPercent, int slope) noexcept
{
    if (! enabled)
    {
        if (postFilterWasActive)
            postFilter.clear();

        postFilterWasActive = false;
        return;
    }

    if (! postFilterWasActive)
    {
        postFilter.clear();
        postFilterWasActive = true;
    }

    const double percent = std::isnan (cutoffPercent) ? 100.0 : std::clamp ((double) cutoffPercent, 100.0, 400.0);
    double cutoff = percent * 0.01 * targetRate / 2.0;

    // A corner at or near the host's Nyquist would pass everything anyway.
    if (cutoff >= 0.499 * hostRate)
    {
        postFilter.clear();
        return;
    }

    cutoff = cutoff < 20.0 ? 20.0 : std::min (cutoff, 0.475 * hostRate);
    postFilter.process (channels, numChannels, numSamples, cutoff, hostRate, ReducerPostFilter::orderForSlope (slope));
}
} // namespace lyr
