#pragma once

namespace lyr
{
// Coefficients of a first-order low-pass, y = b0 x + b1 x[n-1] - a1 y[n-1].
struct FirstOrderCoefficients
{
    double b0 = 1.0;
    double b1 = 0.0;
    double a1 = 0.0;
};

// Coefficients of a second-order section in direct form I,
// y = b0 x + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2].
struct BiquadCoefficients
{
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
};

// First-order low-pass by the bilinear transform, with the corner pre-warped so it
// lands exactly on cutoffHz.
FirstOrderCoefficients lowPassFirstOrderCoefficients (double cutoffHz, double sampleRate) noexcept;

// The audio-EQ-cookbook second-order low-pass with quality factor q.
BiquadCoefficients lowPassBiquadCoefficients (double cutoffHz, double sampleRate, double q) noexcept;
} // namespace lyr
