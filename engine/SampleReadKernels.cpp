#include "engine/SampleReadKernels.h"

#include "engine/CubicTapDot.h"
#include "engine/PolyphaseWeightTables.h"
#include "shared/SampleBank.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__)
#define LYR_WIDE_TABLE_READS 1
#include "engine/WideReadPlaces.h"

#include <immintrin.h>
#else
#define LYR_WIDE_TABLE_READS 0
#endif

namespace lyr
{
namespace readkernels
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double windowedSincBaseScale = 0.94;

// Below this distance from a tap's zero crossing the angle-sum form of sin(x) / x
// loses relative accuracy to cancellation, so that tap is evaluated directly.
constexpr double directEvaluationBand = 1.0e-3;

// Keeps 1 / d^2 finite for the tap at d = 0, which is then evaluated directly anyway.
constexpr double tinySquare = 1.0e-30;

#if defined(__GNUC__)
#define LYR_READ_KERNEL_LANES 1
#pragma GCC diagnostic ignored "-Wpsabi"
// Four doubles processed together; the compiler maps them onto the machine's vector
// registers (two SSE2 registers on a baseline x86-64 build, one AVX register in the
// clone below).
typedef double Lanes __attribute__ ((vector_size (32)));
typedef float FloatLanes __attribute__ ((vector_size (16)));

inline Lanes splat (double v) noexcept { return Lanes { v, v, v, v }; }

inline Lanes load (const double* p) noexcept
{
    Lanes v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

inline Lanes loadFloats (const float* p) noexcept
{
    FloatLanes v;
    std::memcpy (&v, p, sizeof (v));
    return __builtin_convertvector(v, Lanes);
}

inline void store (double* p, Lanes v) noexcept { std::memcpy (p, &v, sizeof (v)); }
inline double horizontalSum (Lanes v) noexcept { return (v[0] + v[1]) + (v[2] + v[3]); }

// 1 / x in single precision (x positive or negative, magnitude within 1e-30 .. 1e30):
// a relative error of about 6e-8 per weight, far inside what the normalised sum can
// show, at a fraction of the cost of double division.
inline Lanes reciprocal (Lanes x) noexcept
{
    const FloatLanes narrow = __builtin_convertvector(x, FloatLanes);
    return __builtin_convertvector(FloatLanes { 1.0f, 1.0f, 1.0f, 1.0f } / narrow, Lanes);
}
#else
#define LYR_READ_KERNEL_LANES 0
#endif

#if defined(__GNUC__)
#define LYR_ALWAYS_INLINE inline __attribute__ ((always_inline))
#else
#define LYR_ALWAYS_INLINE inline
#endif

// The run of readStretchedRun: reads while the position is inside 0 .. limit and the
// step above the source rate, `readOne (pos, step, v)` making each. A macro, so the
// AVX2 run gets a loop of its own with the read inlined: a function of that target
// cannot be inlined into one without it.
#define LYR_STRETCHED_RUN(readOne)                           \
    double pos = position;                                   \
    int i = 0;                                               \
                                                             \
    for (; i < reads && pos >= 0.0 && pos < limit; ++i)      \
    {                                                        \
        const double s = steps != nullptr ? steps[i] : step; \
        if (! (s > 1.0))                                     \
            break;                                           \
                                                             \
        float v[2] = { 0.0f, 0.0f };                         \
        readOne (pos, s, v);                                 \
        out0[i] = v[0];                                      \
        if (count == 2)                                      \
            out1[i] = v[1];                                  \
        pos += s;                                            \
    }                                                        \
                                                             \
    position = pos;                                          \
    return i

// The tap loops also get a clone for processors with AVX2 and FMA, chosen once at
// load time, where the platform supports that. Not under ThreadSanitizer: the clone
// resolver runs before its runtime is up and crashes the program at load.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__linux__) \
    && ! defined(__SANITIZE_THREAD__)
#define LYR_KERNEL_CLONES __attribute__ ((target_clones ("arch=haswell", "default")))
#else
#define LYR_KERNEL_CLONES
#endif

// Everything about the windowed readers that does not depend on the read position,
// computed once at load time. A read then needs one or two sin/cos pairs and short,
// branch-free loops over the taps. Arrays are zero past the last tap, which makes
// every weight there zero.
struct KernelTables
{
    // sin and cos at 513 points across 0 .. pi, for sinCosWithinHalfTurn.
    static constexpr int turnSteps = 512;
    double turnSin[turnSteps + 1];
    double turnCos[turnSteps + 1];

    // 16-tap reader, per tap j with offset m = 7 - j: the Blackman window, and the
    // window times cos and sin of m x pi x 0.94, over pi. The weight at fraction f is
    // then (sin(a) x sincCos + cos(a) x sincSin) / (f + m), a = pi x 0.94 x f.
    alignas (32) double blackman[windowedSincTaps];
    alignas (32) double sincOffset[windowedSincTaps];
    alignas (32) double sincCos[windowedSincTaps];
    alignas (32) double sincSin[windowedSincTaps];

    // Per tap count T (index), per tap t with offset j = t - (T - 1) / 2: j, and cos
    // and sin of pi x j / (T / 2), for the Lanczos window and for the distance-based
    // Blackman window of the sinc above the source rate. For Lanczos reads at or below
    // the source rate the sinc's numerator is (-1)^j sin(pi f), folded into unitCos and
    // unitSin together with the constant T / 2 / pi^2.
    static constexpr int unitLanes = (maxLanczosTaps + 3) & ~3;
    alignas (32) double offset[maxTaps + 1][paddedTaps];
    alignas (32) double windowCos[maxTaps + 1][paddedTaps];
    alignas (32) double windowSin[maxTaps + 1][paddedTaps];
    alignas (32) double unitCos[maxLanczosTaps + 1][unitLanes];
    alignas (32) double unitSin[maxLanczosTaps + 1][unitLanes];

    // For the float reads above the source rate (stretchedRunLanes): per tap count, cos
    // and sin of pi x k / (T / 2) at index k + laneOrigin, for every offset k from the
    // frame nearest the position that their groups of eight reach (the angles' period
    // is T, so offsets past the kernel repeat those inside it); and the offsets
    // themselves.
    static constexpr int laneOrigin = 72;
    static constexpr int laneSpan = 152;
    alignas (32) float laneWindowCos[maxTaps + 1][laneSpan];
    alignas (32) float laneWindowSin[maxTaps + 1][laneSpan];
    alignas (32) float laneOffset[laneSpan];

    KernelTables() noexcept
    {
        for (int i = 0; i <= turnSteps; ++i)
        {
            turnSin[i] = std::sin (pi * (double) i / turnSteps);
            turnCos[i] = std::cos (pi * (double) i / turnSteps);
        }

        for (int j = 0; j < windowedSincTaps; ++j)
        {
            const double t = (double) j / 15.0;
            blackman[j] = 0.42 - 0.5 * std::cos (2.0 * pi * t) + 0.08 * std::cos (4.0 * pi * t);
            sincOffset[j] = (double) (7 - j);
            const double angle = pi * windowedSincBaseScale * (double) (7 - j);
            sincCos[j] = blackman[j] * std::cos (angle) / pi;
            sincSin[j] = blackman[j] * std::sin (angle) / pi;
        }

        for (int taps = 0; taps <= maxTaps; ++taps)
            for (int t = 0; t < paddedTaps; ++t)
                offset[taps][t] = windowCos[taps][t] = windowSin[taps][t] = 0.0;

        for (int taps = 0; taps <= maxLanczosTaps; ++taps)
            for (int t = 0; t < unitLanes; ++t)
                unitCos[taps][t] = unitSin[taps][t] = 0.0;

        for (int taps = 2; taps <= maxTaps; ++taps)
        {
            const double half = (double) taps / 2.0;
            const int before = (taps - 1) / 2;

            for (int t = 0; t < taps; ++t)
            {
                const int j = t - before;
                offset[taps][t] = (double) j;
                windowCos[taps][t] = std::cos (pi * (double) j / half);
                windowSin[taps][t] = std::sin (pi * (double) j / half);

                if (taps <= maxLanczosTaps)
                {
                    const double sign = (j % 2 == 0) ? 1.0 : -1.0;
                    unitCos[taps][t] = sign * windowCos[taps][t] * half / (pi * pi);
                    unitSin[taps][t] = sign * windowSin[taps][t] * half / (pi * pi);
                }
            }
        }

        for (int i = 0; i < laneSpan; ++i)
        {
            laneOffset[i] = (float) (i - laneOrigin);
            for (int taps = 0; taps <= maxTaps; ++taps)
            {
                const int t = taps < 2 ? 0 : ((i - laneOrigin + (taps - 1) / 2) % taps + taps) % taps;
                laneWindowCos[taps][i] = (float) windowCos[taps][t];
                laneWindowSin[taps][i] = (float) windowSin[taps][t];
            }
        }
    }
};

const KernelTables tables;

// floor(x) for x within the range of a 64-bit integer, without the library call a
// baseline x86-64 build makes for std::floor.
LYR_ALWAYS_INLINE double floorOf (double x) noexcept
{
    const auto t = (double) (std::int64_t) x;
    return t > x ? t - 1.0 : t;
}

// sin and cos of an angle in 0 .. pi: the nearest of 513 tabulated angles, turned by
// the remainder (at most pi / 1024) with short series exact to about 1e-17. Every
// angle the readers need per read lies in that range, and this costs a fraction of a
// library call.
LYR_ALWAYS_INLINE void sinCosWithinHalfTurn (double x, double& sine, double& cosine) noexcept
{
    constexpr double stepsPerRadian = KernelTables::turnSteps / pi;
    constexpr double radiansPerStep = pi / KernelTables::turnSteps;

    int i = (int) (x * stepsPerRadian + 0.5); // NOLINT(bugprone-incorrect-roundings): negative values are clamped to 0 below
    i = i < 0 ? 0 : (i > KernelTables::turnSteps ? KernelTables::turnSteps : i);

    const double d = x - (double) i * radiansPerStep;
    const double d2 = d * d;
    const double sd = d * (1.0 - d2 * (1.0 / 6.0) * (1.0 - d2 * (1.0 / 20.0)));
    const double cd = 1.0 - d2 * 0.5 * (1.0 - d2 * (1.0 / 12.0));

    sine = tables.turnSin[i] * cd + tables.turnCos[i] * sd;
    cosine = tables.turnCos[i] * cd - tables.turnSin[i] * sd;
}

// sin and cos of any angle of 0 and above, folded into 0 .. pi first.
LYR_ALWAYS_INLINE void sinCosOf (double x, double& sine, double& cosine) noexcept
{
    constexpr double twoPi = 2.0 * pi;
    const double r = x - floorOf (x * (1.0 / twoPi)) * twoPi; // 0 .. 2 pi
    if (r <= pi)
    {
        sinCosWithinHalfTurn (r < 0.0 ? 0.0 : r, sine, cosine);
        return;
    }

    sinCosWithinHalfTurn (r - pi, sine, cosine);
    sine = -sine;
    cosine = -cosine;
}

// sin and cos of the angles phi, phi - theta, phi - 2 theta, ... one per tap, kept by
// rotation: four lanes start at phi .. phi - 3 theta and each step turns all four by
// -4 theta, so a tap loop needs no per-tap sine and the rotations run side by side.
// Over the 32 steps the longest kernel takes, the error stays within a few tens of
// ulps, far inside what a float sample can show.
struct TapRotor
{
    double sine[4], cosine[4];
    double stepCos, stepSin; // cos and sin of 4 theta

    LYR_ALWAYS_INLINE TapRotor (double phi, double theta) noexcept
    {
        double ct, st;
        sinCosWithinHalfTurn (theta, st, ct);
        sinCosOf (phi, sine[0], cosine[0]);

        for (int l = 1; l < 4; ++l)
        {
            sine[l] = sine[l - 1] * ct - cosine[l - 1] * st;
            cosine[l] = cosine[l - 1] * ct + sine[l - 1] * st;
        }

        const double c2 = ct * ct - st * st, s2 = 2.0 * st * ct;
        stepCos = c2 * c2 - s2 * s2;
        stepSin = 2.0 * s2 * c2;
    }
};

double sincOf (double x) noexcept
{
    return std::abs (x) < 1.0e-12 ? 1.0 : std::sin (pi * x) / (pi * x);
}

// The tap loops. Each writes `lanes` weights (a multiple of four, zero past the taps)
// and returns their sum.
LYR_KERNEL_CLONES double sincTapLoop (double f, double sa, double ca, const double* cosines, const double* sines,
                                      double* w) noexcept
{
#if LYR_READ_KERNEL_LANES
    const Lanes vf = splat (f), vsa = splat (sa), vca = splat (ca);
    Lanes sum = splat (0.0);
    for (int j = 0; j < windowedSincTaps; j += 4)
    {
        const Lanes x = vf + load (tables.sincOffset + j) + splat (1.0e-30);
        const Lanes weight = (vsa * load (cosines + j) + vca * load (sines + j)) * reciprocal (x);
        store (w + j, weight);
        sum += weight;
    }
    return horizontalSum (sum);
#else
    double sum = 0.0;
    for (int j = 0; j < windowedSincTaps; ++j)
    {
        w[j] = (sa * cosines[j] + ca * sines[j]) / (f + tables.sincOffset[j] + 1.0e-30);
        sum += w[j];
    }
    return sum;
#endif
}

LYR_KERNEL_CLONES double lanczosUnitTapLoop (int taps, double f, double sa, double wa, double wc, double* w) noexcept
{
    const double* offsets = tables.offset[taps];
    const double* unitCos = tables.unitCos[taps];
    const double* unitSin = tables.unitSin[taps];
    const int lanes = (taps + 3) & ~3;

#if LYR_READ_KERNEL_LANES
    const Lanes vf = splat (f), vsa = splat (sa), vwa = splat (wa), vwc = splat (wc), vTiny = splat (tinySquare);
    Lanes sum = splat (0.0);
    for (int t = 0; t < lanes; t += 4)
    {
        const Lanes d = vf - load (offsets + t);
        const Lanes weight = vsa * (vwa * load (unitCos + t) - vwc * load (unitSin + t)) * reciprocal (d * d + vTiny);
        store (w + t, weight);
        sum += weight;
    }
    return horizontalSum (sum);
#else
    double sum = 0.0;
    for (int t = 0; t < lanes; ++t)
    {
        const double d = f - offsets[t];
        w[t] = sa * (wa * unitCos[t] - wc * unitSin[t]) / (d * d + tinySquare);
        sum += w[t];
    }
    return sum;
#endif
}

// Above the source rate: w_t = sin(pi scale d) x sin(pi d / half) x half / (pi^2 d^2),
// the first sine from the rotor (phi = pi scale (f + before), theta = pi scale).
LYR_KERNEL_CLONES double lanczosScaledTapLoop (int taps, double f, const TapRotor& rotor, double wa, double wc,
                                               double* w) noexcept
{
    const double* offsets = tables.offset[taps];
    const double* windowCos = tables.windowCos[taps];
    const double* windowSin = tables.windowSin[taps];
    const double numeratorScale = (double) taps / 2.0 / (pi * pi);
    const int lanes = (taps + 3) & ~3;

#if LYR_READ_KERNEL_LANES
    const Lanes vf = splat (f), vwa = splat (wa), vwc = splat (wc);
    const Lanes vScale = splat (numeratorScale), vTiny = splat (tinySquare);
    const Lanes stepCos = splat (rotor.stepCos), stepSin = splat (rotor.stepSin);
    Lanes sine = { rotor.sine[0], rotor.sine[1], rotor.sine[2], rotor.sine[3] };
    Lanes cosine = { rotor.cosine[0], rotor.cosine[1], rotor.cosine[2], rotor.cosine[3] };
    Lanes sum = splat (0.0);

    for (int t = 0; t < lanes; t += 4)
    {
        const Lanes d = vf - load (offsets + t);
        const Lanes windowNumerator = vwa * load (windowCos + t) - vwc * load (windowSin + t);
        const Lanes weight = sine * windowNumerator * vScale * reciprocal (d * d + vTiny);
        store (w + t, weight);
        sum += weight;

        const Lanes nextSine = sine * stepCos - cosine * stepSin;
        cosine = cosine * stepCos + sine * stepSin;
        sine = nextSine;
    }

    // Lanes past the last tap carry zero window tables, so their weights are 0.
    return horizontalSum (sum);
#else
    double sine[4], cosine[4];
    for (int l = 0; l < 4; ++l)
    {
        sine[l] = rotor.sine[l];
        cosine[l] = rotor.cosine[l];
    }

    double sum = 0.0;
    for (int t = 0; t < lanes; t += 4)
        for (int l = 0; l < 4; ++l)
        {
            const double d = f - offsets[t + l];
            w[t + l] = sine[l] * (wa * windowCos[t + l] - wc * windowSin[t + l]) * numeratorScale / (d * d + tinySquare);
            sum += w[t + l];
            const double nextSine = sine[l] * rotor.stepCos - cosine[l] * rotor.stepSin;
            cosine[l] = cosine[l] * rotor.stepCos + sine[l] * rotor.stepSin;
            sine[l] = nextSine;
        }
    return sum;
#endif
}

// Above the source rate, T taps (a multiple of four, so no lane lies past the last):
// w_t = blackman(d / half) x sin(pi scale d) / (pi d), d = f - j, half = T / 2, with
// blackman(u) = 0.42 + 0.5 cos(pi u) + 0.08 cos(2 pi u); cos(pi u) by the angle sum of
// the fraction's part (wa, wc: sin and cos of pi f / half) and the tap's; the sine from
// the rotor (phi = pi scale (f + before), theta = pi scale).
LYR_KERNEL_CLONES double sincStretchedTapLoop (int taps, double f, const TapRotor& rotor, double wa, double wc,
                                               double* w) noexcept
{
    const double* offsets = tables.offset[taps];
    const double* windowCos = tables.windowCos[taps];
    const double* windowSin = tables.windowSin[taps];
    const int lanes = taps;

#if LYR_READ_KERNEL_LANES
    const Lanes vf = splat (f), vwa = splat (wa), vwc = splat (wc), vTiny = splat (tinySquare);
    const Lanes vInversePi = splat (1.0 / pi), vHalf = splat (0.5), vA0 = splat (0.42 - 0.08), vA2 = splat (0.16);
    const Lanes stepCos = splat (rotor.stepCos), stepSin = splat (rotor.stepSin);
    Lanes sine = { rotor.sine[0], rotor.sine[1], rotor.sine[2], rotor.sine[3] };
    Lanes cosine = { rotor.cosine[0], rotor.cosine[1], rotor.cosine[2], rotor.cosine[3] };
    Lanes sum = splat (0.0);

    for (int t = 0; t < lanes; t += 4)
    {
        const Lanes d = vf - load (offsets + t);
        // cos(pi u) by the angle sum; 0.08 cos(2 pi u) = 0.16 cos^2(pi u) - 0.08.
        const Lanes c = vwc * load (windowCos + t) + vwa * load (windowSin + t);
        const Lanes window = vA0 + c * (vHalf + vA2 * c);
        const Lanes weight = window * vInversePi * sine * d * reciprocal (d * d + vTiny);
        store (w + t, weight);
        sum += weight;

        const Lanes nextSine = sine * stepCos - cosine * stepSin;
        cosine = cosine * stepCos + sine * stepSin;
        sine = nextSine;
    }

    return horizontalSum (sum);
#else
    double sine[4], cosine[4];
    for (int l = 0; l < 4; ++l)
    {
        sine[l] = rotor.sine[l];
        cosine[l] = rotor.cosine[l];
    }

    double sum = 0.0;
    for (int t = 0; t < lanes; t += 4)
        for (int l = 0; l < 4; ++l)
        {
            const double d = f - offsets[t + l];
            const double c = wc * windowCos[t + l] + wa * windowSin[t + l];
            const double window = 0.34 + c * (0.5 + 0.16 * c);
            w[t + l] = window / pi * sine[l] * d / (d * d + tinySquare);
            sum += w[t + l];
            const double nextSine = sine[l] * rotor.stepCos - cosine[l] * rotor.stepSin;
            cosine[l] = cosine[l] * rotor.stepCos + sine[l] * rotor.stepSin;
            sine[l] = nextSine;
        }
    return sum;
#endif
}

// Weights from a polyphase table: the cubic of each tap at a = 0..1 across the interval.
LYR_KERNEL_CLONES double polyphaseTapLoop (const double* rows, int lanes, double a, double* w) noexcept
{
#if LYR_READ_KERNEL_LANES
    const Lanes va = splat (a);
    Lanes sum = splat (0.0);
    for (int t = 0; t < lanes; t += 4)
    {
        const Lanes weight = load (rows + t)
            + va * (load (rows + lanes + t) + va * (load (rows + 2 * (std::ptrdiff_t) lanes + t) + va * load (rows + 3 * (std::ptrdiff_t) lanes + t)));
        store (w + t, weight);
        sum += weight;
    }
    return horizontalSum (sum);
#else
    double sum = 0.0;
    for (int t = 0; t < lanes; ++t)
    {
        w[t] = rows[t] + a * (rows[lanes + t] + a * (rows[2 * lanes + t] + a * rows[3 * lanes + t]));
        sum += w[t];
    }
    return sum;
#endif
}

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

namespace
{
// A read at or below the source rate through the polyphase tables: the rows of the
// interval holding the position's fraction, where in it (a, 0..1), the taps and the
// first frame they read.
struct TableRead
{
    const double* rows;
    std::ptrdiff_t lanes;
    int taps;
    double a;
    std::int64_t first;
};

// p lies in 0 .. n - 1, so truncation is the floor.
LYR_ALWAYS_INLINE TableRead locateTableRead (double p, SampleInterpolationMode mode, int firOrder) noexcept
{
    const auto whole = (std::int64_t) p;
    const double scaled = (p - (double) whole) * polyphaseIntervals;
    int interval = (int) scaled;
    interval = interval < polyphaseIntervals - 1 ? interval : polyphaseIntervals - 1;

    TableRead r;
    r.a = scaled - (double) interval;

    if (mode == SampleInterpolationMode::windowedSinc)
    {
        r.taps = windowedSincTaps;
        r.lanes = windowedSincTaps;
        r.rows = windowedSincPolyphaseRows (interval);
        r.first = whole - 7;
    }
    else
    {
        r.taps = lanczosTapCount (firOrder);
        r.lanes = polyphaseLanes (r.taps);
        r.rows = lanczosPolyphaseRows (r.taps, interval);
        r.first = whole - (r.taps - 1) / 2;
    }

    return r;
}

constexpr int edgeStride = maxLanczosTaps + 3;

// Taps outside the buffer read its nearest end: copies of the frames (edgeStride per
// channel), so the kernels see a plain run of taps. Rare, so out of line.
__attribute__ ((noinline)) void gatherEdgeFrames (const float* const* channels, int count, std::int64_t n,
                                                  const TableRead& r, float* frames) noexcept
{
    for (int c = 0; c < count; ++c)
        for (int t = 0; t < r.taps; ++t)
            frames[c * edgeStride + t] = channels[c][std::clamp (r.first + t, (std::int64_t) 0, n - 1)];
}

// The weights sum to 1, so the read is their dot product with the frames. `fixedTaps`
// is the tap count when known at compile time, else 0. Portable twin of the wide
// version below; both evaluate each tap's cubic the same way.
template <int channels, int fixedTaps>
LYR_ALWAYS_INLINE void tableDotPortable (const TableRead& r, const float* v0, const float* v1, float* out) noexcept
{
    cubicTapDot<channels> (r.rows, fixedTaps > 0 ? fixedTaps : r.lanes, fixedTaps > 0 ? fixedTaps : r.taps, r.a, v0, v1,
                           out);
}

LYR_ALWAYS_INLINE void tableDotsPortable (const TableRead& r, SampleInterpolationMode mode, int count, const float* v0,
                                          const float* v1, float* out) noexcept
{
    if (mode == SampleInterpolationMode::windowedSinc)
        count == 2 ? tableDotPortable<2, windowedSincTaps> (r, v0, v1, out) : tableDotPortable<1, windowedSincTaps> (r, v0, v1, out);
    else
        count == 2 ? tableDotPortable<2, 0> (r, v0, v1, out) : tableDotPortable<1, 0> (r, v0, v1, out);
}

// A read with taps outside the buffer; rare, so out of line, keeping the common
// read's frame small.
__attribute__ ((noinline)) void tableReadPortableAtEdge (const float* const* channels, int count, std::int64_t n,
                                                         const TableRead& r, SampleInterpolationMode mode,
                                                         float* out) noexcept
{
    float edge[2 * edgeStride];
    gatherEdgeFrames (channels, count, n, r, edge);
    tableDotsPortable (r, mode, count, edge, edge + edgeStride, out);
}

// One reader per kernel and channel count, so a read branches on neither.
template <bool sinc, int channels>
LYR_ALWAYS_INLINE void tableReadPortableInline (const float* const* data, std::int64_t n, double p, int firOrder,
                                                float* out) noexcept
{
    constexpr auto mode = sinc ? SampleInterpolationMode::windowedSinc : SampleInterpolationMode::linearOrLanczos;
    const TableRead r = locateTableRead (p, mode, firOrder);

    if (r.first < 0 || r.first + r.taps > n)
    {
        tableReadPortableAtEdge (data, channels, n, r, mode, out);
        return;
    }

    tableDotPortable<channels, sinc ? windowedSincTaps : 0> (r, data[0] + r.first, data[channels - 1] + r.first, out);
}

template <bool sinc, int channels>
void tableReadPortable (const float* const* data, std::int64_t n, double p, int firOrder, float* out) noexcept
{
    tableReadPortableInline<sinc, channels> (data, n, p, firOrder, out);
}

template <bool sinc, int channels, bool stepped>
LYR_ALWAYS_INLINE int tableRunReadPortableLoop (const float* const* data, std::int64_t n, double& p, double step,
                                                const double* steps, double below, int firOrder, int count, float* out0, float* out1) noexcept
{
    double pos = p;
    int i = 0;

    for (; i < count && pos >= 0.0 && pos < below; ++i)
    {
        float v[2];
        tableReadPortableInline<sinc, channels> (data, n, pos, firOrder, v);
        out0[i] = v[0];
        if (channels == 2)
            out1[i] = v[1];
        pos += stepped ? steps[i] : step;
    }

    p = pos;
    return i;
}

template <bool sinc, int channels>
int tableRunReadPortable (const float* const* data, std::int64_t n, double& p, double step, const double* steps,
                          double below, int firOrder, int count, float* out0, float* out1) noexcept
{
    return steps != nullptr
        ? tableRunReadPortableLoop<sinc, channels, true> (data, n, p, step, steps, below, firOrder, count, out0, out1)
        : tableRunReadPortableLoop<sinc, channels, false> (data, n, p, step, steps, below, firOrder, count, out0, out1);
}

constexpr tabledetail::TableReaders portableReaders {
    { { tableReadPortable<false, 1>, tableReadPortable<false, 2> }, { tableReadPortable<true, 1>, tableReadPortable<true, 2> } },
    { { tableRunReadPortable<false, 1>, tableRunReadPortable<false, 2> },
      { tableRunReadPortable<true, 1>, tableRunReadPortable<true, 2> } }
};

#if LYR_WIDE_TABLE_READS
#define LYR_WIDE_TARGET __attribute__ ((target ("avx2,fma")))

alignas (16) constexpr std::int32_t tailMasks[4][4] = { { 0, 0, 0, 0 }, { -1, 0, 0, 0 }, { -1, -1, 0, 0 }, { -1, -1, -1, 0 } };

// The table reads in single precision: each frame's weights are groups of eight lanes
// from the float rows, and a run sums four frames' lanes together. A single read sums
// its lanes in the same order as a frame of a run, so the two agree to the bit. Within
// about 4e-7 of the double reads for full-scale input.
//
// What a read needs of a reader's rows: where interval 0 starts, the floats per row (a
// multiple of eight, zero past the taps), the taps and the frames they start before
// the position's. A Lanczos tap count that is not a multiple of eight loads only the
// frames that are taps in its last group (a masked load touches no memory past them).
struct SingleRows
{
    const float* base;
    std::ptrdiff_t lanes;
    int taps;
    int before;
    __m256i tail; // the last group's lanes that are taps
};

LYR_WIDE_TARGET LYR_ALWAYS_INLINE SingleRows singleRowsOf (bool sinc, int firOrder) noexcept
{
    if (sinc)
        return { windowedSincPolyphaseSingleRows (0), windowedSincTaps, windowedSincTaps, 7, _mm256_set1_epi32 (-1) };

    const int taps = lanczosTapCount (firOrder);
    const int lanes = polyphaseSingleLanes (taps);
    const __m256i tail = _mm256_cmpgt_epi32 (_mm256_set1_epi32 (taps - (lanes - 8)), _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7));
    return { lanczosPolyphaseSingleRows (taps, 0), lanes, taps, (taps - 1) / 2, tail };
}

// An interval's rows; their lanes are the groups' (the stride is known where they are).
template <int groups>
LYR_ALWAYS_INLINE const float* singleRowsAt (const SingleRows& t, int interval) noexcept
{
    return t.base + (std::ptrdiff_t) interval * polyphaseCoefficientRows * 8 * groups;
}

// Eight taps' weights from their cubics at a.
template <int groups>
LYR_WIDE_TARGET LYR_ALWAYS_INLINE __m256 singleWeights (const float* rows, __m256 a, std::ptrdiff_t t) noexcept
{
    constexpr std::ptrdiff_t lanes = 8 * (std::ptrdiff_t) groups;
    __m256 w = _mm256_fmadd_ps (a, _mm256_load_ps (rows + 3 * lanes + t), _mm256_load_ps (rows + 2 * lanes + t));
    w = _mm256_fmadd_ps (a, w, _mm256_load_ps (rows + lanes + t));
    return _mm256_fmadd_ps (a, w, _mm256_load_ps (rows + t));
}

template <bool masked>
LYR_WIDE_TARGET LYR_ALWAYS_INLINE __m256 singleFrames (const float* v, __m256i tail, bool last) noexcept
{
    return masked && last ? _mm256_maskload_ps (v, tail) : _mm256_loadu_ps (v);
}

// One frame's products, summed tap-wise into eight lanes per channel.
template <int channels, int groups, bool masked>
LYR_WIDE_TARGET LYR_ALWAYS_INLINE void singleLanes (const float* rows, float a, __m256i tail, const float* v0,
                                                    const float* v1, __m256* lanes) noexcept
{
    const __m256 av = _mm256_set1_ps (a);
    const __m256 w = singleWeights<groups> (rows, av, 0);
    lanes[0] = _mm256_mul_ps (w, singleFrames<masked> (v0, tail, groups == 1));
    if (channels == 2)
        lanes[1] = _mm256_mul_ps (w, singleFrames<masked> (v1, tail, groups == 1));

#pragma GCC unroll 8
    for (std::ptrdiff_t g = 1; g < groups; ++g)
    {
        const __m256 wg = singleWeights<groups> (rows, av, 8 * g);
        lanes[0] = _mm256_fmadd_ps (wg, singleFrames<masked> (v0 + 8 * g, tail, g == groups - 1), lanes[0]);
        if (channels == 2)
            lanes[1] = _mm256_fmadd_ps (wg, singleFrames<masked> (v1 + 8 * g, tail, g == groups - 1), lanes[1]);
    }
}

// Room for the longest row's taps per channel, for reads whose taps leave the buffer.
constexpr int singleEdgeStride = polyphaseSingleLanes (maxLanczosTaps);

template <int channels, int groups, bool masked>
LYR_WIDE_TARGET LYR_ALWAYS_INLINE void singleReadInline (const SingleRows& t, const float* const* data, std::int64_t n,
                                                         double p, float* out) noexcept
{
    // p lies in 0 .. n - 1, so truncation is the floor.
    const auto whole = (std::int64_t) p;
    const double scaled = (p - (double) whole) * polyphaseIntervals;
    int interval = (int) scaled;
    interval = interval < polyphaseIntervals - 1 ? interval : polyphaseIntervals - 1;
    const std::int64_t first = whole - t.before;

    float edge[2 * singleEdgeStride];
    const float* v0 = data[0] + first;
    const float* v1 = data[channels - 1] + first;

    if (first < 0 || first + t.taps > n)
    {
        // Taps outside the buffer read its nearest end; the lanes past the taps are
        // read (as zero weights' frames) only when the last group is not masked.
        for (int c = 0; c < channels; ++c)
            for (int k = 0; k < singleEdgeStride; ++k)
                edge[c * singleEdgeStride + k] = k < t.taps ? data[c][std::clamp (first + k, (std::int64_t) 0, n - 1)] : 0.0f;
        v0 = edge;
        v1 = edge + (std::ptrdiff_t) (channels - 1) * singleEdgeStride;
    }

    __m256 lanes[2];
    singleLanes<channels, groups, masked> (singleRowsAt<groups> (t, interval), (float) (scaled - (double) interval), t.tail, v0,
                                           v1, lanes);
    wide::storeOneSum<channels> (lanes, out);
}

// Four frames at a time while all four are inside the bound and away from the buffer's
// ends (located together, as placeFourReads says); a frame at an end, or the last few,
// one at a time.
template <int channels, int groups, bool masked, bool stepped>
LYR_WIDE_TARGET LYR_ALWAYS_INLINE int singleRunLoop (const SingleRows& t, const float* const* data, std::int64_t n,
                                                     double& p, double step, const double* steps, double below, int count,
                                                     float* out0, float* out1) noexcept
{
    const wide::FourReadBounds bounds = wide::fourReadBounds (below, t.before, t.taps, n, polyphaseIntervals);
    double pos = p;
    int i = 0;

    while (i < count)
    {
        double next;
        wide::FourReadPlaces places;
        if (i + 4 <= count && wide::placeFourReads<stepped> (bounds, pos, step, steps + (stepped ? i : 0), next, places))
        {
            __m256 lanes[4][2];
            for (int k = 0; k < 4; ++k)
                singleLanes<channels, groups, masked> (singleRowsAt<groups> (t, places.interval[k]), (float) places.a[k], t.tail,
                                                       data[0] + places.first[k], data[channels - 1] + places.first[k],
                                                       lanes[k]);

            wide::storeFourSums<channels> (lanes, out0 + i, out1 + i);

            pos = next;
            i += 4;
            continue;
        }

        if (! (pos >= 0.0 && pos < below))
            break;

        float v[2];
        singleReadInline<channels, groups, masked> (t, data, n, pos, v);
        out0[i] = v[0];
        if (channels == 2)
            out1[i] = v[1];
        pos += stepped ? steps[i] : step;
        ++i;
    }

    p = pos;
    return i;
}

template <int channels, int groups, bool masked>
LYR_WIDE_TARGET LYR_ALWAYS_INLINE int singleRunRead (const SingleRows& t, const float* const* data, std::int64_t n, double& p, double step,
                                                     const double* steps, double below, int count, float* out0, float* out1) noexcept
{
    return steps != nullptr
        ? singleRunLoop<channels, groups, masked, true> (t, data, n, p, step, steps, below, count, out0, out1)
        : singleRunLoop<channels, groups, masked, false> (t, data, n, p, step, steps, below, count, out0, out1);
}

template <int channels, int groups, bool masked>
LYR_WIDE_TARGET LYR_ALWAYS_INLINE void singleRead (const SingleRows& t, const float* const* data, std::int64_t n, double p, float* out) noexcept
{
    singleReadInline<channels, groups, masked> (t, data, n, p, out);
}

// The readers of the table: the 16-tap sinc's two groups unmasked, a Lanczos reader's
// one to five groups with its last masked.
template <int channels>
LYR_WIDE_TARGET void sincReadWide (const float* const* data, std::int64_t n, double p, int, float* out) noexcept
{
    singleRead<channels, 2, false> (singleRowsOf (true, 0), data, n, p, out);
}

template <int channels>
LYR_WIDE_TARGET int sincRunReadWide (const float* const* data, std::int64_t n, double& p, double step, const double* steps,
                                     double below, int, int count, float* out0, float* out1) noexcept
{
    return singleRunRead<channels, 2, false> (singleRowsOf (true, 0), data, n, p, step, steps, below, count, out0, out1);
}

template <int channels>
LYR_WIDE_TARGET void lanczosReadWide (const float* const* data, std::int64_t n, double p, int firOrder, float* out) noexcept
{
    const SingleRows t = singleRowsOf (false, firOrder);
    switch (t.lanes / 8)
    {
        case 1: singleRead<channels, 1, true> (t, data, n, p, out); return;
        case 2: singleRead<channels, 2, true> (t, data, n, p, out); return;
        case 3: singleRead<channels, 3, true> (t, data, n, p, out); return;
        case 4: singleRead<channels, 4, true> (t, data, n, p, out); return;
        default: singleRead<channels, 5, true> (t, data, n, p, out); return;
    }
}

template <int channels>
LYR_WIDE_TARGET int lanczosRunReadWide (const float* const* data, std::int64_t n, double& p, double step,
                                        const double* steps, double below, int firOrder, int count, float* out0,
                                        float* out1) noexcept
{
    const SingleRows t = singleRowsOf (false, firOrder);
    switch (t.lanes / 8)
    {
        case 1: return singleRunRead<channels, 1, true> (t, data, n, p, step, steps, below, count, out0, out1);
        case 2: return singleRunRead<channels, 2, true> (t, data, n, p, step, steps, below, count, out0, out1);
        case 3: return singleRunRead<channels, 3, true> (t, data, n, p, step, steps, below, count, out0, out1);
        case 4: return singleRunRead<channels, 4, true> (t, data, n, p, step, steps, below, count, out0, out1);
        default: return singleRunRead<channels, 5, true> (t, data, n, p, step, steps, below, count, out0, out1);
    }
}

static_assert (polyphaseSingleLanes (maxLanczosTaps) == 40, "a Lanczos row is at most five groups of eight");

constexpr tabledetail::TableReaders wideReaders {
    { { lanczosReadWide<1>, lanczosReadWide<2> }, { sincReadWide<1>, sincReadWide<2> } },
    { { lanczosRunReadWide<1>, lanczosRunReadWide<2> }, { sincRunReadWide<1>, sincRunReadWide<2> } }
};

// 1 / x in single precision, as reciprocal above.
LYR_WIDE_TARGET LYR_ALWAYS_INLINE __m256d wideReciprocal (__m256d x) noexcept
{
    return _mm256_cvtps_pd (_mm_div_ps (_mm_set1_ps (1.0f), _mm256_cvtpd_ps (x)));
}

// The rotor's step: every lane turned by four taps.
LYR_WIDE_TARGET LYR_ALWAYS_INLINE void wideTurn (__m256d& sine, __m256d& cosine, __m256d stepCos, __m256d stepSin) noexcept
{
    const __m256d nextSine = _mm256_sub_pd (_mm256_mul_pd (sine, stepCos), _mm256_mul_pd (cosine, stepSin));
    cosine = _mm256_add_pd (_mm256_mul_pd (cosine, stepCos), _mm256_mul_pd (sine, stepSin));
    sine = nextSine;
}

struct WideSums
{
    __m256d sum, acc0, acc1;
};

LYR_WIDE_TARGET LYR_ALWAYS_INLINE void wideAccumulate (WideSums& s, __m256d weight, __m128 x0, __m128 x1, bool stereo) noexcept
{
    s.sum = _mm256_add_pd (s.sum, weight);
    s.acc0 = _mm256_fmadd_pd (weight, _mm256_cvtps_pd (x0), s.acc0);
    if (stereo)
        s.acc1 = _mm256_fmadd_pd (weight, _mm256_cvtps_pd (x1), s.acc1);
}

} // namespace

namespace tabledetail
{
// Above the source rate, in one pass: the weights of stretchedWindowedSincWeights and
// directLanczosWeights (the same formulas, evaluated the same way) and their dot
// products with one or two channels, normalised. Returns false, writing nothing, for
// the reads that need the general path: a position almost on a frame (where one tap
// is evaluated directly), taps outside the buffer, or weights that cancel out.
LYR_WIDE_TARGET bool stretchedReadWide (const float* const* channels, int count, std::int64_t n, double p,
                                        SampleInterpolationMode mode, int firOrder, double step, float* out) noexcept
{
    const double whole = floorOf (p);
    const double f = p - whole;
    if (f < directEvaluationBand || f > 1.0 - directEvaluationBand)
        return false;

    const bool sinc = mode == SampleInterpolationMode::windowedSinc;
    const int taps = sinc ? windowedSincTapCount (step) : lanczosTapCount (firOrder, step);
    const int before = sinc ? taps / 2 - 1 : (taps - 1) / 2;
    const std::int64_t first = (std::int64_t) whole - before;
    if (first < 0 || first + taps > n)
        return false;

    const double half = (double) taps / 2.0;
    const double scale = (sinc ? windowedSincBaseScale : 0.94) / step;
    const float* v0 = channels[0] + first;
    const float* v1 = channels[count - 1] + first;
    const bool stereo = count == 2;

    double wa, wc;
    sinCosWithinHalfTurn (pi * f / half, wa, wc);
    const TapRotor rotor (pi * scale * (f + (double) before), pi * scale);

    const double* offsets = tables.offset[taps];
    const double* windowCos = tables.windowCos[taps];
    const double* windowSin = tables.windowSin[taps];
    const __m256d vf = _mm256_set1_pd (f), vwa = _mm256_set1_pd (wa), vwc = _mm256_set1_pd (wc);
    const __m256d vTiny = _mm256_set1_pd (tinySquare);
    const __m256d stepCos = _mm256_set1_pd (rotor.stepCos), stepSin = _mm256_set1_pd (rotor.stepSin);
    const __m128 ones = _mm_set1_ps (1.0f);
    __m256d sine = _mm256_loadu_pd (rotor.sine), cosine = _mm256_loadu_pd (rotor.cosine);
    WideSums sums { _mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd() };

    if (sinc)
    {
        // Whole groups of four: the count is a multiple of four.
        const __m256d inversePi = _mm256_set1_pd (1.0 / pi), a0 = _mm256_set1_pd (0.42 - 0.08);
        const __m256d a1 = _mm256_set1_pd (0.5), a2 = _mm256_set1_pd (0.16);
        for (int t = 0; t < taps; t += 4)
        {
            const __m256d d = _mm256_sub_pd (vf, _mm256_loadu_pd (offsets + t));
            const __m256d c = _mm256_add_pd (_mm256_mul_pd (vwc, _mm256_loadu_pd (windowCos + t)),
                                             _mm256_mul_pd (vwa, _mm256_loadu_pd (windowSin + t)));
            const __m256d window = _mm256_add_pd (a0, _mm256_mul_pd (c, _mm256_add_pd (a1, _mm256_mul_pd (a2, c))));
            const __m256d weight = _mm256_mul_pd (
                _mm256_mul_pd (_mm256_mul_pd (_mm256_mul_pd (window, inversePi), sine), d),
                wideReciprocal (_mm256_add_pd (_mm256_mul_pd (d, d), vTiny)));
            wideAccumulate (sums, weight, _mm_loadu_ps (v0 + t), stereo ? _mm_loadu_ps (v1 + t) : ones, stereo);
            wideTurn (sine, cosine, stepCos, stepSin);
        }
    }
    else
    {
        // Lanes past the last tap have zero window tables, so zero weights; their frames
        // are not loaded. The first tap of an odd count may lie beyond the window.
        const __m256d numeratorScale = _mm256_set1_pd ((double) taps / 2.0 / (pi * pi));
        const bool beyondWindow = (taps & 1) != 0 && f + (double) before >= half;
        const int lanes = (taps + 3) & ~3;

        for (int t = 0; t < lanes; t += 4)
        {
            const __m256d d = _mm256_sub_pd (vf, _mm256_loadu_pd (offsets + t));
            const __m256d windowNumerator = _mm256_sub_pd (_mm256_mul_pd (vwa, _mm256_loadu_pd (windowCos + t)),
                                                           _mm256_mul_pd (vwc, _mm256_loadu_pd (windowSin + t)));
            __m256d weight = _mm256_mul_pd (_mm256_mul_pd (_mm256_mul_pd (sine, windowNumerator), numeratorScale),
                                            wideReciprocal (_mm256_add_pd (_mm256_mul_pd (d, d), vTiny)));
            if (t == 0 && beyondWindow)
                weight = _mm256_blend_pd (weight, _mm256_setzero_pd(), 1);

            if (t + 4 <= taps)
            {
                wideAccumulate (sums, weight, _mm_loadu_ps (v0 + t), stereo ? _mm_loadu_ps (v1 + t) : ones, stereo);
            }
            else
            {
                const __m128i mask = _mm_load_si128 (reinterpret_cast<const __m128i*> (tailMasks[taps - t]));
                wideAccumulate (sums, weight, _mm_maskload_ps (v0 + t, mask), stereo ? _mm_maskload_ps (v1 + t, mask) : ones,
                                stereo);
            }
            wideTurn (sine, cosine, stepCos, stepSin);
        }
    }

    const double total = wide::laneSum (sums.sum);
    if (! (std::abs (total) > 1.0e-12))
        return false;

    out[0] = (float) (wide::laneSum (sums.acc0) / total);
    if (stereo)
        out[1] = (float) (wide::laneSum (sums.acc1) / total);
    return true;
}
} // namespace tabledetail

namespace
{
// Lanes kept from lane m on (load at keepFrom + 8 - m) and up to lane m (at keepTo + 7 - m).
alignas (32) constexpr float keepFrom[16] = { 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1 };
alignas (32) constexpr float keepTo[16] = { 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0 };

// Groups of eight a kernel's taps span once aligned on the frame nearest the position.
constexpr int maxLaneGroups = maxTaps / 8 + 2;

LYR_WIDE_TARGET LYR_ALWAYS_INLINE double wideSumOfFloats (__m256 v) noexcept
{
    return wide::laneSum (_mm256_add_pd (_mm256_cvtps_pd (_mm256_castps256_ps128 (v)), _mm256_cvtps_pd (_mm256_extractf128_ps (v, 1))));
}

LYR_WIDE_TARGET LYR_ALWAYS_INLINE __m256 wideFloats (__m256d low, __m256d high) noexcept
{
    return _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm256_cvtpd_ps (low)), _mm256_cvtpd_ps (high), 1);
}

