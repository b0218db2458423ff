#pragma once

// The windowed readers' tables, built once at load time, and the trigonometry that
// reads them: what every tap loop and stretched read shares. Pure; any thread.

#include "engine/readkernels/Lanes.h"
#include "engine/readkernels/TapCounts.h"

#include <cmath>
#include <cstdint>

namespace lyr::readkernels
{
constexpr double pi = 3.14159265358979323846;
constexpr double windowedSincBaseScale = 0.94;

// Below this distance from a tap's zero crossing the angle-sum form of sin(x) / x
// loses relative accuracy to cancellation, so that tap is evaluated directly.
constexpr double directEvaluationBand = 1.0e-3;

// Keeps 1 / d^2 finite for the tap at d = 0, which is then evaluated directly anyway.
constexpr double tinySquare = 1.0e-30;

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

    KernelTables() noexcept;
};

extern const KernelTables tables LYR_KERNEL_DATA;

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

inline double sincOf (double x) noexcept
{
    return std::abs (x) < 1.0e-12 ? 1.0 : std::sin (pi * x) / (pi * x);
}
} // namespace lyr::readkernels
