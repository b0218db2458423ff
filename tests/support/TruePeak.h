#pragma once

// The true peak as BS.1770 meters read it: the signal interpolated at four times its
// rate, so that a peak falling between two samples counts. A sample-peak reading
// misses up to about 3 dB of what a converter or a lossy encoder rebuilds there.
//
// The interpolator is a Kaiser-windowed sinc, 32 input samples wide, exact at the
// original samples; its ripple stays well inside the hundredths of a decibel the
// readings are compared at.

#include "support/KWeightedLoudness.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>

namespace lyr::loudness
{
inline constexpr int truePeakOversampling = 4;
inline constexpr int truePeakHalfWidth = 16; // input samples either side

// tap[phase][j]: the weight of input sample (n - halfWidth + 1 + j) for the point at
// n + phase / oversampling.
inline const std::array<std::array<double, 2 * truePeakHalfWidth>, truePeakOversampling>& truePeakTaps()
{
    static const auto taps = [] {
        std::array<std::array<double, 2 * truePeakHalfWidth>, truePeakOversampling> t {};
        const auto besselI0 = [] (double x) {
            double sum = 1.0, term = 1.0;
            for (int k = 1; k < 40; ++k)
            {
                term *= (x / (2.0 * k)) * (x / (2.0 * k));
                sum += term;
            }
            return sum;
        };
        constexpr double beta = 8.0;

        for (int phase = 0; phase < truePeakOversampling; ++phase)
            for (int j = 0; j < 2 * truePeakHalfWidth; ++j)
            {
                const double d = (double) phase / truePeakOversampling + (truePeakHalfWidth - 1 - j);
                const double sinc = std::abs (d) < 1e-12 ? 1.0 : std::sin (pi * d) / (pi * d);
                const double u = d / truePeakHalfWidth;
                const double window = std::abs (u) < 1.0 ? besselI0 (beta * std::sqrt (1.0 - u * u)) / besselI0 (beta) : 0.0;
                t[(size_t) phase][(size_t) j] = sinc * window;
            }
        return t;
    }();
    return taps;
}

// The largest magnitude of any channel at four times the rate, in dBTP.
inline double truePeakDbtp (const juce::AudioBuffer<float>& audio)
{
    const auto& taps = truePeakTaps();
    const int n = audio.getNumSamples();
    double largest = 0.0;

    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        const float* x = audio.getReadPointer (c);
        for (int i = 0; i < n; ++i)
        {
            largest = std::max (largest, (double) std::abs (x[i]));
            for (int phase = 1; phase < truePeakOversampling; ++phase)
            {
                double sum = 0.0;
                for (int j = 0; j < 2 * truePeakHalfWidth; ++j)
                {
                    const int k = i - truePeakHalfWidth + 1 + j;
                    if (k >= 0 && k < n)
                        sum += taps[(size_t) phase][(size_t) j] * x[k];
                }
                largest = std::max (largest, std::abs (sum));
            }
        }
    }

    return juce::Decibels::gainToDecibels (largest, -200.0);
}
} // namespace lyr::loudness