// What a read's groups share: the lanes' sines and cosines, the window's angle, the
// position from the nearest frame, the groups' sines and cosines, and the window and
// offset tables from the first group's first tap on.
struct LaneRead
{
    __m256 laneSin, laneCos, wa, wc, fromNearest;
    const float *groupSin, *groupCos, *windowCos, *windowSin, *offsets;
};

struct LaneSums
{
    __m256 sum, acc0, acc1;
};

// The weights of group g, constant factors (1 / pi, T / 2 / pi^2) left out: the sum
// divides them away.
template <bool sinc>
LYR_WIDE_TARGET LYR_ALWAYS_INLINE __m256 laneWeight (const LaneRead& r, int g) noexcept
{
    const std::ptrdiff_t t = 8 * (std::ptrdiff_t) g;
    const __m256 sine = _mm256_fmsub_ps (_mm256_set1_ps (r.groupSin[g]), r.laneCos,
                                         _mm256_mul_ps (_mm256_set1_ps (r.groupCos[g]), r.laneSin));
    const __m256 d = _mm256_sub_ps (r.fromNearest, _mm256_loadu_ps (r.offsets + t));
    if (sinc)
    {
        const __m256 c = _mm256_fmadd_ps (r.wc, _mm256_loadu_ps (r.windowCos + t), _mm256_mul_ps (r.wa, _mm256_loadu_ps (r.windowSin + t)));
        const __m256 window = _mm256_fmadd_ps (c, _mm256_fmadd_ps (c, _mm256_set1_ps (0.16f), _mm256_set1_ps (0.5f)),
                                               _mm256_set1_ps (0.34f));
        return _mm256_div_ps (_mm256_mul_ps (window, sine), d);
    }

    const __m256 window = _mm256_fmsub_ps (r.wa, _mm256_loadu_ps (r.windowCos + t), _mm256_mul_ps (r.wc, _mm256_loadu_ps (r.windowSin + t)));
    return _mm256_div_ps (_mm256_mul_ps (sine, window), _mm256_mul_ps (d, d));
}

