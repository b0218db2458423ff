#include "engine/readkernels/PolyphaseWeightTables.h"

#include <atomic>
#include <cmath>
#include <iterator>
#include <mutex>

namespace lyr::readkernels
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double windowedSincScale = 0.94;

// sin(pi x) / (pi x) and its derivative, with series near 0 where the quotients
// lose accuracy.
double sinc (double x) noexcept
{
    if (std::abs (x) < 1.0e-4)
    {
        const double y = pi * x;
        return 1.0 - y * y / 6.0;
    }

    return std::sin (pi * x) / (pi * x);
}

double sincSlope (double x) noexcept
{
    if (std::abs (x) < 1.0e-4)
        return -pi * pi * x / 3.0;

    const double y = pi * x;
    return (y * std::cos (y) - std::sin (y)) / (pi * x * x);
}

// Both at once, from one sine and cosine of the same angle: the same values as sinc and
// sincSlope give (the tables' test compares them to the bit).
struct SincAndSlope
{
    double value;
    double slope;
};

SincAndSlope sincAndSlope (double x) noexcept
{
    if (std::abs (x) < 1.0e-4)
        return { sinc (x), sincSlope (x) };

    const double y = pi * x;
    const double s = std::sin (y);
    const double c = std::cos (y);
    return { s / (pi * x), (y * c - s) / (pi * x * x) };
}

std::once_flag buildOnce;
} // namespace

namespace polyphasedetail
{
double lanczosStorage[layout.total];
double windowedSincStorage[polyphaseIntervals * polyphaseCoefficientRows * windowedSincTaps];
alignas (32) float windowedSincSingleStorage[polyphaseIntervals * polyphaseCoefficientRows * windowedSincTaps];
alignas (32) float lanczosSingleStorage[singleLayout.total];
std::atomic<bool> ready { false };
} // namespace polyphasedetail

namespace
{
using polyphasedetail::lanczosStorage;
using polyphasedetail::layout;
using polyphasedetail::windowedSincStorage;
constexpr int coefficientRows = polyphaseCoefficientRows;

// Hermite coefficients in a = 0..1 across one interval of width h from the values and
// slopes (per unit of f) at both ends.
void storeCubic (double* rows, int lanes, int tap, double y0, double s0, double y1, double s1, double h) noexcept
{
    const double d0 = s0 * h, d1 = s1 * h;
    rows[0 * lanes + tap] = y0;
    rows[1 * lanes + tap] = d0;
    rows[2 * lanes + tap] = -3.0 * y0 - 2.0 * d0 + 3.0 * y1 - d1;
    rows[3 * lanes + tap] = 2.0 * y0 + d0 - 2.0 * y1 + d1;
}

// Stores one interval's cubics from the weights and slopes at both of its ends, each
// end divided by the sum of its weights first: W = w / S, W' = (w' - W S') / S. The
// rows then give weights that sum to 1 at every fraction (to the fit's accuracy), so
// a read needs no division.
void storeNormalisedInterval (double* rows, int lanes, int taps, const double* value0, const double* slope0,
                              const double* value1, const double* slope1, double h) noexcept
{
    double sum0 = 0.0, sumSlope0 = 0.0, sum1 = 0.0, sumSlope1 = 0.0;
    for (int t = 0; t < taps; ++t)
    {
        sum0 += value0[t];
        sumSlope0 += slope0[t];
        sum1 += value1[t];
        sumSlope1 += slope1[t];
    }

    for (int t = 0; t < lanes; ++t)
    {
        if (t >= taps)
        {
            storeCubic (rows, lanes, t, 0.0, 0.0, 0.0, 0.0, h);
            continue;
        }

        const double w0 = value0[t] / sum0, w1 = value1[t] / sum1;
        storeCubic (rows, lanes, t, w0, (slope0[t] - w0 * sumSlope0) / sum0, w1, (slope1[t] - w1 * sumSlope1) / sum1, h);
    }
}

// sinc and its slope at every point d = e / 64 - j the Lanczos intervals meet, for
// e = 0..64 and the integer offsets j of every tap count: the tap counts share them,
// so each is computed once instead of once per tap count and interval end.
struct SincAtEnds
{
    static constexpr int maxOffset = maxLanczosTaps;
    static constexpr int numOffsets = 2 * maxOffset + 1;
    static constexpr int numEnds = polyphaseIntervals + 1;

