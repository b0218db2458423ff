#pragma once

#include "shared/ToneChoices.h"

#include <cstdint>

namespace lyr::readkernels
{
// The reads that need no taps, and which modes need them. Pure; any thread.

// A position clamped into 0 .. n - 1 (a negative or non-numeric one reads frame 0).
inline double clampPosition (double position, std::int64_t n) noexcept
{
    if (! (position >= 0.0))
        return 0.0;

    const double last = (double) (n - 1);
    return position < last ? position : last;
}

// p already clamped into 0 .. n - 1.
inline double readNearest (const float* data, std::int64_t n, double p) noexcept
{
    const auto i = (std::int64_t) p;
    return (double) data[i < n ? i : n - 1];
}

inline double readLinear (const float* data, std::int64_t n, double p) noexcept
{
    auto i = (std::int64_t) p;
    i = i < n ? i : n - 1;
    const double v0 = (double) data[i];
    const double v1 = (double) data[i + 1 < n ? i + 1 : n - 1];
    return v0 + (v1 - v0) * (p - (double) i);
}

// Whether a mode and FIR order read through the windowed (tap-weight) kernels.
inline bool usesTapWeights (SampleInterpolationMode mode, int firOrder) noexcept
{
    if (mode == SampleInterpolationMode::windowedSinc)
        return true;

    return mode != SampleInterpolationMode::nearest && mode != SampleInterpolationMode::heldSmoothed && firOrder >= 1;
}

// The same for a mode as the tone stores it.
inline bool usesTapWeights (int mode, int firOrder) noexcept
{
    return usesTapWeights (choiceOf<SampleInterpolationMode> (mode), firOrder);
}
} // namespace lyr::readkernels