template <int channels>
LYR_WIDE_TARGET LYR_ALWAYS_INLINE void laneAccumulate (LaneSums& s, __m256 weight, const float* x0, const float* x1) noexcept
{
    s.sum = _mm256_add_ps (s.sum, weight);
    s.acc0 = _mm256_fmadd_ps (weight, _mm256_loadu_ps (x0), s.acc0);
    if (channels == 2)
        s.acc1 = _mm256_fmadd_ps (weight, _mm256_loadu_ps (x1), s.acc1);
}

// The read of stretchedReadWide with the weights in float, eight taps to an instruction.
// The taps go in groups of eight from the one that has the frame nearest the position
// in its first lane: that tap's sine, the one that nears 0 as the position nears the
// frame and is divided by its distance, is then the read's own sine rounded once,
// where a lane turned to it would keep an error of a float's step in its value. Every
// other sine is a group's angle (turned from the first in double) less its lane's, so
// no error builds up across the groups; the window's angles come from tables by the
// tap's offset. Weights and sums in float: about 1e-7 of the exact read. Returns false,
// writing nothing, where stretchedReadWide would, or where the groups reach past the
// buffer's ends.
template <bool sinc, int channels>
LYR_WIDE_TARGET LYR_ALWAYS_INLINE bool stretchedReadLanes (const float* v0, const float* v1, std::int64_t n, double p,
                                                           double step, int firOrder, float* out) noexcept
{
    const double whole = floorOf (p);
    const double f = p - whole;
    if (f < directEvaluationBand || f > 1.0 - directEvaluationBand)
        return false;

    const int taps = sinc ? windowedSincTapCount (step) : lanczosTapCount (firOrder, step);
    const int before = sinc ? taps / 2 - 1 : (taps - 1) / 2;
    const double half = (double) taps / 2.0;

    // Offsets from the frame at or before p: the kernel's first and last tap (the first
    // of an odd Lanczos count may lie beyond its window), the nearest frame's.
    const int lowest = -before + (! sinc && (taps & 1) != 0 && f + (double) before >= half ? 1 : 0);
    const int highest = taps - 1 - before;
    const int nearest = f < 0.5 ? 0 : 1;
    const int groupsBefore = (nearest - lowest + 7) / 8;
    const int start = nearest - 8 * groupsBefore;
    const int groups = groupsBefore + (highest - nearest) / 8 + 1;
    const std::int64_t first = (std::int64_t) whole + start;
    if (first < 0 || first + 8 * (std::int64_t) groups > n)
        return false;

    const double fromNearest = f - (double) nearest;
    const double a = pi * (sinc ? windowedSincBaseScale : 0.94) / step;

    // sin and cos of a x l for the lanes l = 0..7, and of 8 a and 32 a for the groups.
    double s1, c1;
    sinCosWithinHalfTurn (a, s1, c1);
    const double s2 = 2.0 * s1 * c1, c2 = c1 * c1 - s1 * s1;
    const double s3 = s2 * c1 + c2 * s1, c3 = c2 * c1 - s2 * s1;
    const double s4 = 2.0 * s2 * c2, c4 = c2 * c2 - s2 * s2;
    const double s8 = 2.0 * s4 * c4, c8 = c4 * c4 - s4 * s4;
    const double s16 = 2.0 * s8 * c8, c16 = c8 * c8 - s8 * s8;
    const __m256d lowSin = _mm256_setr_pd (0.0, s1, s2, s3), lowCos = _mm256_setr_pd (1.0, c1, c2, c3);
    const __m256d vs4 = _mm256_set1_pd (s4), vc4 = _mm256_set1_pd (c4);
    const __m256 laneSin = wideFloats (lowSin, _mm256_fmadd_pd (lowSin, vc4, _mm256_mul_pd (lowCos, vs4)));
    const __m256 laneCos = wideFloats (lowCos, _mm256_fnmadd_pd (lowSin, vs4, _mm256_mul_pd (lowCos, vc4)));

    // The groups' angles a (fromNearest - their first offset from the nearest frame),
    // falling by 8 a a group: four at a time, turned by 32 a.
    alignas (32) float groupSin[maxLaneGroups + 3], groupCos[maxLaneGroups + 3];
    {
        double gs[4], gc[4];
        sinCosOf (a * (fromNearest + 8.0 * (double) groupsBefore), gs[0], gc[0]);
        for (int l = 1; l < 4; ++l)
        {
            gs[l] = gs[l - 1] * c8 - gc[l - 1] * s8;
            gc[l] = gc[l - 1] * c8 + gs[l - 1] * s8;
        }

        const __m256d turnSin = _mm256_set1_pd (2.0 * s16 * c16), turnCos = _mm256_set1_pd (c16 * c16 - s16 * s16);
        __m256d sine = _mm256_loadu_pd (gs), cosine = _mm256_loadu_pd (gc);
        for (int g = 0; g < groups; g += 4)
        {
            _mm_store_ps (groupSin + g, _mm256_cvtpd_ps (sine));
            _mm_store_ps (groupCos + g, _mm256_cvtpd_ps (cosine));
            wideTurn (sine, cosine, turnCos, turnSin);
        }
    }

    // The window's angle from the nearest frame too: a Lanczos window is a sine that
    // nears 0 there, over the distance squared.
    double wa, wc;
    sinCosWithinHalfTurn (pi * std::abs (fromNearest) / half, wa, wc);
    wa = fromNearest < 0.0 ? -wa : wa;
    const LaneRead r { laneSin,
                       laneCos,
                       _mm256_set1_ps ((float) wa),
                       _mm256_set1_ps ((float) wc),
                       _mm256_set1_ps ((float) fromNearest),
                       groupSin,
                       groupCos,
                       tables.laneWindowCos[taps] + KernelTables::laneOrigin + (start - nearest),
                       tables.laneWindowSin[taps] + KernelTables::laneOrigin + (start - nearest),
                       tables.laneOffset + KernelTables::laneOrigin + (start - nearest) };
    const float* x0 = v0 + first;
    const float* x1 = v1 + first;

    LaneSums sums { _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps() };
    const int last = groups - 1;
    __m256 firstKept = _mm256_loadu_ps (keepFrom + 8 - (lowest - start));
    const __m256 lastKept = _mm256_loadu_ps (keepTo + 7 - (highest - start - 8 * last));
    if (last == 0)
        firstKept = _mm256_mul_ps (firstKept, lastKept);

    laneAccumulate<channels> (sums, _mm256_mul_ps (laneWeight<sinc> (r, 0), firstKept), x0, x1);
    for (int g = 1; g < last; ++g)
        laneAccumulate<channels> (sums, laneWeight<sinc> (r, g), x0 + 8 * (std::ptrdiff_t) g, x1 + 8 * (std::ptrdiff_t) g);
    if (last > 0)
        laneAccumulate<channels> (sums, _mm256_mul_ps (laneWeight<sinc> (r, last), lastKept), x0 + 8 * (std::ptrdiff_t) last,
                                  x1 + 8 * (std::ptrdiff_t) last);

    const __m256 sum = sums.sum, acc0 = sums.acc0, acc1 = sums.acc1;
    const double total = wideSumOfFloats (sum);
    if (! (std::abs (total) > 1.0e-12))
        return false;

    out[0] = (float) (wideSumOfFloats (acc0) / total);
    if (channels == 2)
        out[1] = (float) (wideSumOfFloats (acc1) / total);
    return true;
}

