/*
 * Fills a read's tap weights for the windowed readers, each loop writing `lanes` weights into w
 * and returning their sum. With LYR_READ_KERNEL_LANES the loops run four taps per pass on the
 * Lanes helpers; otherwise plain scalar loops compute the same formulas. Every loop reads its
 * per-tap constants (offsets and cosine/sine rows indexed by tap count) from the shared `tables`.
 * The rotor-driven loops carry each lane's sine from pass to pass by angle subtraction instead of
 * calling sin per tap. The callers in TapWeights.cpp then recompute a near-frame tap directly and
 * set count and first.
 */
#include "engine/readkernels/TapLoops.h"

namespace lyr::readkernels
{
LYR_KERNEL_CLONES double sincTapLoop (double f, double sa, double ca, const double* cosines, const double* sines,
                                      double* w) noexcept
{
#if LYR_READ_KERNEL_LANES
    const Lanes vf = splat (f), vsa = splat (sa), vca = splat (ca);
    Lanes sum = splat (0.0);
    for (int j = 0; j < windowedSincTaps; j += 4)
    {
        // The 1e-30 keeps x nonzero where f + m is 0 (f = 0 at m = 0), so that tap comes out large
        // but finite; directWindowedSincWeights overwrites it and re-sums.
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
    // Rounds the tap count up to whole four-wide groups, e.g. 7 taps give (10) & ~3 = 8; the
    // scalar branch also runs over the padding, whose weights come out 0.
    const int lanes = (taps + 3) & ~3;

#if LYR_READ_KERNEL_LANES
    const Lanes vf = splat (f), vsa = splat (sa), vwa = splat (wa), vwc = splat (wc), vTiny = splat (tinySquare);
    Lanes sum = splat (0.0);
    for (int t = 0; t < lanes; t += 4)
    {
        const Lanes d = vf - load (offsets + t);
        // tinySquare keeps d² + tiny above zero when the position falls on a tap (d = 0).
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

LYR_KERNEL_CLONES double lanczosScaledTapLoop (int taps, double f, const TapRotor& rotor, double wa, double wc,
                                               double* w) noexcept
{
    const double* offsets = tables.offset[taps];
    const double* windowCos = tables.windowCos[taps];
    const double* windowSin = tables.windowSin[taps];
    // With half = taps / 2 this is half / π², the factor in the header's formula; for 8 taps, 4 /
    // π² ≈ 0.405.
    const double numeratorScale = (double) taps / 2.0 / (pi * pi);
    const int lanes = (taps + 3) & ~3;

#if LYR_READ_KERNEL_LANES
    const Lanes vf = splat (f), vwa = splat (wa), vwc = splat (wc);
    const Lanes vScale = splat (numeratorScale), vTiny = splat (tinySquare);
    const Lanes stepCos = splat (rotor.stepCos), stepSin = splat (rotor.stepSin);
    // Each lane starts from its own rotor angle, one lane for each of the first four taps.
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

        // The old sine is kept in nextSine because the cosine update below still needs it. Each
        // pass turns the angle back by the step: sin(a − b) = sin a cos b − cos a sin b.
        const Lanes nextSine = sine * stepCos - cosine * stepSin;
        cosine = cosine * stepCos + sine * stepSin;
        sine = nextSine;
    }

    // Lanes past the last tap carry zero window tables, so their weights are 0.
    return horizontalSum (sum);
#else
    // Scalar copy of the rotor, stepped per lane inside each group of four so each tap gets the
    // same angle as in the vector build.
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

LYR_KERNEL_CLONES double sincStretchedTapLoop (int taps, double f, const TapRotor& rotor, double wa, double wc,
                                               double* w) noexcept
{
    const double* offsets = tables.offset[taps];
    const double* windowCos = tables.windowCos[taps];
    const double* windowSin = tables.windowSin[taps];
    // No rounding up: the stretched sinc's tap counts are multiples of four, so every lane is a
    // tap.
    const int lanes = taps;

#if LYR_READ_KERNEL_LANES
    const Lanes vf = splat (f), vwa = splat (wa), vwc = splat (wc), vTiny = splat (tinySquare);
    // vA0 is 0.42 − 0.08 because the cos(2πu) term is folded into 0.16 c² − 0.08 below.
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
        // sine · d / (d² + tiny) stands for sine / d, so a tap at d = 0 gives 0 instead of a
        // division by zero; the caller recomputes that tap.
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
            // Same window as the vector branch: 0.34 + 0.5c + 0.16c², the Blackman window with
            // cos(2πu) rewritten through c.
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

// rows holds four rows of `lanes` coefficients, for a⁰ through a³, and each weight is their cubic
// by Horner's rule. At a = 0.5 that is c0 + 0.5(c1 + 0.5(c2 + 0.5 c3)).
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
} // namespace lyr::readkernels
