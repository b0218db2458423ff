#include "engine/StretchedWeightTable.h"

#include "engine/readkernels/CubicTapDot.h"

#include <cmath>
#include <cstring>
#include <utility>

#if defined(__GNUC__) && defined(__x86_64__)
#define LYR_WIDE_STRETCHED_READS 1
#include "engine/readkernels/WideReadPlaces.h"

#include <immintrin.h>
#else
#define LYR_WIDE_STRETCHED_READS 0
#endif

namespace lyr::readkernels
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double windowedSincBaseScale = 0.94;
constexpr double lanczosBaseScale = 0.94;
constexpr int maxLanes = (maxTaps + 7) & ~7;

// sin(x) and cos(x) of x = x0, x0 - delta, x0 - 2 delta, ... one per tap, turned by
// rotation: over the longest kernel the error stays within a few hundred ulps, far
// below what the fit keeps.
struct Rotor
{
    double sine, cosine, deltaSine, deltaCosine;

    // Turned forward by the angle of this sine and cosine.
    Rotor turnedBy (double bySine, double byCosine) const noexcept
    {
        return { sine * byCosine + cosine * bySine, cosine * byCosine - sine * bySine, deltaSine, deltaCosine };
    }

    void turn() noexcept
    {
        const double nextSine = sine * deltaCosine - cosine * deltaSine;
        cosine = cosine * deltaCosine + sine * deltaSine;
        sine = nextSine;
    }
};

// The fit's tap loop also gets a clone for processors with AVX2 and FMA, chosen once at
// load time (not under ThreadSanitizer, whose runtime is not up when the clone
// resolver runs).
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__linux__) \
    && ! defined(__SANITIZE_THREAD__)
#define LYR_FIT_CLONES __attribute__ ((target_clones ("arch=haswell", "default")))
#else
#define LYR_FIT_CLONES
#endif

#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wpsabi"
// Four taps side by side (two SSE2 registers on a baseline build, one AVX register in
// the clone).
typedef double FitLanes __attribute__ ((vector_size (32)));
#endif