// readStretchedRun through the lanes.
template <bool sinc, int channels>
LYR_WIDE_TARGET int stretchedRunLanes (const float* const* data, std::int64_t n, double& position, double step,
                                       const double* steps, double limit, int firOrder, int reads, float* out0,
                                       float* out1) noexcept
{
    constexpr auto mode = sinc ? SampleInterpolationMode::windowedSinc : SampleInterpolationMode::linearOrLanczos;
    constexpr int count = channels;
#define LYR_READ_LANES(p, s, v)                                                                   \
    if (! stretchedReadLanes<sinc, channels> (data[0], data[channels - 1], n, p, s, firOrder, v)) \
    readStretchedFrame (data, channels, n, p, mode, firOrder, s, v)
    LYR_STRETCHED_RUN (LYR_READ_LANES);
#undef LYR_READ_LANES
}

} // namespace

namespace
{

// sum(weight x v) over the taps for one or two channels in one pass, the frames wholly
// inside their buffers; the weights past the count (to the next multiple of four) are 0.
LYR_WIDE_TARGET void weightedDotWide (const TapWeights& w, const float* v0, const float* v1, int channels,
                                      double* out) noexcept
{
    __m256d acc0 = _mm256_setzero_pd(), acc1 = _mm256_setzero_pd();
    const int full = w.count & ~3;
    int t = 0;

    for (; t < full; t += 4)
    {
        const __m256d weight = _mm256_load_pd (w.weight + t);
        acc0 = _mm256_fmadd_pd (weight, _mm256_cvtps_pd (_mm_loadu_ps (v0 + t)), acc0);
        if (channels == 2)
            acc1 = _mm256_fmadd_pd (weight, _mm256_cvtps_pd (_mm_loadu_ps (v1 + t)), acc1);
    }

    if (t < w.count)
    {
        const __m128i mask = _mm_load_si128 (reinterpret_cast<const __m128i*> (tailMasks[w.count - t]));
        const __m256d weight = _mm256_load_pd (w.weight + t);
        acc0 = _mm256_fmadd_pd (weight, _mm256_cvtps_pd (_mm_maskload_ps (v0 + t, mask)), acc0);
        if (channels == 2)
            acc1 = _mm256_fmadd_pd (weight, _mm256_cvtps_pd (_mm_maskload_ps (v1 + t, mask)), acc1);
    }

    out[0] = wide::laneSum (acc0);
    out[1] = channels == 2 ? wide::laneSum (acc1) : 0.0;
}

bool detectWideKernels() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
}

