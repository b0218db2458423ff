#pragma once

// Synthetic signals and simple measurements for tests of the stages after the voices.

#include <cmath>
#include <vector>

namespace lyr::signals
{
inline constexpr double pi = 3.14159265358979323846;

inline std::vector<float> sine (double frequency, double sampleRate, int numSamples, double amplitude = 1.0)
{
    std::vector<float> out ((size_t) numSamples);

    for (int i = 0; i < numSamples; ++i)
        out[(size_t) i] = (float) (amplitude * std::sin (2.0 * pi * frequency * i / sampleRate));

    return out;
}

inline std::vector<float> constant (float value, int numSamples)
{
    return std::vector<float> ((size_t) numSamples, value);
}

// Amplitude of the component at one frequency, found by correlating with a sine and a
// cosine over [start, start + length). Exact for a pure tone when the window holds a
// whole number of its periods.
inline double toneAmplitude (const std::vector<float>& x, int start, int length, double frequency, double sampleRate)
{
    double s = 0.0, c = 0.0;

    for (int i = start; i < start + length; ++i)
    {
        const double w = 2.0 * pi * frequency * i / sampleRate;
        s += x[(size_t) i] * std::sin (w);
        c += x[(size_t) i] * std::cos (w);
    }

    return 2.0 * std::sqrt (s * s + c * c) / length;
}

inline double gainDb (double amplitude, double reference)
{
    return 20.0 * std::log10 (amplitude / reference);
}
} // namespace lyr::signals
