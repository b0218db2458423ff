#include "engine/readkernels/CubicTapDot.h"
#include "engine/readkernels/Lanes.h"
#include "engine/readkernels/PolyphaseWeightTables.h"
#include "engine/readkernels/TableReads.h"

#include <algorithm>

// The table readers in portable C++, in double precision, for processors without AVX2
// and FMA.

namespace lyr::readkernels
{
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

} // namespace

const tabledetail::TableReaders tabledetail::portableTableReaders {
    { { tableReadPortable<false, 1>, tableReadPortable<false, 2> }, { tableReadPortable<true, 1>, tableReadPortable<true, 2> } },
    { { tableRunReadPortable<false, 1>, tableRunReadPortable<false, 2> },
      { tableRunReadPortable<true, 1>, tableRunReadPortable<true, 2> } }
};
} // namespace lyr::readkernels