// Decided once at load time; only read afterwards.
const bool wideDots = detectWideKernels();
#else
bool detectWideKernels() noexcept
{
    return false;
}
#endif

const tabledetail::TableReaders& tableReadersFor (bool wide) noexcept
{
#if LYR_WIDE_TABLE_READS
    if (wide)
        return wideReaders;
#endif
    (void) wide;
    return portableReaders;
}
} // namespace

bool wideTableReadsAvailable() noexcept
{
    static const bool available = detectWideKernels();
    return available;
}

bool readFrameThroughTables (const float* const* channels, int count, std::int64_t n, double position,
                             SampleInterpolationMode mode, int firOrder, double step, bool wide, float* out) noexcept
{
    if (! ((count == 1 || count == 2) && n > 0 && ! (step > 1.0) && usesTapWeights (mode, firOrder)
           && polyphaseWeightTablesReady()))
        return false;

    tableReadersFor (wide && wideTableReadsAvailable())
        .read[mode == SampleInterpolationMode::windowedSinc ? 1 : 0][count - 1](channels, n, clampPosition (position, n),
                                                                                firOrder, out);
    return true;
}

int readRunThroughTables (const float* const* channels, int count, std::int64_t n, double& position, double step,
                          const double* steps, double below, SampleInterpolationMode mode, int firOrder, bool wide, int reads,
                          float* out0, float* out1) noexcept
{
    if (! ((count == 1 || count == 2) && n > 0 && ! (step > 1.0) && usesTapWeights (mode, firOrder)
           && polyphaseWeightTablesReady()))
        return -1;

    const double limit = below < (double) (n - 1) ? below : (double) (n - 1);
    return tableReadersFor (wide && wideTableReadsAvailable())
        .readRun[mode == SampleInterpolationMode::windowedSinc ? 1 : 0][count - 1](channels, n, position, step, steps, limit,
                                                                                   firOrder, reads, out0, out1);
}