// The exact weights and their slopes (per unit of the fraction) of every tap at
// fraction f, as directWindowedSincWeights and directLanczosWeights define them above
// the source rate: w = window(d) x sin(pi scale d) / (pi d), d = f - (t - before), with
// the Blackman window of d / half for the windowed sinc and sinc(d / half) for Lanczos.
// The rotors start at the first tap's angles, pi scale (f + before) and pi (f + before)
// / half, and turn by pi scale and pi / half. Writes the taps rounded up to four.
LYR_FIT_CLONES void exactWeightsAt (bool sinc, int taps, int before, double scale, double f, Rotor kernel, Rotor window,
                                    double* value, double* slope) noexcept
{
    const double half = (double) taps / 2.0;
    const double a = pi * scale;
    const double c = pi / half;
    const double start = f + (double) before;

#if defined(__GNUC__)
    // Four rotors a tap apart, each turned by four taps a step.
    FitLanes kernelSine, kernelCosine, windowSine, windowCosine;
    for (int l = 0; l < 4; ++l, kernel.turn(), window.turn())
    {
        kernelSine[l] = kernel.sine;
        kernelCosine[l] = kernel.cosine;
        windowSine[l] = window.sine;
        windowCosine[l] = window.cosine;
    }

    const auto byFour = [] (const Rotor& r, double& sine, double& cosine) {
        const double c2 = r.deltaCosine * r.deltaCosine - r.deltaSine * r.deltaSine;
        const double s2 = 2.0 * r.deltaSine * r.deltaCosine;
        cosine = c2 * c2 - s2 * s2;
        sine = 2.0 * s2 * c2;
    };
    double kernelTurnSine, kernelTurnCosine, windowTurnSine, windowTurnCosine;
    byFour (kernel, kernelTurnSine, kernelTurnCosine);
    byFour (window, windowTurnSine, windowTurnCosine);

    const FitLanes zero {}, one = zero + 1.0, lane { 0.0, 1.0, 2.0, 3.0 };
    for (int t = 0; t < taps; t += 4)
    {
        const FitLanes d = start - ((double) t + lane);
        const auto onFrame = d == zero;
        const FitLanes dSafe = onFrame ? one : d;

        // sin(a d) / (pi d) and its slope; scale and 0 at d = 0 (an interval end on a frame).
        const FitLanes s = onFrame ? zero + scale : kernelSine / (pi * dSafe);
        const FitLanes sSlope = onFrame ? zero : (a * dSafe * kernelCosine - kernelSine) / (pi * dSafe * dSafe);

        FitLanes w, wSlope;
        if (sinc)
        {
            // 0.42 + 0.5 cos(c d) + 0.08 cos(2 c d), with the double angle from the single.
            const FitLanes cos2 = 2.0 * windowCosine * windowCosine - 1.0;
            const FitLanes sin2 = 2.0 * windowSine * windowCosine;
            w = 0.42 + 0.5 * windowCosine + 0.08 * cos2;
            wSlope = -c * (0.5 * windowSine + 0.16 * sin2);
        }
        else
        {
            const FitLanes x = c * dSafe;
            w = onFrame ? one : windowSine / x;
            wSlope = onFrame ? zero : c * (x * windowCosine - windowSine) / (x * x);
        }

        const FitLanes v = w * s, vSlope = wSlope * s + w * sSlope;
        std::memcpy (value + t, &v, sizeof (v));
        std::memcpy (slope + t, &vSlope, sizeof (vSlope));

        const FitLanes nextKernelSine = kernelSine * kernelTurnCosine - kernelCosine * kernelTurnSine;
        kernelCosine = kernelCosine * kernelTurnCosine + kernelSine * kernelTurnSine;
        kernelSine = nextKernelSine;
        const FitLanes nextWindowSine = windowSine * windowTurnCosine - windowCosine * windowTurnSine;
        windowCosine = windowCosine * windowTurnCosine + windowSine * windowTurnSine;
        windowSine = nextWindowSine;
    }
#else
    for (int t = 0; t < taps; ++t, kernel.turn(), window.turn())
    {
        const double d = start - (double) t;

        double s = scale, sSlope = 0.0;
        if (d != 0.0)
        {
            s = kernel.sine / (pi * d);
            sSlope = (a * d * kernel.cosine - kernel.sine) / (pi * d * d);
        }

        double w = 1.0, wSlope = 0.0;
        if (sinc)
        {
            const double cos2 = 2.0 * window.cosine * window.cosine - 1.0;
            const double sin2 = 2.0 * window.sine * window.cosine;
            w = 0.42 + 0.5 * window.cosine + 0.08 * cos2;
            wSlope = -c * (0.5 * window.sine + 0.16 * sin2);
        }
        else if (d != 0.0)
        {
            const double x = c * d;
            w = window.sine / x;
            wSlope = c * (x * window.cosine - window.sine) / (x * x);
        }

        value[t] = w * s;
        slope[t] = wSlope * s + w * sSlope;
    }
#endif
}

#if defined(__GNUC__)
#define LYR_STRETCHED_INLINE inline __attribute__ ((always_inline))
#else
#define LYR_STRETCHED_INLINE inline
#endif

// One read through a fitted interval at `a` across it; taps past the count have zero
// terms, so the frames up to `lanes` only need to exist.
template <int channels>
LYR_STRETCHED_INLINE void portableRead (const float* rows, std::ptrdiff_t lanes, double a, const float* v0,
                                        const float* v1, float* out) noexcept
{
    cubicTapDot<channels> (rows, lanes, (int) lanes, a, v0, v1, out);
}

#if LYR_WIDE_STRETCHED_READS
#pragma GCC diagnostic ignored "-Wpsabi"
#define LYR_STRETCHED_WIDE_TARGET __attribute__ ((target ("avx2,fma")))

// The sums of one channel, eight taps to a lane group, in float: the constant terms'
// in two parts, the taps up to the kernel's centre and those after it, each summed
// from the kernel's end inwards so the large products near the centre come last and
// the small ones are not rounded away against them; the other terms' whole.
struct WideSums
{
    __m256 outer, inner, linear, square, cube;
};

// A sum's first group: a product, not an add to zero, so no register is cleared and
// copied for it (the same value: x y + 0 rounds as x y).
LYR_STRETCHED_WIDE_TARGET LYR_STRETCHED_INLINE void wideStart (__m256& constant, WideSums& s, const float* rows,
                                                               std::ptrdiff_t lanes, std::ptrdiff_t t, __m256 x) noexcept
{
    constant = _mm256_mul_ps (_mm256_loadu_ps (rows + t), x);
    s.linear = _mm256_mul_ps (_mm256_loadu_ps (rows + lanes + t), x);
    s.square = _mm256_mul_ps (_mm256_loadu_ps (rows + 2 * lanes + t), x);
    s.cube = _mm256_mul_ps (_mm256_loadu_ps (rows + 3 * lanes + t), x);
}

