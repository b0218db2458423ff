#include "engine/readkernels/GeneralRead.h"

#include "engine/readkernels/KernelTables.h"
#include "engine/readkernels/PlainReads.h"
#include "engine/readkernels/StretchedReads.h"
#include "engine/readkernels/StretchedRunLoop.h"
#include "engine/readkernels/TapWeights.h"

#include <cmath>

#if LYR_WIDE_TABLE_READS
#include "engine/readkernels/WideReadPlaces.h"
#endif

// The reads one at a time, whatever the step, and the plain run of them above the
// source rate. One file, so that the calls between them stay inside one unit, where the
// compiler sees which registers each callee uses.

namespace lyr::readkernels
{
#if LYR_WIDE_TABLE_READS
namespace
{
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
#endif

namespace tabledetail
{
#if LYR_WIDE_TABLE_READS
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
} // namespace
#endif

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
} // namespace lyr::readkernels