void readStretchedFrame (const float* const* channels, int count, std::int64_t n, double position,
                         SampleInterpolationMode mode, int firOrder, double step, float* out) noexcept
{
#if LYR_WIDE_TABLE_READS
    // The one-pass kernel for the common read: none of the general read's dispatch.
    if (wideDots && count <= 2 && tabledetail::stretchedReadWide (channels, count, n, position, mode, firOrder, step, out))
        return;
#endif
    tabledetail::readFrameGeneral (channels, count, n, position, mode, firOrder, step, out);
}

int readStretchedRunInLanes (const float* const* channels, int count, std::int64_t n, double& position, double step,
                             const double* steps, double below, SampleInterpolationMode mode, int firOrder, bool wide,
                             int reads, float* out0, float* out1) noexcept
{
#if LYR_WIDE_TABLE_READS
    if (wide && wideDots && (count == 1 || count == 2) && usesTapWeights (mode, firOrder))
    {
        const double limit = below < (double) (n - 1) ? below : (double) (n - 1);
        const auto run = mode == SampleInterpolationMode::windowedSinc
            ? (count == 2 ? stretchedRunLanes<true, 2> : stretchedRunLanes<true, 1>)
            : (count == 2 ? stretchedRunLanes<false, 2> : stretchedRunLanes<false, 1>);
        return run (channels, n, position, step, steps, limit, firOrder, reads, out0, out1);
    }
#else
    (void) wide;
#endif
    return readStretchedRun (channels, count, n, position, step, steps, below, mode, firOrder, reads, out0, out1);
}