LYR_STRETCHED_WIDE_TARGET LYR_STRETCHED_INLINE void wideAccumulate (__m256& constant, WideSums& s, const float* rows,
                                                                    std::ptrdiff_t lanes, std::ptrdiff_t t,
                                                                    __m256 x) noexcept
{
    constant = _mm256_fmadd_ps (_mm256_loadu_ps (rows + t), x, constant);
    s.linear = _mm256_fmadd_ps (_mm256_loadu_ps (rows + lanes + t), x, s.linear);
    s.square = _mm256_fmadd_ps (_mm256_loadu_ps (rows + 2 * lanes + t), x, s.square);
    s.cube = _mm256_fmadd_ps (_mm256_loadu_ps (rows + 3 * lanes + t), x, s.cube);
}

// A group after the kernel's centre; its constant product only with `constant`.
LYR_STRETCHED_WIDE_TARGET LYR_STRETCHED_INLINE void wideAccumulateFrom (bool constant, WideSums& s, const float* rows,
                                                                        std::ptrdiff_t lanes, std::ptrdiff_t t,
                                                                        __m256 x) noexcept
{
    if (constant)
        s.inner = _mm256_fmadd_ps (_mm256_loadu_ps (rows + t), x, s.inner);
    s.linear = _mm256_fmadd_ps (_mm256_loadu_ps (rows + lanes + t), x, s.linear);
    s.square = _mm256_fmadd_ps (_mm256_loadu_ps (rows + 2 * lanes + t), x, s.square);
    s.cube = _mm256_fmadd_ps (_mm256_loadu_ps (rows + 3 * lanes + t), x, s.cube);
}

// The parts together in each of the eight lanes: outer + inner + a (linear + a (square
// + a cube)).
LYR_STRETCHED_WIDE_TARGET LYR_STRETCHED_INLINE __m256 wideTotal (const WideSums& s, __m256 a) noexcept
{
    const __m256 rest = _mm256_fmadd_ps (a, _mm256_fmadd_ps (a, s.cube, s.square), s.linear);
    return _mm256_fmadd_ps (a, rest, _mm256_add_ps (s.outer, s.inner));
}

// A read of `groups` groups of eight taps: those up to the group holding the kernel's
// centre (the tap just before the position; the same group for every tap count of
// that many groups, either reader) from the first on, the rest from the last back.
// The group count is fixed so the loops unroll and the rows lie at fixed offsets.
template <int channels, int groups>
LYR_STRETCHED_WIDE_TARGET LYR_STRETCHED_INLINE void wideReadLanes (const float* rows, __m256 a, const float* v0,
                                                                   const float* v1, __m256* out) noexcept
{
    constexpr std::ptrdiff_t lanes = 8 * (std::ptrdiff_t) groups;
    constexpr std::ptrdiff_t centre = (4 * (std::ptrdiff_t) groups - 1) / 8;
    WideSums s0, s1;

    wideStart (s0.outer, s0, rows, lanes, 0, _mm256_loadu_ps (v0));
    if (channels == 2)
        wideStart (s1.outer, s1, rows, lanes, 0, _mm256_loadu_ps (v1));

#pragma GCC unroll 16
    for (std::ptrdiff_t g = 1; g <= centre; ++g)
    {
        wideAccumulate (s0.outer, s0, rows, lanes, 8 * g, _mm256_loadu_ps (v0 + 8 * g));
        if (channels == 2)
            wideAccumulate (s1.outer, s1, rows, lanes, 8 * g, _mm256_loadu_ps (v1 + 8 * g));
    }

    if constexpr (lanes / 8 - 1 > centre)
    {
        constexpr std::ptrdiff_t last = lanes / 8 - 1;
        s0.inner = _mm256_mul_ps (_mm256_loadu_ps (rows + 8 * last), _mm256_loadu_ps (v0 + 8 * last));
        if (channels == 2)
            s1.inner = _mm256_mul_ps (_mm256_loadu_ps (rows + 8 * last), _mm256_loadu_ps (v1 + 8 * last));
    }
    else
    {
        s0.inner = s1.inner = _mm256_setzero_ps();
    }

#pragma GCC unroll 16
    for (std::ptrdiff_t g = lanes / 8 - 1; g > centre; --g)
    {
        // The last group's constant product is the inner sum's start, above.
        wideAccumulateFrom (g != lanes / 8 - 1, s0, rows, lanes, 8 * g, _mm256_loadu_ps (v0 + 8 * g));
        if (channels == 2)
            wideAccumulateFrom (g != lanes / 8 - 1, s1, rows, lanes, 8 * g, _mm256_loadu_ps (v1 + 8 * g));
    }

    out[0] = wideTotal (s0, a);
    if (channels == 2)
        out[1] = wideTotal (s1, a);
}

