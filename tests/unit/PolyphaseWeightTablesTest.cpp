#include "engine/readkernels/PolyphaseWeightTables.h"
#include "engine/readkernels/TableReads.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace k = lyr::readkernels;

namespace
{
constexpr double pi = 3.14159265358979323846;

double sinc (double x)
{
    if (std::abs (x) < 1.0e-4)
    {
        const double y = pi * x;
        return 1.0 - y * y / 6.0;
    }

    return std::sin (pi * x) / (pi * x);
}

double sincSlope (double x)
{
    if (std::abs (x) < 1.0e-4)
        return -pi * pi * x / 3.0;

    const double y = pi * x;
    return (y * std::cos (y) - std::sin (y)) / (pi * x * x);
}

void storeCubic (double* rows, int lanes, int tap, double y0, double s0, double y1, double s1, double h)
{
    const double d0 = s0 * h, d1 = s1 * h;
    rows[0 * lanes + tap] = y0;
    rows[1 * lanes + tap] = d0;
    rows[2 * lanes + tap] = -3.0 * y0 - 2.0 * d0 + 3.0 * y1 - d1;
    rows[3 * lanes + tap] = 2.0 * y0 + d0 - 2.0 * y1 + d1;
}

// One interval's rows the plain way: every tap's window weight and slope evaluated at
// both ends of the interval, then normalised to sum to 1, as the tables promise.
std::vector<double> intervalRows (int taps, int interval)
{
    const int lanes = k::polyphaseLanes (taps);
    const int before = (taps - 1) / 2;
    const double half = (double) taps / 2.0;
    const double h = 1.0 / k::polyphaseIntervals;
    std::vector<double> value0 ((size_t) taps), slope0 ((size_t) taps), value1 ((size_t) taps), slope1 ((size_t) taps);

    const auto value = [half] (double d) { return sinc (d) * sinc (d / half); };
    const auto slope = [half] (double d) { return sincSlope (d) * sinc (d / half) + sinc (d) * sincSlope (d / half) / half; };

    for (int t = 0; t < taps; ++t)
    {
        const double j = (double) (t - before);
        const double dStart = (double) interval * h - j;
        const double dEnd = (double) (interval + 1) * h - j;
        const bool inside = std::abs (dStart) <= half && std::abs (dEnd) <= half;
        value0[(size_t) t] = inside ? value (dStart) : 0.0;
        slope0[(size_t) t] = inside ? slope (dStart) : 0.0;
        value1[(size_t) t] = inside ? value (dEnd) : 0.0;
        slope1[(size_t) t] = inside ? slope (dEnd) : 0.0;
    }

    double sum0 = 0.0, sumSlope0 = 0.0, sum1 = 0.0, sumSlope1 = 0.0;

    for (int t = 0; t < taps; ++t)
    {
        sum0 += value0[(size_t) t];
        sumSlope0 += slope0[(size_t) t];
        sum1 += value1[(size_t) t];
        sumSlope1 += slope1[(size_t) t];
    }

    std::vector<double> rows ((size_t) (k::polyphaseCoefficientRows * lanes));

    for (int t = 0; t < lanes; ++t)
    {
        if (t >= taps)
        {
            storeCubic (rows.data(), lanes, t, 0.0, 0.0, 0.0, 0.0, h);
            continue;
        }

        const double w0 = value0[(size_t) t] / sum0, w1 = value1[(size_t) t] / sum1;
        storeCubic (rows.data(), lanes, t, w0, (slope0[(size_t) t] - w0 * sumSlope0) / sum0, w1,
                    (slope1[(size_t) t] - w1 * sumSlope1) / sum1, h);
    }

    return rows;
}
} // namespace

// The tables are built with each interval end's weights computed once and shared by
// the intervals and tap counts that meet there; the readers' output depends on every
// bit of them, so they must equal what evaluating each interval on its own gives.
TEST (PolyphaseWeightTables, lanczosRowsEqualEachIntervalEvaluatedOnItsOwnToTheBit)
{
    k::preparePolyphaseWeightTables();
    ASSERT_TRUE (k::polyphaseWeightTablesReady());

    for (int taps = 2; taps <= k::maxLanczosTaps; ++taps)
        for (int interval = 0; interval < k::polyphaseIntervals; ++interval)
        {
            const auto expected = intervalRows (taps, interval);
            const double* rows = k::lanczosPolyphaseRows (taps, interval);
            ASSERT_EQ (0, std::memcmp (rows, expected.data(), expected.size() * sizeof (double)))
                << taps << " taps, interval " << interval;
        }
}