int readStretchedRun (const float* const* channels, int count, std::int64_t n, double& position, double step,
                      const double* steps, double below, SampleInterpolationMode mode, int firOrder, int reads,
                      float* out0, float* out1) noexcept
{
    const double limit = below < (double) (n - 1) ? below : (double) (n - 1);
    const auto readOne = [&] (double p, double s, float* v) {
        readStretchedFrame (channels, count, n, p, mode, firOrder, s, v);
    };
    LYR_STRETCHED_RUN (readOne);
}

namespace tabledetail
{
std::atomic<const TableReaders*> tableReaders { nullptr };

void publishTableReaders() noexcept
{
    tableReaders.store (&tableReadersFor (wideTableReadsAvailable()), std::memory_order_release);
}

void readFrameGeneral (const float* const* channels, int count, std::int64_t n, double position,
                       SampleInterpolationMode mode, int firOrder, double step, float* out) noexcept
{
    if (n <= 0)
    {
        for (int c = 0; c < count; ++c)
            out[c] = 0.0f;
        return;
    }

    const double p = clampPosition (position, n);

    if (usesTapWeights (mode, firOrder))
    {
#if LYR_WIDE_TABLE_READS
        if (wideDots && step > 1.0 && count <= 2 && stretchedReadWide (channels, count, n, p, mode, firOrder, step, out))
            return;
#endif
        TapWeights w;
        if (mode == SampleInterpolationMode::windowedSinc)
            windowedSincWeights (p, step, w);
        else
            lanczosWeights (p, firOrder, step, w);

        // The windowed readers fall back to linear when their weights cancel out.
        if (std::abs (w.sum) > 1.0e-12)
        {
#if LYR_WIDE_TABLE_READS
            if (wideDots && count <= 2 && w.first >= 0 && w.first + w.count <= n)
            {
                double dot[2];
                weightedDotWide (w, channels[0] + w.first, channels[count - 1] + w.first, count, dot);
                for (int c = 0; c < count; ++c)
                    out[c] = (float) (dot[c] / w.sum);
                return;
            }
#endif
            for (int c = 0; c < count; ++c)
                out[c] = (float) (applyWeights (channels[c], n, w) / w.sum);
            return;
        }

        mode = SampleInterpolationMode::linearOrLanczos;
    }

    if (mode == SampleInterpolationMode::nearest || mode == SampleInterpolationMode::heldSmoothed)
    {
        for (int c = 0; c < count; ++c)
            out[c] = (float) readNearest (channels[c], n, p);
        return;
    }

    for (int c = 0; c < count; ++c)
        out[c] = (float) readLinear (channels[c], n, p);
}
} // namespace tabledetail

} // namespace readkernels