template <int channels, int groups>
LYR_STRETCHED_WIDE_TARGET LYR_STRETCHED_INLINE void wideRead (const float* rows, double a, const float* v0,
                                                              const float* v1, float* out) noexcept
{
    __m256 lanes[2];
    wideReadLanes<channels, groups> (rows, _mm256_set1_ps ((float) a), v0, v1, lanes);
    wide::storeOneSum<channels> (lanes, out);
}
#endif
} // namespace

// Left uninitialised: an interval's rows are read only once it is fitted, and fitting
// writes every lane of them. Zeroing would cost each engine's prepare 2 MiB of writes
// and make every table resident before any voice needs it.
StretchedWeightTable::StretchedWeightTable()
    : coefficients (new float[(size_t) intervals * rowsPerInterval * maxLanes])
{
}

void StretchedWeightTable::assign (SampleInterpolationMode newMode, int firOrder, double newStep) noexcept
{
    const bool sinc = newMode == SampleInterpolationMode::windowedSinc;
    mode = sinc ? SampleInterpolationMode::windowedSinc : SampleInterpolationMode::linearOrLanczos;
    order = sinc ? 0 : lanczosTapCount (firOrder) - 1;
    step = newStep;
    tapCount = sinc ? windowedSincTapCount (step) : lanczosTapCount (firOrder, step);
    before = sinc ? tapCount / 2 - 1 : (tapCount - 1) / 2;
    lanes = (tapCount + 7) & ~7;

    // The rotors' turns from tap to tap and across an interval.
    const double a = pi * (sinc ? windowedSincBaseScale : lanczosBaseScale) / step;
    const double c = pi / ((double) tapCount / 2.0);
    const double h = 1.0 / intervals;
    kernelTurn = { std::sin (a), std::cos (a) };
    windowTurn = { std::sin (c), std::cos (c) };
    kernelAcross = { std::sin (a * h), std::cos (a * h) };
    windowAcross = { std::sin (c * h), std::cos (c * h) };

    for (auto& f : fitted)
        f = false;
    fittedCount = 0;
}

