#include "engine/readkernels/StretchedReads.h"

#include "engine/readkernels/KernelTables.h"
#include "engine/readkernels/PlainReads.h"
#include "engine/readkernels/StretchedRunLoop.h"

#if LYR_WIDE_TABLE_READS
#include "engine/readkernels/WideReadPlaces.h"
#endif

namespace lyr::readkernels
{
#if LYR_WIDE_TABLE_READS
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
#endif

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
} // namespace lyr::readkernels