namespace
{
const PcmChannel& bufferFor (const BankSample& sample, int channel) noexcept
{
    return sample.channelData[sample.numChannels == 1 ? 0 : (size_t) std::min (std::max (channel, 0), 1)];
}
} // namespace

float readSample (const BankSample& sample, int channel, double position, int interpolationMode, int firOrder,
                  double step) noexcept
{
    const auto& buffer = bufferFor (sample, channel);
    const float* data = buffer.data();
    float out = 0.0f;
    readkernels::readFrame (&data, 1, (std::int64_t) buffer.size(), position,
                            choiceOf<SampleInterpolationMode> (interpolationMode), firOrder, step, &out);
    return out;
}

void readSampleFrame (const BankSample& sample, int channels, double position,
                      SampleInterpolationMode interpolationMode, int firOrder, double step, float* out) noexcept
{
    channels = std::clamp (channels, 1, 2);
    const auto& first = bufferFor (sample, 0);
    const auto& second = bufferFor (sample, 1);

    if (sample.numChannels == 1 || channels == 1 || &first == &second)
    {
        const float* data = first.data();
        readkernels::readFrame (&data, 1, (std::int64_t) first.size(), position, interpolationMode, firOrder, step, out);
        for (int c = 1; c < channels; ++c)
            out[c] = out[0];
        return;
    }

    // All channels share one position; they share the tap weights when they share a length.
    if (first.size() == second.size())
    {
        const float* data[2] = { first.data(), second.data() };
        readkernels::readFrame (data, 2, (std::int64_t) first.size(), position, interpolationMode, firOrder, step, out);
        return;
    }

    out[0] = readSample (sample, 0, position, valueOf (interpolationMode), firOrder, step);
    out[1] = readSample (sample, 1, position, valueOf (interpolationMode), firOrder, step);
}

void readSampleFrame (const BankSample& sample, int channels, double position, int interpolationMode, int firOrder,
                      double step, float* out) noexcept
{
    readSampleFrame (sample, channels, position, choiceOf<SampleInterpolationMode> (interpolationMode), firOrder, step,
                     out);
}
} // namespace lyr
