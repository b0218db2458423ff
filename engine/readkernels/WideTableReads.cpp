#include "engine/readkernels/Lanes.h"
#include "engine/readkernels/PolyphaseWeightTables.h"
#include "engine/readkernels/TableReads.h"

#if LYR_WIDE_TABLE_READS
#include "engine/readkernels/WideReadPlaces.h"

#include <algorithm>

namespace lyr::readkernels
{
namespace
{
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

} // namespace

const tabledetail::TableReaders tabledetail::wideTableReaders {
    { { lanczosReadWide<1>, lanczosReadWide<2> }, { sincReadWide<1>, sincReadWide<2> } },
    { { lanczosRunReadWide<1>, lanczosRunReadWide<2> }, { sincRunReadWide<1>, sincRunReadWide<2> } }
};
} // namespace lyr::readkernels
#endif
