#pragma once

namespace lyr
{
// True when every value is exactly zero: a NaN, an infinity or a denormal counts as
// sound. A stage may skip work on such a run only where its output is provably the same.
inline bool isExactlySilent (const float* samples, int numSamples) noexcept
{
    int nonZero = 0;

    for (int i = 0; i < numSamples; ++i)
        nonZero |= samples[i] != 0.0f ? 1 : 0;

    return nonZero == 0;
}

inline bool isExactlySilent (const double* values, int numValues) noexcept
{
    int nonZero = 0;

    for (int i = 0; i < numValues; ++i)
        nonZero |= values[i] != 0.0 ? 1 : 0;

    return nonZero == 0;
}
} // namespace lyr
