#pragma once

#include "engine/readkernels/TapCounts.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace lyr::readkernels
{
// Precomputed tap weights of the windowed readers for reads at or below the source
// rate (where their kernels do not depend on the step): per tap, a cubic in the
// position's fraction over each of 64 equal intervals, fitted to the exact weight
// divided by the sum of all the taps' weights at that fraction, and to its slope, at
// both ends. A read evaluates the weights with a few multiply-adds per tap and needs
// no division: they sum to 1. The fit is within about 1e-8 of the exact normalised
// weights.
//
// Threads: built once by buildPolyphaseWeightTables (through preparePolyphaseWeightTables,
// which then puts the table readers in place), on the thread that prepares the voice
// engine (the message thread, before audio runs); afterwards only read, from any
// thread. Readers check polyphaseWeightTablesReady and compute the weights directly
// until the tables exist.
constexpr int polyphaseIntervals = 64;

constexpr int polyphaseCoefficientRows = 4;

// Builds every table once (about two megabytes of static storage; a few milliseconds).
// Safe to call from several threads; later calls return at once.
void buildPolyphaseWeightTables() noexcept;

// Row stride of a tap count: its tap count rounded up to a multiple of four.
inline constexpr int polyphaseLanes (int taps) noexcept { return (taps + 3) & ~3; }

// Row stride of a tap count in the single-precision rows: rounded up to eight, a whole
// number of eight-lane groups.
inline constexpr int polyphaseSingleLanes (int taps) noexcept { return (taps + 7) & ~7; }

// The storage, visible here so a read reaches its rows without a call.
namespace polyphasedetail
{
// Offsets of each tap count's rows in a Lanczos storage whose rows are `lanesOf` (taps)
// wide.
template <int (*lanesOf) (int)>
struct Layout
{
    int offset[maxLanczosTaps + 1] {};
    int total = 0;

    constexpr Layout()
    {
        int at = 0;
        for (int taps = 2; taps <= maxLanczosTaps; ++taps)
        {
            offset[taps] = at;
            at += polyphaseIntervals * polyphaseCoefficientRows * lanesOf (taps);
        }
        total = at;
    }
};

inline constexpr Layout<polyphaseLanes> layout {};
inline constexpr Layout<polyphaseSingleLanes> singleLayout {};

extern double lanczosStorage[layout.total];
extern double windowedSincStorage[polyphaseIntervals * polyphaseCoefficientRows * windowedSincTaps];
// The same rows rounded to single precision, for the readers that evaluate eight taps
// per instruction (their reads stay within 1e-6 of the double rows').
alignas (32) extern float windowedSincSingleStorage[polyphaseIntervals * polyphaseCoefficientRows * windowedSincTaps];
alignas (32) extern float lanczosSingleStorage[singleLayout.total];

// Set (release) by the thread that builds the tables, once they are complete.
extern std::atomic<bool> ready;
} // namespace polyphasedetail

inline bool polyphaseWeightTablesReady() noexcept
{
    return polyphasedetail::ready.load (std::memory_order_acquire);
}

// The four coefficient rows (constant, linear, square, cube), `lanes` doubles each,
// of the interval holding fraction f; lanes is the tap count rounded up to four.
inline const double* lanczosPolyphaseRows (int taps, int interval) noexcept
{
    return polyphasedetail::lanczosStorage + polyphasedetail::layout.offset[taps]
        + (std::ptrdiff_t) interval * polyphaseCoefficientRows * polyphaseLanes (taps);
}

inline const double* windowedSincPolyphaseRows (int interval) noexcept
{
    return polyphasedetail::windowedSincStorage + (std::ptrdiff_t) interval * polyphaseCoefficientRows * windowedSincTaps;
}

// The single-precision twins, 32-byte aligned; a Lanczos row is polyphaseSingleLanes
// floats, zero past the taps.
inline const float* windowedSincPolyphaseSingleRows (int interval) noexcept
{
    return polyphasedetail::windowedSincSingleStorage
        + (std::ptrdiff_t) interval * polyphaseCoefficientRows * windowedSincTaps;
}

inline const float* lanczosPolyphaseSingleRows (int taps, int interval) noexcept
{
    return polyphasedetail::lanczosSingleStorage + polyphasedetail::singleLayout.offset[taps]
        + (std::ptrdiff_t) interval * polyphaseCoefficientRows * polyphaseSingleLanes (taps);
}
} // namespace lyr::readkernels
