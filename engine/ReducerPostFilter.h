#pragma once

#include "engine/LowPassSections.h"

#include <array>

namespace lyr
{
// The low-pass after the reducer: a Butterworth-shaped cascade of one to four poles
// (6, 12, 18 or 24 dB per octave) over at most two channels. The caller supplies the
// corner every block; the section states persist until clear. Audio thread only;
// no allocation.
class ReducerPostFilter
{
public:
    static constexpr int maxChannels = 2;

    // Filter order (1..4) for a slope choice: 0 = 6 dB per octave ... 3 = 24 dB per
    // octave; values below 0 give 1, above 3 give 4.
    static int orderForSlope (int slope) noexcept;

    void clear() noexcept;

    // On by default: a channel whose sections hold only zeros passes exact silence
    // untouched (the same samples and state); off filters every sample.
    void setSkipsSilence (bool shouldSkip) noexcept { skipsSilence = shouldSkip; }

    // Filters the first min(numChannels, 2) channels in place. cutoffHz must lie
    // strictly between 0 and half the sample rate.
    void process (float* const* channels, int numChannels, int numSamples,
                  double cutoffHz, double sampleRate, int order) noexcept;

private:
    struct FirstOrderState
    {
        double x1 = 0.0, y1 = 0.0;
    };

    struct BiquadState
    {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    };

    struct ChannelState
    {
        FirstOrderState first;
        std::array<BiquadState, 2> second;
    };

    std::array<ChannelState, maxChannels> states {};
    bool skipsSilence = true;
};
} // namespace lyr