    double value[numEnds][numOffsets];
    double slope[numEnds][numOffsets];
    bool known[numEnds][numOffsets];
};

// w(d) = sinc(d) x sinc(d / half) and its slope at the interval end e of offset j, with
// d computed as every interval computes its ends, so the values are those an interval
// would compute itself, to the bit.
void windowAtEnd (SincAtEnds& ends, int e, int j, double half, double& value, double& slope) noexcept
{
    const double h = 1.0 / polyphaseIntervals;
    const double d = (double) e * h - (double) j;
    const int at = j + SincAtEnds::maxOffset;

    if (! ends.known[e][at])
    {
        const auto both = sincAndSlope (d);
        ends.value[e][at] = both.value;
        ends.slope[e][at] = both.slope;
        ends.known[e][at] = true;
    }

    const double s = ends.value[e][at], sSlope = ends.slope[e][at];
    const auto window = sincAndSlope (d / half);
    value = s * window.value;
    slope = sSlope * window.value + s * window.slope / half;
}

void buildLanczos (int taps, SincAtEnds& ends) noexcept
{
    const int lanes = polyphaseLanes (taps);
    const int before = (taps - 1) / 2;
    const double half = (double) taps / 2.0;
    const double h = 1.0 / polyphaseIntervals;

    // Each end is shared by the intervals on either side of it: the weights and slopes
    // of every end, computed once (only where the window reaches).
    double endValue[polyphaseIntervals + 1][maxLanczosTaps], endSlope[polyphaseIntervals + 1][maxLanczosTaps];

    for (int e = 0; e <= polyphaseIntervals; ++e)
        for (int t = 0; t < taps; ++t)
        {
            const int j = t - before;

            if (std::abs ((double) e * h - (double) j) <= half)
                windowAtEnd (ends, e, j, half, endValue[e][t], endSlope[e][t]);
            else
                endValue[e][t] = endSlope[e][t] = 0.0;
        }

    for (int k = 0; k < polyphaseIntervals; ++k)
    {
        double* rows = lanczosStorage + layout.offset[taps] + (std::ptrdiff_t) k * coefficientRows * lanes;
        double value0[maxLanczosTaps], slope0[maxLanczosTaps], value1[maxLanczosTaps], slope1[maxLanczosTaps];

        for (int t = 0; t < taps; ++t)
        {
            // The window edge |d| = half only ever falls on an interval boundary: an
            // interval is inside it or outside it as a whole.
            const double j = (double) (t - before);
            const double dStart = (double) k * h - j;
            const double dEnd = (double) (k + 1) * h - j;
            const bool inside = std::abs (dStart) <= half && std::abs (dEnd) <= half;

            value0[t] = inside ? endValue[k][t] : 0.0;
            slope0[t] = inside ? endSlope[k][t] : 0.0;
            value1[t] = inside ? endValue[k + 1][t] : 0.0;
            slope1[t] = inside ? endSlope[k + 1][t] : 0.0;
        }

        storeNormalisedInterval (rows, lanes, taps, value0, slope0, value1, slope1, h);
    }
}

// The single-precision rows of a tap count: each double row rounded, then zeros up to
// the next multiple of eight lanes.
void buildLanczosSingle (int taps) noexcept
{
    const int lanes = polyphaseLanes (taps), singleLanes = polyphaseSingleLanes (taps);
    const double* from = lanczosStorage + layout.offset[taps];
    float* to = polyphasedetail::lanczosSingleStorage + polyphasedetail::singleLayout.offset[taps];

    for (int row = 0; row < polyphaseIntervals * coefficientRows; ++row)
        for (int t = 0; t < singleLanes; ++t)
            to[row * singleLanes + t] = t < lanes ? (float) from[row * lanes + t] : 0.0f;
}

void buildWindowedSinc() noexcept
{
    const double h = 1.0 / polyphaseIntervals;
    const int lanes = windowedSincTaps;

    for (int k = 0; k < polyphaseIntervals; ++k)
    {
        double* rows = windowedSincStorage + (std::ptrdiff_t) k * coefficientRows * lanes;
        double value0[windowedSincTaps], slope0[windowedSincTaps], value1[windowedSincTaps], slope1[windowedSincTaps];

        for (int j = 0; j < windowedSincTaps; ++j)
        {
            // w(f) = blackman_j x sinc((f + m) x scale) x scale, m = 7 - j.
            const double blackman = 0.42 - 0.5 * std::cos (2.0 * pi * j / 15.0) + 0.08 * std::cos (4.0 * pi * j / 15.0);
            const double m = (double) (7 - j);
            auto value = [&] (double f) { return blackman * sinc ((f + m) * windowedSincScale) * windowedSincScale; };
            auto slope = [&] (double f) {
                return blackman * sincSlope ((f + m) * windowedSincScale) * windowedSincScale * windowedSincScale;
            };

            const double f0 = (double) k * h, f1 = (double) (k + 1) * h;
            value0[j] = value (f0);
            slope0[j] = slope (f0);
            value1[j] = value (f1);
            slope1[j] = slope (f1);
        }

        storeNormalisedInterval (rows, lanes, windowedSincTaps, value0, slope0, value1, slope1, h);
    }

    for (size_t i = 0; i < std::size (windowedSincStorage); ++i)
        polyphasedetail::windowedSincSingleStorage[i] = (float) windowedSincStorage[i];
}
} // namespace

void buildPolyphaseWeightTables() noexcept
{
    std::call_once (buildOnce, [] {
        static SincAtEnds ends {};

        for (int taps = 2; taps <= maxLanczosTaps; ++taps)
        {
            buildLanczos (taps, ends);
            buildLanczosSingle (taps);
        }

        buildWindowedSinc();
        polyphasedetail::ready.store (true, std::memory_order_release);
    });
}
} // namespace lyr::readkernels
