#include "engine/readkernels/TapWeights.h"

#include "engine/readkernels/PolyphaseWeightTables.h"
#include "engine/readkernels/TapLoops.h"

#include <algorithm>

namespace lyr::readkernels
{
namespace
{
double polyphaseWeights (const double* (*rowsFor) (int, int), int taps, double f, TapWeights& out) noexcept
{
    const double scaled = f * polyphaseIntervals;
    const int interval = std::min ((int) scaled, polyphaseIntervals - 1);
    return polyphaseTapLoop (rowsFor (taps, interval), polyphaseLanes (taps), scaled - (double) interval, out.weight);
}

const double* sincRows (int, int interval) noexcept
{
    return windowedSincPolyphaseRows (interval);
}
} // namespace

void windowedSincWeights (double p, double step, TapWeights& out) noexcept
{
    if (! (step > 1.0) && polyphaseWeightTablesReady())
    {
        const double whole = floorOf (p);
        out.sum = polyphaseWeights (sincRows, windowedSincTaps, p - whole, out);
        out.count = windowedSincTaps;
        out.first = (std::int64_t) whole - 7;
        return;
    }

    directWindowedSincWeights (p, step, out);
}

void lanczosWeights (double p, int order, double step, TapWeights& out) noexcept
{
    const int taps = lanczosTapCount (order);

    if (! (step > 1.0) && polyphaseWeightTablesReady())
    {
        const double whole = floorOf (p);
        out.sum = polyphaseWeights (lanczosPolyphaseRows, taps, p - whole, out);
        out.count = taps;
        out.first = (std::int64_t) whole - (taps - 1) / 2;
        return;
    }

    directLanczosWeights (p, order, step, out);
}

namespace
{
// Above the source rate: the distance-windowed sinc of windowedSincTapCount(step) taps.
LYR_ALWAYS_INLINE void stretchedWindowedSincWeights (double p, double step, TapWeights& out) noexcept
{
    const int taps = windowedSincTapCount (step);
    const int before = taps / 2 - 1;
    const double half = (double) taps / 2.0;
    const double whole = floorOf (p);
    const double f = p - whole;
    const double scale = windowedSincBaseScale / step;
    double* w = out.weight;

    double wa, wc;
    sinCosWithinHalfTurn (pi * f / half, wa, wc);
    double sum = sincStretchedTapLoop (taps, f, TapRotor (pi * scale * (f + (double) before), pi * scale), wa, wc, w);

    // The tap nearest the read position, when it sits almost on a frame, computed
    // directly; the loop's value there may be far off, so the sum is taken afresh.
    if (f < directEvaluationBand || f > 1.0 - directEvaluationBand)
    {
        const double d = f < directEvaluationBand ? f : f - 1.0;
        const double c = std::cos (pi * d / half);
        w[f < directEvaluationBand ? before : before + 1] = (0.34 + c * (0.5 + 0.16 * c)) * sincOf (d * scale) * scale;

        sum = 0.0;
        for (int t = 0; t < taps; ++t)
            sum += w[t];
    }

    out.count = taps;
    out.first = (std::int64_t) whole - before;
    out.sum = sum;
}
} // namespace

LYR_KERNEL_CLONES void directWindowedSincWeights (double p, double step, TapWeights& out) noexcept
{
    if (step > 1.0)
    {
        stretchedWindowedSincWeights (p, step, out);
        return;
    }

    const double whole = floorOf (p);
    const double f = p - whole;
    const double scale = windowedSincBaseScale;
    double* w = out.weight;
    double sum = 0.0;

    // w_j = blackman_j x sin(pi scale (f + m)) / (pi (f + m)), m = 7 - j.
    {
        double sa, ca;
        sinCosWithinHalfTurn (pi * scale * f, sa, ca);
        sum = sincTapLoop (f, sa, ca, tables.sincCos, tables.sincSin, w);
    }

    // The taps nearest the read position, when it sits almost on a frame; the loop's
    // value there may be far off (even huge), so the sum is taken afresh.
    if (f < directEvaluationBand || f > 1.0 - directEvaluationBand)
    {
        if (f < directEvaluationBand)
            w[7] = tables.blackman[7] * sincOf (f * scale) * scale;
        else
            w[8] = tables.blackman[8] * sincOf ((f - 1.0) * scale) * scale;

        sum = 0.0;
        for (int j = 0; j < windowedSincTaps; ++j)
            sum += w[j];
    }

    out.count = windowedSincTaps;
    out.first = (std::int64_t) whole - 7;
    out.sum = sum;
}

LYR_KERNEL_CLONES void directLanczosWeights (double p, int order, double step, TapWeights& out) noexcept
{
    const int taps = lanczosTapCount (order, step);
    const int before = (taps - 1) / 2;
    const double half = (double) taps / 2.0;
    const double whole = floorOf (p);
    const double f = p - whole;
    const bool unitStep = ! (step > 1.0);
    const double scale = unitStep ? 1.0 : 0.94 / step;
    double* w = out.weight;

    // w_t = sinc(d scale) x scale x sinc(d / half), d = f - j: both sines by the angle
    // sum of the position's fraction and the tap's whole offset, so
    // w_t = sin(pi scale d) x sin(pi d / half) x half / (pi^2 d^2).
    double wa, wc;
    sinCosWithinHalfTurn (pi * f / half, wa, wc);

    double sum = 0.0;

    if (unitStep)
    {
        double sa, ca;
        sinCosWithinHalfTurn (pi * f, sa, ca);
        sum = lanczosUnitTapLoop (taps, f, sa, wa, wc, w);
    }
    else
    {
        sum = lanczosScaledTapLoop (taps, f, TapRotor (pi * scale * (f + (double) before), pi * scale), wa, wc, w);
    }

    // The window is 0 from half a kernel away on; only the first tap of an odd count
    // can get that far (d = f + before >= T / 2).
    const bool beyondWindow = (taps & 1) != 0 && f + (double) before >= half;
    const bool nearFrame = f < directEvaluationBand || f > 1.0 - directEvaluationBand;

    if (beyondWindow)
    {
        sum -= w[0];
        w[0] = 0.0;
    }

    // The tap nearest the read position, when it sits almost on a frame, computed
    // directly; the loop's value there may be far off, so the sum is taken afresh.
    if (nearFrame)
    {
        const int t = f < directEvaluationBand ? before : before + 1;

        if (t < taps)
        {
            const double d = f - (double) (t - before);
            const double u = std::abs (d / half);
            const double window = u < 1.0e-12 ? 1.0 : (u < 1.0 ? sincOf (d / half) : 0.0);
            w[t] = sincOf (d * scale) * scale * window;
        }
    }

    if (nearFrame)
    {
        sum = 0.0;
        for (int t = 0; t < taps; ++t)
            sum += w[t];
    }

    out.count = taps;
    out.first = (std::int64_t) whole - before;
    out.sum = sum;
}

LYR_KERNEL_CLONES double applyWeights (const float* data, std::int64_t n, const TapWeights& w) noexcept
{
    const double* weight = w.weight;

    if (w.first >= 0 && w.first + w.count <= n)
    {
        const float* v = data + w.first;
        int t = 0;
        double sum = 0.0;

#if LYR_READ_KERNEL_LANES
        Lanes acc = splat (0.0);
        for (; t + 4 <= w.count; t += 4)
            acc += load (weight + t) * loadFloats (v + t);
        sum = horizontalSum (acc);
#endif

        for (; t < w.count; ++t)
            sum += weight[t] * (double) v[t];

        return sum;
    }

    double sum = 0.0;
    for (int t = 0; t < w.count; ++t)
        sum += weight[t] * (double) data[std::clamp (w.first + t, (std::int64_t) 0, n - 1)];

    return sum;
}
} // namespace lyr::readkernels
