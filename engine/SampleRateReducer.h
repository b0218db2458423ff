#pragma once

#include "engine/AntiAliasFir.h"
#include "engine/ReducerPostFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

namespace lyr
{
// Imitates a low-rate, low-resolution converter: the signal is band-limited and
// sampled at a target rate inside the host rate, rebuilt at the host rate by hold,
// linear or windowed-sinc interpolation, rounded to a bit depth and optionally
// smoothed by a low-pass tied to the target rate. Two channels at most; further
// channels are left alone.
//
// Threads: prepare and reset come from the host's activation calls, process from the
// audio thread; the processor never runs them at the same time. No allocation.
class SampleRateReducer
{
public:
    static constexpr int maxChannels = 2;

    SampleRateReducer() noexcept;

    // Sets the host rate (at least 1) and clears all state.
    void prepare (double sampleRate) noexcept;

    // Clears all state and keeps the rate; the next sample primes each channel afresh.
    void reset() noexcept;

    // Processes the first two channels in place. mode: 0 hold, 1 linear, 2 sinc, any
    // other value hold. postFilterSlope: 0..3 for 6..24 dB per octave.
    void process (juce::AudioBuffer<float>& buffer, float targetRateHz, int bitDepth, int mode,
                  bool postFilterEnabled, float postFilterCutoffPercent, int postFilterSlope) noexcept;

    void process (float* const* channels, int numChannels, int numSamples, float targetRateHz,
                  int bitDepth, int mode, bool postFilterEnabled, float postFilterCutoffPercent,
                  int postFilterSlope) noexcept;

    double getHostRate() const noexcept { return hostRate; }

    // On by default: a channel that holds only zeros passes exact silence without
    // filtering it, which gives the same samples and state. Off runs every sample, the
    // reference the skipping stage must equal. Audio thread, or before processing.
    void setSkipsSilence (bool shouldSkip) noexcept
    {
        skipsSilence = shouldSkip;
        postFilter.setSkipsSilence (shouldSkip);
    }

private:
    static constexpr int historySize = 64;
    static constexpr int sincTaps = 16;

    struct ChannelState
    {
        std::array<float, antiAliasFirTaps> antiAlias {};
        int antiAliasIndex = 0;
        bool antiAliasPrimed = false;
        double phase = 0.0;
        float lastInput = 0.0f;
        float previousHeld = 0.0f;
        float held = 0.0f;
        std::array<float, historySize> history {};
        int historyIndex = 0;
        std::uint64_t historyCount = 0;
        float historyFirst = 0.0f;
        bool primed = false;
    };

    static float filterInput (ChannelState& state, const AntiAliasFir& taps, float x) noexcept;
    static bool holdsOnlyZeros (const ChannelState& state) noexcept;
    static void passSilence (ChannelState& state, double ratio, int numSamples) noexcept;
    static void pushHeld (ChannelState& state, float value) noexcept;
    double sincReconstruct (const ChannelState& state, double position) const noexcept;

    void clearChannels() noexcept;
    void applyPostFilter (float* const* channels, int numChannels, int numSamples, double targetRate,
                          bool enabled, float cutoffPercent, int slope) noexcept;

    double hostRate = 44100.0;
    // The anti-alias taps for the last ratio: the design is the same for the same ratio.
    AntiAliasFir antiAliasTaps {};
    double antiAliasRatio = -1.0;
    std::array<ChannelState, maxChannels> channelStates {};
    ReducerPostFilter postFilter;
    bool postFilterWasActive = false;
    bool skipsSilence = true;

    // Blackman window of the sinc taps over pi, with the sign of sin (pi (7 - k)) folded
    // in, so one sine per sample serves all sixteen taps.
    std::array<double, sincTaps> sincWindow {};
    std::array<double, sincTaps> sincTapScale {};
};
} // namespace lyr
