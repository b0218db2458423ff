#include "engine/MovingCutoff.h"

#include "engine/VectorClones.h"
#include "engine/VoiceFilter.h"

#include <algorithm>
#include <cmath>

namespace lyr
{
namespace
{
constexpr int runLength = movingCutoffMaximumRun;

// Anchors every this many samples; a segment between two is interpolated where g
// moves by at most segmentSpread (relative) across it.
constexpr int cutoffSegment = 16;
constexpr float segmentSpread = 1.0e-3f;

// One segment of a moving cutoff's coefficients, interpolated linearly in the level
// from the anchor at its start.
struct Segment
{
    float l0, g0, h0, dg, dh, perLevel, lo, hi;
};

// Fills count samples' g and h; returns whether any of their levels left lo .. hi.
// Inlined, so a constant count leaves no remainder loop.
[[gnu::always_inline]] inline bool interpolateSegment (const Segment& s, const float* __restrict level,
                                                       float* __restrict gs, float* __restrict hs, int count) noexcept
{
    int outside = 0;

    // Unrolled whole, the loop would lose its vector form.
#pragma GCC unroll 1
    for (int i = 0; i < count; ++i)
    {
        const float t = (level[i] - s.l0) * s.perLevel;
        gs[i] = s.g0 + s.dg * t;
        hs[i] = s.h0 + s.dh * t;
        outside |= (level[i] < s.lo) | (level[i] > s.hi);
    }

    return outside != 0;
}

// The cutoffs a voice sets sample by sample for a run of filter-envelope levels:
// fastExp2 in two loops (the series over the run, then the library's exp2 for the few
// values next to a rounding edge), then the clamp (the maximum is far above the
// minimum).
[[gnu::always_inline]] inline void exactCutoffs (const MovingCutoffPlan& plan, const float* level, int count,
                                                 float* cutoffs) noexcept
{
    float octaves[runLength];
    bool nearEdge[runLength];

    for (int i = 0; i < count; ++i)
    {
        octaves[i] = plan.envelopeOctaves * level[i] * plan.velocityFactor;
        const double value = exp2BeforeRounding (octaves[i]);
        nearEdge[i] = exp2NearRoundingEdge (value);
        cutoffs[i] = (float) value;
    }

    for (int i = 0; i < count; ++i)
        if (nearEdge[i])
            cutoffs[i] = std::exp2 (octaves[i]);

    for (int i = 0; i < count; ++i)
        cutoffs[i] = std::max (plan.minimumHz, std::min (plan.cutoffHz * cutoffs[i], plan.maximumHz));
}

[[gnu::always_inline]] inline void exactCoefficients (const MovingCutoffPlan& plan, const float* cutoffs, float* gs,
                                                      float* hs, int count) noexcept
{
    VoiceFilter::coefficientsFor (plan.inverseResonance, plan.sampleRate, cutoffs, gs, hs, count);
}

// The cutoff is a smooth, monotone function of the level alone, so between anchors
// every cutoffSegment samples (and the last) where it moves little, each sample's
// coefficients are interpolated linearly in its level between the anchors' exact
// ones: with g moving at most segmentSpread (relative) across the segment the
// interpolation is within about segmentSpread^2 / 8 = 1.3e-7 of g, under the rounding
// of the float coefficients themselves. A segment whose levels leave the anchors'
// range (a peak, a turn), whose cutoff meets the clamp part-way, or that moves faster
// (a fast attack) takes every sample exactly. Cloned for AVX2 (no FMA: the same values
// to the bit), where the anchors' series, tangents and divisions take four at a time.
LYR_VECTOR_CLONES float coefficientsOfRun (const MovingCutoffPlan& plan, const float* level, int n, float* gs,
                                           float* hs) noexcept
{
    constexpr int maxAnchors = runLength / cutoffSegment + 1;

    int at[maxAnchors];
    float anchorLevels[maxAnchors], anchorCutoffs[maxAnchors], anchorG[maxAnchors], anchorH[maxAnchors];
    int anchors = 0;

    for (int k = 0; k < n; k += cutoffSegment)
        at[anchors++] = k;
    if (at[anchors - 1] != n - 1)
        at[anchors++] = n - 1;

    for (int a = 0; a < anchors; ++a)
        anchorLevels[a] = level[at[a]];

    exactCutoffs (plan, anchorLevels, anchors, anchorCutoffs);
    exactCoefficients (plan, anchorCutoffs, anchorG, anchorH, anchors);

    bool exact[maxAnchors];

    for (int a = 0; a + 1 < anchors; ++a)
    {
        const int from = at[a], to = at[a + 1];
        const float l0 = anchorLevels[a], l1 = anchorLevels[a + 1];
        const float c0 = anchorCutoffs[a], c1 = anchorCutoffs[a + 1];
        const float g0 = anchorG[a], g1 = anchorG[a + 1];
        const float h0 = anchorH[a];

        // An unchanged cutoff is the interpolation with no slope (g0 + 0 x t is g0),
        // so both cases share one loop. Whether the segment's levels stay between its
        // anchors (always so in a decay or a release) is tested in the same loop, and a
        // segment that leaves them is redone exactly below.
        const bool inside = c0 > plan.minimumHz && c1 > plan.minimumHz && c0 < plan.maximumHz && c1 < plan.maximumHz;
        const bool steady = c0 == c1;
        const bool smooth = inside && l0 != l1 && std::abs (g1 - g0) <= segmentSpread * std::min (g0, g1);
        exact[a] = ! steady && ! smooth;

        if (exact[a])
            continue;

        Segment segment;
        segment.l0 = l0;
        segment.g0 = g0;
        segment.h0 = h0;
        segment.dg = steady ? 0.0f : g1 - g0;
        segment.dh = steady ? 0.0f : anchorH[a + 1] - h0;
        segment.perLevel = steady ? 0.0f : 1.0f / (l1 - l0);
        segment.lo = std::min (l0, l1);
        segment.hi = std::max (l0, l1);

        // Whole segments with their length known to the compiler: no remainder loops.
        exact[a] = to - from == cutoffSegment
            ? interpolateSegment (segment, level + from, gs + from, hs + from, cutoffSegment)
            : interpolateSegment (segment, level + from, gs + from, hs + from, to - from);
    }

    for (int a = 0; a + 1 < anchors; ++a)
    {
        if (! exact[a])
            continue;

        const int from = at[a], to = at[a + 1];
        float cutoffs[cutoffSegment];
        exactCutoffs (plan, level + from, to - from, cutoffs);
        exactCoefficients (plan, cutoffs, gs + from, hs + from, to - from);
    }

    gs[n - 1] = anchorG[anchors - 1];
    hs[n - 1] = anchorH[anchors - 1];
    return anchorCutoffs[anchors - 1];
}
} // namespace

float movingCutoffCoefficients (const MovingCutoffPlan& plan, const float* level, int count, float* gs,
                                float* hs) noexcept
{
    return coefficientsOfRun (plan, level, count, gs, hs);
}
} // namespace lyr