void StretchedWeightTable::fit (int interval) noexcept
{
    const bool sinc = mode == SampleInterpolationMode::windowedSinc;
    const double scale = (sinc ? windowedSincBaseScale : lanczosBaseScale) / step;
    const double h = 1.0 / intervals;
    const double f0 = (double) interval * h, f1 = (double) (interval + 1) * h;
    const double half = (double) tapCount / 2.0;

    // The rotors at the interval's start from one pair of library calls, turned across
    // it by the angles assign worked out.
    const double start0 = f0 + (double) before;
    const Rotor kernel0 { std::sin (pi * scale * start0), std::cos (pi * scale * start0), kernelTurn.sine,
                          kernelTurn.cosine };
    const Rotor window0 { std::sin (pi * start0 / half), std::cos (pi * start0 / half), windowTurn.sine,
                          windowTurn.cosine };

    alignas (32) double value0[maxTaps], slope0[maxTaps], value1[maxTaps], slope1[maxTaps];
    exactWeightsAt (sinc, tapCount, before, scale, f0, kernel0, window0, value0, slope0);
    exactWeightsAt (sinc, tapCount, before, scale, f1, kernel0.turnedBy (kernelAcross.sine, kernelAcross.cosine),
                    window0.turnedBy (windowAcross.sine, windowAcross.cosine),
                    value1, slope1);

    // The Lanczos window ends half a kernel away, where only the first tap of an odd
    // count gets to, at fraction 0.5, an interval boundary: it is inside for a whole
    // interval or outside it. The lanes past the taps are zero.
    const double first = (double) -before;
    if (! sinc && ! (std::abs (f0 - first) <= half && std::abs (f1 - first) <= half))
        value0[0] = slope0[0] = value1[0] = slope1[0] = 0.0;

    for (int t = tapCount; t < lanes; ++t)
        value0[t] = slope0[t] = value1[t] = slope1[t] = 0.0;

    double sum0 = 0.0, sumSlope0 = 0.0, sum1 = 0.0, sumSlope1 = 0.0;
    for (int t = 0; t < tapCount; ++t)
    {
        sum0 += value0[t];
        sumSlope0 += slope0[t];
        sum1 += value1[t];
        sumSlope1 += slope1[t];
    }

    // Normalised ends, W = w / S and W' = (w' - W S') / S, then the Hermite cubic in
    // a = 0..1 across the interval.
    float* rows = coefficients.get() + (std::ptrdiff_t) interval * rowsPerInterval * lanes;
    const double inverse0 = 1.0 / sum0, inverse1 = 1.0 / sum1;

    for (int t = 0; t < lanes; ++t)
    {
        const double y0 = value0[t] * inverse0;
        const double y1 = value1[t] * inverse1;
        const double d0 = (slope0[t] - y0 * sumSlope0) * inverse0 * h;
        const double d1 = (slope1[t] - y1 * sumSlope1) * inverse1 * h;

        rows[t] = (float) y0;
        rows[lanes + t] = (float) d0;
        rows[2 * lanes + t] = (float) (-3.0 * y0 - 2.0 * d0 + 3.0 * y1 - d1);
        rows[3 * lanes + t] = (float) (2.0 * y0 + d0 - 2.0 * y1 + d1);
    }

    fittedCount += fitted[interval] ? 0 : 1;
    fitted[interval] = true;
}

// A read whose interval is not fitted yet while the allowance covers fitting it: rare
// once the table fills, so out of line.
__attribute__ ((noinline)) void StretchedWeightTable::fitAndRead (const float* const* channels, int count,
                                                                  std::int64_t first, double scaled,
                                                                  FitAllowance& allowance, float* out) noexcept
{
    const int interval = (int) scaled;
    allowance.credit -= (double) tapCount * fitCostPerTap;
    fit (interval);

    const float* rows = coefficients.get() + (std::ptrdiff_t) interval * rowsPerInterval * lanes;
    const double a = scaled - (double) interval;
    if (count == 2)
        portableRead<2> (rows, lanes, a, channels[0] + first, channels[1] + first, out);
    else
        portableRead<1> (rows, lanes, a, channels[0] + first, channels[0] + first, out);
}

// Where a read at pos falls: the interval holding its fraction (below 64: the fraction
// is below 1 and scaling it by a power of two is exact), where in it, and the first
// frame its taps read; pos lies in 0 .. n - 1, so truncation is the floor.
struct StretchedReadPlace
{
    int interval;
    double scaled;
    std::int64_t first;
};

#define LYR_PLACE_STRETCHED_READ(pos)                                        \
    const auto whole = (std::int64_t) (pos);                                 \
    const double scaled = ((pos) - (double) whole) * intervals;              \
    const StretchedReadPlace place { (int) scaled, scaled, whole - before }; \
    const bool inside = place.first >= 0 && place.first + lanes <= n

// The reads through fitted intervals up to the first the table cannot take, `tableRead`
// (rows, a, the channels' first frames, out) reading one, `next` the step after read i:
// no calls, so the loop keeps everything in registers. A macro, as each path needs a loop of its own: a function
// of the AVX2 target cannot be inlined into one without it.
#define LYR_STRETCHED_HITS(tableRead, next)                                                                       \
    double pos = position;                                                                                        \
    int i = 0;                                                                                                    \
                                                                                                                  \
    for (; i < reads && pos >= 0.0 && pos < limit; ++i)                                                           \
    {                                                                                                             \
        LYR_PLACE_STRETCHED_READ (pos);                                                                           \
        if (! (inside && fitted[place.interval]))                                                                 \
            break;                                                                                                \
                                                                                                                  \
        float v[2];                                                                                               \
        tableRead (coefficients.get() + (std::ptrdiff_t) place.interval * rowsPerInterval * lanes,                \
                   scaled - (double) place.interval, data[0] + place.first, data[channels - 1] + place.first, v); \
        out0[i] = v[0];                                                                                           \
        if (channels == 2)                                                                                        \
            out1[i] = v[1];                                                                                       \
        pos += (next);                                                                                            \
    }                                                                                                             \
                                                                                                                  \
    position = pos;                                                                                               \
    return i

