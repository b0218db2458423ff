#pragma once

#include <cstdint>

// Data the kernels' files share: hidden, so that a read in another of them reaches it
// as directly as in its own (an extern symbol of default visibility costs a load of
// its address from the global offset table at each use).
#if defined(__GNUC__)
#define LYR_KERNEL_DATA __attribute__ ((visibility ("hidden")))
#else
#define LYR_KERNEL_DATA
#endif

namespace lyr::readkernels
{
// How long the windowed readers' kernels are, and the record of one read's weights:
// what the readers and the tables they read share. Pure; any thread.
constexpr int windowedSincTaps = 16;
constexpr int maxLanczosTaps = 33;

// Above the source rate a kernel keeps its length in output samples, so its length in
// source frames grows with the step; without that its transition band widens as the
// cut-off falls and lets through what folds back below the output Nyquist frequency.
// The cap bounds the cost of a read far above the source rate.
constexpr int maxTaps = 128;
constexpr int paddedTaps = maxTaps; // a multiple of four, for four-wide loops; weights past count are 0

// Output samples the windowed sinc spans above the source rate: with 48 what folds back
// from a bright top-octave tone stays over 80 dB down; with 32 only about 50.
constexpr int windowedSincSpan = 48;

// Tap weights for one read position: taps read frames first .. first + count - 1
// (indices outside the buffer read its nearest end). The sum is of all weights.
struct TapWeights
{
    alignas (32) double weight[paddedTaps];
    int count = 0;
    std::int64_t first = 0;
    double sum = 0.0;
};

// Taps of the Lanczos reader of FIR order `order` (taps = order + 1, 2..33).
inline int lanczosTapCount (int order) noexcept
{
    return (order < 1 ? 1 : (order > maxLanczosTaps - 1 ? maxLanczosTaps - 1 : order)) + 1;
}

// Taps of the windowed sinc at a read step: 16 at or below the source rate, else the
// multiple of four that covers windowedSincSpan output samples, at most maxTaps (whole
// four-wide loops need no mask for taps past the count).
inline int windowedSincTapCount (double step) noexcept
{
    if (! (step > 1.0))
        return windowedSincTaps;

    if (step >= (double) maxTaps)
        return maxTaps;

    // The ceiling by truncation (the value is positive and small): std::ceil is a
    // library call on a baseline x86-64 build.
    const double quarter = 0.25 * windowedSincSpan * step;
    const auto whole = (int) quarter;
    const int wanted = 4 * (whole + ((double) whole < quarter ? 1 : 0));
    return wanted < maxTaps ? wanted : maxTaps;
}

// Taps of the Lanczos reader at a read step: its order's count at or below the source
// rate, else that count times the step (rounded up), at most maxTaps.
inline int lanczosTapCount (int order, double step) noexcept
{
    const int taps = lanczosTapCount (order);
    if (! (step > 1.0))
        return taps;

    if (step >= (double) maxTaps)
        return maxTaps;

    const double span = (double) taps * step;
    const auto whole = (int) span;
    const int wanted = whole + ((double) whole < span ? 1 : 0);
    return wanted < maxTaps ? wanted : maxTaps;
}
} // namespace lyr::readkernels
