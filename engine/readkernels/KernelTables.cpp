/*
 * Fills the one global set of position-independent kernel constants during static initialisation,
 * and records once whether AVX2 and FMA are present. The constructor fills the half-turn table and
 * the 16-tap sinc rows. It then zeroes the per-tap-count arrays, fills them from tap count 2
 * upward, and copies them into float lanes indexed from laneOrigin.
 */
#include "engine/readkernels/KernelTables.h"

namespace lyr::readkernels
{
KernelTables::KernelTables() noexcept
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

    // Zeroed first so that lanes past each count's last tap, and counts 0 and 1, give zero weight.
    for (int taps = 0; taps <= maxTaps; ++taps)
        for (int t = 0; t < paddedTaps; ++t)
            offset[taps][t] = windowCos[taps][t] = windowSin[taps][t] = 0.0;

    for (int taps = 0; taps <= maxLanczosTaps; ++taps)
        for (int t = 0; t < unitLanes; ++t)
            unitCos[taps][t] = unitSin[taps][t] = 0.0;

    for (int taps = 2; taps <= maxTaps; ++taps)
    {
        const double half = (double) taps / 2.0;
        // The taps sit at offsets -before .. taps-1-before: for 4 taps that is -1..2, and for 5
        // taps it is -2..2.
        const int before = (taps - 1) / 2;

        for (int t = 0; t < taps; ++t)
        {
            const int j = t - before;
            offset[taps][t] = (double) j;
            windowCos[taps][t] = std::cos (pi * (double) j / half);
            windowSin[taps][t] = std::sin (pi * (double) j / half);

            if (taps <= maxLanczosTaps)
            {
                // For a negative odd j, j % 2 is -1, which is still not 0, so the sign stays -1.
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
            // Maps offset k = i - laneOrigin to its tap index modulo taps, with the outer modulo
            // keeping negative k non-negative. For 4 taps and k = -3: (-3 + 1) % 4 is -2, plus 4
            // gives tap 2.
            const int t = taps < 2 ? 0 : ((i - laneOrigin + (taps - 1) / 2) % taps + taps) % taps;
            laneWindowCos[taps][i] = (float) windowCos[taps][t];
            laneWindowSin[taps][i] = (float) windowSin[taps][t];
        }
    }
}

const KernelTables tables;

#if LYR_WIDE_TABLE_READS
const bool wideDots = detectWideKernels();
#endif
} // namespace lyr::readkernels
