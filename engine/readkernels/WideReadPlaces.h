#pragma once

// What the AVX2/FMA table readers share (WideTableReads.cpp at or below the source
// rate, StretchedWeightTable.cpp above it) and the other wide readers sum with. Only for GCC-compatible x86-64 builds; every
// function is of that target and inlined into the readers' loops, which check the
// processor first. Pure; any thread.

#include <cstdint>
#include <immintrin.h>

namespace lyr::readkernels::wide
{
#define LYR_WIDE_READ_INLINE __attribute__ ((target ("avx2,fma"), always_inline)) inline

// The four lanes summed as (0 + 2) + (1 + 3).
LYR_WIDE_READ_INLINE double laneSum (__m256d v) noexcept
{
    const __m128d pair = _mm_add_pd (_mm256_castpd256_pd128 (v), _mm256_extractf128_pd (v, 1));
    return _mm_cvtsd_f64 (_mm_add_sd (pair, _mm_unpackhi_pd (pair, pair)));
}

// The eight float lanes of four reads summed at once, each as ((0 + 1) + (2 + 3)) + ((4
// + 5) + (6 + 7)), one read per element: a read summed alone (its lanes passed four
// times) comes out as it does among others.
LYR_WIDE_READ_INLINE __m128 laneSums (__m256 r0, __m256 r1, __m256 r2, __m256 r3) noexcept
{
    const __m256 quads = _mm256_hadd_ps (_mm256_hadd_ps (r0, r1), _mm256_hadd_ps (r2, r3));
    return _mm_add_ps (_mm256_castps256_ps128 (quads), _mm256_extractf128_ps (quads, 1));
}

// Four reads' lanes of one or two channels, lanes[read][channel], summed into out0[0..3]
// and, for two channels, out1[0..3].
template <int channels>
LYR_WIDE_READ_INLINE void storeFourSums (const __m256 (&lanes)[4][2], float* out0, float* out1) noexcept
{
    _mm_storeu_ps (out0, laneSums (lanes[0][0], lanes[1][0], lanes[2][0], lanes[3][0]));
    if (channels == 2)
        _mm_storeu_ps (out1, laneSums (lanes[0][1], lanes[1][1], lanes[2][1], lanes[3][1]));
}

// One read's lanes, lanes[channel], summed into out[channel] as storeFourSums sums each
// read, so a read alone equals the same read among four.
template <int channels>
LYR_WIDE_READ_INLINE void storeOneSum (const __m256 (&lanes)[2], float* out) noexcept
{
    out[0] = _mm_cvtss_f32 (laneSums (lanes[0], lanes[0], lanes[0], lanes[0]));
    if (channels == 2)
        out[1] = _mm_cvtss_f32 (laneSums (lanes[1], lanes[1], lanes[1], lanes[1]));
}

// A run's limits for reads located four at a time: positions in 0 .. below limit, and
// taps from `before` frames ahead of a position's frame through `span` frames, all
// inside a buffer of n frames. Whole frames go through 32 bits, so a buffer of 2^31
// frames or more takes none (usable false).
struct FourReadBounds
{
    __m256d limit, lowestWhole, highestWhole, intervals, lastInterval;
    std::int32_t before;
    bool usable;
};

LYR_WIDE_READ_INLINE FourReadBounds fourReadBounds (double limit, int before, std::int64_t span, std::int64_t n,
                                                    int intervals) noexcept
{
    return { _mm256_set1_pd (limit),
             _mm256_set1_pd ((double) before),
             _mm256_set1_pd ((double) (n - span + before)),
             _mm256_set1_pd ((double) intervals),
             _mm256_set1_pd ((double) (intervals - 1)),
             before,
             n < ((std::int64_t) 1 << 31) };
}

// Four reads' places: the interval of the frame's equal intervals holding each
// position's fraction, where in it (a, 0..1) and the first frame its taps read.
struct FourReadPlaces
{
    alignas (32) double a[4];
    alignas (16) std::int32_t interval[4];
    alignas (16) std::int32_t first[4];
};

// Locates the reads at pos and the three after it, each position the last plus its
// step (steps[k], or step), as a single read would one at a time: the same floor
// (truncation, a position being at least 0), fraction and interval, so the values are
// the same to the bit. Returns false, filling nothing, unless all four lie inside the
// bounds; else leaves the position after the four in next.
template <bool stepped>
LYR_WIDE_READ_INLINE bool placeFourReads (const FourReadBounds& b, double pos, double step, const double* steps,
                                          double& next, FourReadPlaces& places) noexcept
{
    if (! b.usable)
        return false;

    constexpr int rounding = _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC;
    const double q1 = pos + (stepped ? steps[0] : step);
    const double q2 = q1 + (stepped ? steps[1] : step);
    const double q3 = q2 + (stepped ? steps[2] : step);
    const __m256d q = _mm256_setr_pd (pos, q1, q2, q3);
    const __m256d whole = _mm256_round_pd (q, rounding);
    const __m256d inside = _mm256_and_pd (
        _mm256_and_pd (_mm256_cmp_pd (q, _mm256_setzero_pd(), _CMP_GE_OQ), _mm256_cmp_pd (q, b.limit, _CMP_LT_OQ)),
        _mm256_and_pd (_mm256_cmp_pd (whole, b.lowestWhole, _CMP_GE_OQ), _mm256_cmp_pd (whole, b.highestWhole, _CMP_LE_OQ)));

    if (_mm256_movemask_pd (inside) != 0xf)
        return false;

    const __m256d scaled = _mm256_mul_pd (_mm256_sub_pd (q, whole), b.intervals);
    const __m256d interval = _mm256_min_pd (_mm256_round_pd (scaled, rounding), b.lastInterval);
    _mm256_store_pd (places.a, _mm256_sub_pd (scaled, interval));
    _mm_store_si128 (reinterpret_cast<__m128i*> (places.interval), _mm256_cvttpd_epi32 (interval));
    _mm_store_si128 (reinterpret_cast<__m128i*> (places.first),
                     _mm_sub_epi32 (_mm256_cvttpd_epi32 (whole), _mm_set1_epi32 (b.before)));
    next = q3 + (stepped ? steps[3] : step);
    return true;
}
} // namespace lyr::readkernels::wide