template <int channels>
int StretchedWeightTable::readHitsPortable (const float* const* data, std::int64_t n, double& position, double limit,
                                            const double* steps, int reads, float* out0, float* out1) const noexcept
{
    const auto tableRead = [this] (const float* rows, double a, const float* v0, const float* v1, float* out) {
        portableRead<channels> (rows, lanes, a, v0, v1, out);
    };
    if (steps != nullptr)
    {
        LYR_STRETCHED_HITS (tableRead, steps[i]);
    }
    const double advance = step;
    LYR_STRETCHED_HITS (tableRead, advance);
}

#undef LYR_STRETCHED_HITS

#if LYR_WIDE_STRETCHED_READS
namespace
{
// What the AVX2 reads need of a table.
struct WideHitTable
{
    const float* coefficients;
    const bool* fitted;
    std::ptrdiff_t lanes;
    std::ptrdiff_t rowStride; // floats per interval
    int before;
    int intervals;
    bool full; // every interval fitted, so no read needs to ask
};

// The table's reads four at a time while all four are inside the limit, away from the
// buffer's ends and in fitted intervals (located together, as placeFourReads says, and
// summed each in its own order: the values are the same to the bit); otherwise one at
// a time, up to the first the table cannot take.
template <int channels, int groups, bool stepped>
LYR_STRETCHED_WIDE_TARGET LYR_STRETCHED_INLINE int wideHits (const WideHitTable& t, const float* const* data, std::int64_t n,
                                                             double& position, double limit, double step,
                                                             const double* steps, int reads, float* out0,
                                                             float* out1) noexcept
{
    const wide::FourReadBounds bounds = wide::fourReadBounds (limit, t.before, t.lanes, n, t.intervals);
    double pos = position;
    int i = 0;

    while (i < reads)
    {
        double next;
        wide::FourReadPlaces places;
        if (i + 4 <= reads && wide::placeFourReads<stepped> (bounds, pos, step, steps + (stepped ? i : 0), next, places)
            && (t.full
                || (t.fitted[places.interval[0]] && t.fitted[places.interval[1]] && t.fitted[places.interval[2]]
                    && t.fitted[places.interval[3]])))
        {
            __m256 lanes[4][2];
            const __m128 a = _mm256_cvtpd_ps (_mm256_load_pd (places.a));
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k)
                wideReadLanes<channels, groups> (t.coefficients + (std::ptrdiff_t) places.interval[k] * t.rowStride,
                                                 _mm256_set1_ps (a[k]), data[0] + places.first[k],
                                                 data[channels - 1] + places.first[k], lanes[k]);

            wide::storeFourSums<channels> (lanes, out0 + i, out1 + i);

            pos = next;
            i += 4;
            continue;
        }

        if (! (pos >= 0.0 && pos < limit))
            break;

        const auto whole = (std::int64_t) pos;
        const double scaled = (pos - (double) whole) * (double) t.intervals;
        const int interval = (int) scaled;
        const std::int64_t first = whole - t.before;
        if (! (first >= 0 && first + t.lanes <= n && t.fitted[interval]))
            break;

        float v[2];
        wideRead<channels, groups> (t.coefficients + (std::ptrdiff_t) interval * t.rowStride, scaled - (double) interval,
                                    data[0] + first, data[channels - 1] + first, v);
        out0[i] = v[0];
        if (channels == 2)
            out1[i] = v[1];
        pos += stepped ? steps[i] : step;
        ++i;
    }

    position = pos;
    return i;
}
} // namespace

template <int channels, int groups>
LYR_STRETCHED_WIDE_TARGET int StretchedWeightTable::readHitsWide (const float* const* data, std::int64_t n,
                                                                  double& position, double limit, const double* steps,
                                                                  int reads, float* out0, float* out1) const noexcept
{
    const WideHitTable table { coefficients.get(), fitted, lanes,
                               (std::ptrdiff_t) rowsPerInterval * lanes,
                               before, intervals, fittedCount == intervals };
    return steps != nullptr
        ? wideHits<channels, groups, true> (table, data, n, position, limit, step, steps, reads, out0, out1)
        : wideHits<channels, groups, false> (table, data, n, position, limit, step, steps, reads, out0, out1);
}
#endif

