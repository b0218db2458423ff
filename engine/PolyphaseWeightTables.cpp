/*
 * Builds, once per process, cubic-fit weight tables for the Lanczos readers of every tap count
 * from 2 to maxLanczosTaps and for the windowed-sinc reader, in static storage whose size Layout
 * fixes at compile time. Each table runs interval by interval, each interval holding four rows
 * (constant, linear, square, cube) of `lanes` doubles, filled by storeCubic from the exact weight
 * and its slope at the interval's two ends. preparePolyphaseWeightTables must have finished before
 * the row accessors are read, and the accessors check no bounds.
 */
#include "engine/PolyphaseWeightTables.h"

#include "engine/SampleReadKernels.h"

#include <atomic>
#include <cmath>
#include <mutex>

namespace lyr::readkernels
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double windowedSincScale = 0.94;
constexpr int coefficientRows = 4;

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

// Offsets of each tap count's rows in the Lanczos storage.
struct Layout
{
    // Indexed directly by tap count; entries below 2 are never filled and stay 0.
    int offset[maxLanczosTaps + 1] {};
    int total = 0;

    constexpr Layout()
    {
        int at = 0;
        for (int taps = 2; taps <= maxLanczosTaps; ++taps)
        {
            offset[taps] = at;
            // Each tap count takes 64 intervals x 4 rows x lanes doubles: 2 taps pad to 4 lanes
            // and take 1024 doubles, so offset[3] is 1024.
            at += polyphaseIntervals * coefficientRows * ((taps + 3) & ~3);
        }
        total = at;
    }
};

constexpr Layout layout;

double lanczosStorage[layout.total];
double windowedSincStorage[polyphaseIntervals * coefficientRows * windowedSincTaps];

std::once_flag buildOnce;
std::atomic<bool> ready { false };

// Hermite coefficients in a = 0..1 across one interval of width h from the values and
// slopes (per unit of f) at both ends.
void storeCubic (double* rows, int lanes, int tap, double y0, double s0, double y1, double s1, double h) noexcept
{
    // Slopes are scaled by h so the cubic runs over a = 0..1; the first two rows give p(0) and
    // p'(0), and the last two make p(1) = y1 and p'(1) = d1.
    const double d0 = s0 * h, d1 = s1 * h;
    rows[0 * lanes + tap] = y0;
    rows[1 * lanes + tap] = d0;
    rows[2 * lanes + tap] = -3.0 * y0 - 2.0 * d0 + 3.0 * y1 - d1;
    rows[3 * lanes + tap] = 2.0 * y0 + d0 - 2.0 * y1 + d1;
}

void buildLanczos (int taps) noexcept
{
    const int lanes = polyphaseLanes (taps);
    // Tap t sits at offset j = t - before from the read position: 4 taps give j = -1..2 and a
    // window half-width of 2.
    const int before = (taps - 1) / 2;
    const double half = (double) taps / 2.0;
    const double h = 1.0 / polyphaseIntervals;

    for (int k = 0; k < polyphaseIntervals; ++k)
    {
        double* rows = lanczosStorage + layout.offset[taps] + (std::ptrdiff_t) k * coefficientRows * lanes;

        for (int t = 0; t < lanes; ++t)
        {
            // Padding lanes beyond the tap count hold zero cubics, so a reader can sum whole
            // groups of four.
            if (t >= taps)
            {
                storeCubic (rows, lanes, t, 0.0, 0.0, 0.0, 0.0, h);
                continue;
            }

            // w(d) = sinc(d) x sinc(d / half) inside the window, d = f - j; the window
            // edge |d| = half only ever falls on an interval boundary.
            const double j = (double) (t - before);
            const double dStart = (double) k * h - j;
            const double dEnd = (double) (k + 1) * h - j;
            // An interval lies wholly inside or wholly outside the window, so testing both ends
            // decides it; outside gives a zero weight.
            const bool inside = std::abs (dStart) <= half && std::abs (dEnd) <= half;

            auto value = [&] (double d) { return sinc (d) * sinc (d / half); };
            // Product rule; the window factor's derivative carries the 1 / half of its scaled
            // argument.
            auto slope = [&] (double d) { return sincSlope (d) * sinc (d / half) + sinc (d) * sincSlope (d / half) / half; };

            if (inside)
                storeCubic (rows, lanes, t, value (dStart), slope (dStart), value (dEnd), slope (dEnd), h);
            else
                storeCubic (rows, lanes, t, 0.0, 0.0, 0.0, 0.0, h);
        }
    }
}

void buildWindowedSinc() noexcept
{
    const double h = 1.0 / polyphaseIntervals;
    const int lanes = windowedSincTaps;

    for (int k = 0; k < polyphaseIntervals; ++k)
    {
        double* rows = windowedSincStorage + (std::ptrdiff_t) k * coefficientRows * lanes;

        for (int j = 0; j < windowedSincTaps; ++j)
        {
            // w(f) = blackman_j x sinc((f + m) x scale) x scale, m = 7 - j.
            const double blackman = 0.42 - 0.5 * std::cos (2.0 * pi * j / 15.0) + 0.08 * std::cos (4.0 * pi * j / 15.0);
            // Tap j lies m away from the fraction, so j = 7 is the centre tap, sinc(f x scale).
            const double m = (double) (7 - j);
            auto value = [&] (double f) { return blackman * sinc ((f + m) * windowedSincScale) * windowedSincScale; };
            // Chain rule: the argument's factor windowedSincScale appears once more; blackman does
            // not depend on f.
            auto slope = [&] (double f) {
                return blackman * sincSlope ((f + m) * windowedSincScale) * windowedSincScale * windowedSincScale;
            };

            const double f0 = (double) k * h, f1 = (double) (k + 1) * h;
            storeCubic (rows, lanes, j, value (f0), slope (f0), value (f1), slope (f1), h);
        }
    }
}
} // namespace

void preparePolyphaseWeightTables() noexcept
{
    // call_once makes concurrent callers wait for a single build; the release store, paired with
    // the acquire load below, makes the filled tables visible to any thread that then sees ready
    // as true.
    std::call_once (buildOnce, [] {
        for (int taps = 2; taps <= maxLanczosTaps; ++taps)
            buildLanczos (taps);

        buildWindowedSinc();
        ready.store (true, std::memory_order_release);
    });
}

bool polyphaseWeightTablesReady() noexcept
{
    return ready.load (std::memory_order_acquire);
}

const double* lanczosPolyphaseRows (int taps, int interval) noexcept
{
    // Expects taps in 2..maxLanczosTaps and interval in 0..polyphaseIntervals - 1.
    return lanczosStorage + layout.offset[taps] + (std::ptrdiff_t) interval * coefficientRows * polyphaseLanes (taps);
}

const double* windowedSincPolyphaseRows (int interval) noexcept
{
    return windowedSincStorage + (std::ptrdiff_t) interval * coefficientRows * windowedSincTaps;
}
} // namespace lyr::readkernels
