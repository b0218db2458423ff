#pragma once

#include "engine/readkernels/SampleReadKernels.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace lyr::readkernels
{
// The widest range of steps, top over bottom, a moving step may read through the table
// of the range's top: 2^(50 / 1200), a quarter tone. Its kernel's cut-off is then at most
// that much below the exact one: the passband keeps within 0.001 dB below 19 kHz at a
// 48 kHz output (0.1 dB at 20 kHz), and what would fold back is rejected at least as well.
constexpr double maxMovingTableSpan = 1.0293022366434920;

// What fitting intervals may cost, in instructions' worth of the exact reads they
// replace: table reads earn what they save, fits spend. Kept by the table cache.
struct FitAllowance
{
    double credit = 0.0;
};

// Tap weights of a windowed reader above the source rate at one fixed step, fitted as
// the polyphase tables fit them at or below it: per tap, a cubic in the position's
// fraction over each of 64 equal intervals, fitted to the exact weights divided by
// their sum and to their slopes at both ends, within about 1e-8 of the exact
// normalised weights. Above the source rate the kernel depends on the step, so no
// table can be built ahead; this one is filled an interval at a time, when a read
// first needs that interval and the allowance covers its fit, so no block pays for
// a whole table. Reads the table cannot take yet go the exact way.
//
// The terms are floats, eight taps to an instruction; the constant terms' products are
// summed from the kernel's ends inwards, so the rounding of the sums stays near that
// of the float the read returns.
//
// Threads: allocated on the thread that prepares the voice engine; afterwards used
// only by the audio thread.
class StretchedWeightTable
{
public:
    static constexpr int intervals = 64;

    StretchedWeightTable();

    // Empties the table and makes it the one of this reader at this step (above 1).
    void assign (SampleInterpolationMode mode, int firOrder, double step) noexcept;

    // Whether it is the table of this reader at this step (a Lanczos reader's order
    // included, a windowed sinc's ignored).
    bool holds (SampleInterpolationMode m, int firOrder, double s) const noexcept
    {
        if (tapCount == 0 || s != step)
            return false;

        if (m == SampleInterpolationMode::windowedSinc)
            return mode == SampleInterpolationMode::windowedSinc;

        return mode != SampleInterpolationMode::windowedSinc && lanczosTapCount (firOrder) - 1 == order;
    }

    int taps() const noexcept { return tapCount; }
    bool isFitted (int interval) const noexcept { return fitted[interval]; }
    int fittedIntervals() const noexcept { return fittedCount; }

    // Fits one interval from the exact weights and slopes at its two ends.
    void fit (int interval) noexcept;

    // Reads as readStretchedRun does at a fixed step, through the table where it holds
    // the interval or the allowance pays for fitting it (at fitCostPerTap a tap), the
    // exact way elsewhere, near the buffer's ends included (a table read needs the
    // frames up to the taps rounded up to eight inside the buffer); table reads add
    // what they save (savingPerTap a tap) to the allowance. On the AVX2/FMA path when `wide` is
    // set and the processor has one. With `steps`, the position moves by steps[i] after
    // read i (each at most the table's step) while the table reads keep the table's
    // kernel, and the exact reads take the read's own step. Audio thread.
    int readRun (const float* const* channels, int count, std::int64_t n, double& position, double below, int reads,
                 float* out0, float* out1, FitAllowance& allowance, bool wide, const double* steps = nullptr) noexcept;

    // Instructions' worth, per tap, of fitting an interval and of what a table read
    // saves against the exact read (callgrind, 52 to 124 taps). A fit itself costs about
    // 60 a tap; the rest is what a part-fitted table costs its reads, which switch
    // between the table and the exact way. At 150 every block after 64 notes struck
    // together stays within 0.3 % of its cost with scalar fits charged at 190, and the
    // tables fill in three quarters of the blocks.
    static constexpr double fitCostPerTap = 150.0;
    static constexpr double savingPerTap = 9.0;

private:
    static constexpr int rowsPerInterval = 4;

    template <int channels, typename Hits>
    int readRunWith (Hits hits, const float* const* data, std::int64_t n, double& position, double limit,
                     const double* steps, int reads, float* out0, float* out1, FitAllowance& allowance) noexcept;
    template <int channels>
    int readHitsPortable (const float* const* data, std::int64_t n, double& position, double limit, const double* steps,
                          int reads, float* out0, float* out1) const noexcept;
    template <int channels, int groups>
    int readHitsWide (const float* const* data, std::int64_t n, double& position, double limit, const double* steps,
                      int reads, float* out0, float* out1) const noexcept;

    // The AVX2/FMA reads, one loop per count of eight-tap groups; the first picks it.
    template <int channels, int... groups>
    int readRunWideOf (std::integer_sequence<int, groups...>, const float* const* data, std::int64_t n,
                       double& position, double limit, const double* steps, int reads, float* out0, float* out1,
                       FitAllowance& allowance) noexcept;
    void fitAndRead (const float* const* channels, int count, std::int64_t first, double scaled,
                     FitAllowance& allowance, float* out) noexcept;

    SampleInterpolationMode mode = SampleInterpolationMode::windowedSinc;
    int order = 0;
    double step = 0.0;
    int tapCount = 0;
    int before = 0;
    int lanes = 8; // the taps rounded up to eight
    bool fitted[intervals] {};
    int fittedCount = 0;

    // sin and cos of the kernel's and the window's angles from tap to tap and across an
    // interval, for the fits.
    struct Turn
    {
        double sine, cosine;
    };
    Turn kernelTurn {}, windowTurn {}, kernelAcross {}, windowAcross {};

    // Per interval, four rows of `lanes` terms (constant, linear, square, cube); zero
    // past the taps.
    std::unique_ptr<float[]> coefficients;
};
} // namespace lyr::readkernels