// The run: the table's reads as far as they go, then the reads it cannot take yet as far
// as they go, and so on until done.
template <int channels, typename Hits>
int StretchedWeightTable::readRunWith (Hits hits, const float* const* data, std::int64_t n, double& position,
                                       double limit, const double* steps, int reads, float* out0, float* out1,
                                       FitAllowance& allowance) noexcept
{
    double pos = position;
    int i = 0, tableReads = 0;

    for (;;)
    {
        const int done = hits (data, n, pos, limit, steps != nullptr ? steps + i : nullptr, reads - i, out0 + i, out1 + i);
        i += done;
        tableReads += done;

        if (! (i < reads && pos >= 0.0 && pos < limit))
            break;

        // Reads the table does not hold, up to the next it does: each fitted now if the
        // allowance covers it, else read the exact way.
        do
        {
            LYR_PLACE_STRETCHED_READ (pos);
            if (inside && fitted[place.interval])
                break;

            // The exact way at the read's own step.
            const double readStep = steps != nullptr ? steps[i] : step;
            float v[2];
            if (inside && allowance.credit >= (double) tapCount * fitCostPerTap)
                fitAndRead (data, channels, place.first, place.scaled, allowance, v);
            else
                readStretchedFrame (data, channels, n, pos, mode, order, readStep, v);

            out0[i] = v[0];
            if (channels == 2)
                out1[i] = v[1];
            pos += readStep;
            ++i;
        } while (i < reads && pos >= 0.0 && pos < limit);
    }

    position = pos;
    allowance.credit += (double) tableReads * (double) tapCount * savingPerTap;
    return i;
}

#undef LYR_PLACE_STRETCHED_READ

#if LYR_WIDE_STRETCHED_READS
template <int channels, int... groups>
int StretchedWeightTable::readRunWideOf (std::integer_sequence<int, groups...>, const float* const* data, std::int64_t n,
                                         double& position, double limit, const double* steps, int reads, float* out0,
                                         float* out1, FitAllowance& allowance) noexcept
{
    int done = 0;
    const int count = lanes / 8;
    auto runWith = [&] (auto groupCount) {
        const auto hits = [this] (const float* const* d, std::int64_t frames, double& p, double l, const double* s, int r,
                                  float* o0, float* o1) {
            return readHitsWide<channels, decltype (groupCount)::value> (d, frames, p, l, s, r, o0, o1);
        };
        done = readRunWith<channels> (hits, data, n, position, limit, steps, reads, out0, out1, allowance);
        return true;
    };
    (void) ((count == groups + 1 && runWith (std::integral_constant<int, groups + 1>())) || ...);
    return done;
}
#endif

int StretchedWeightTable::readRun (const float* const* channels, int count, std::int64_t n, double& position,
                                   double below, int reads, float* out0, float* out1, FitAllowance& allowance,
                                   bool wide, const double* steps) noexcept
{
    if (tapCount == 0 || n <= 0 || (count != 1 && count != 2))
        return 0;

    // Until a first interval is fitted every read goes the exact way: through the exact
    // run reader, with nothing of this loop's per read.
    if (fittedCount == 0 && allowance.credit < (double) tapCount * fitCostPerTap)
        return readStretchedRun (channels, count, n, position, step, steps, below, mode, order, reads, out0, out1);

    const double limit = below < (double) (n - 1) ? below : (double) (n - 1);

#if LYR_WIDE_STRETCHED_READS
    if (wide && wideTableReadsAvailable())
    {
        constexpr auto groupCounts = std::make_integer_sequence<int, maxLanes / 8>();
        return count == 2
            ? readRunWideOf<2> (groupCounts, channels, n, position, limit, steps, reads, out0, out1, allowance)
            : readRunWideOf<1> (groupCounts, channels, n, position, limit, steps, reads, out0, out1, allowance);
    }
#else
    (void) wide;
#endif

    if (count == 2)
        return readRunWith<2> ([this] (auto&&... a) { return readHitsPortable<2> (a...); }, channels, n, position, limit,
                               steps, reads, out0, out1, allowance);

    return readRunWith<1> ([this] (auto&&... a) { return readHitsPortable<1> (a...); }, channels, n, position, limit,
                           steps, reads, out0, out1, allowance);
}
} // namespace lyr::readkernels
