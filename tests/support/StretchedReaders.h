#pragma once

// The readers whose kernels widen above the source rate, and their exact read, for the
// tests of the faster ways of reading there.

#include "engine/readkernels/SampleReadKernels.h"

#include <cstdint>

namespace lyr::test
{
struct StretchedReader
{
    SampleInterpolationMode mode;
    int order;
};

// The windowed sinc, and Lanczos with odd and even tap counts.
inline constexpr StretchedReader stretchedReaders[] = { { SampleInterpolationMode::windowedSinc, 0 },
                                                        { SampleInterpolationMode::linearOrLanczos, 1 },
                                                        { SampleInterpolationMode::linearOrLanczos, 8 },
                                                        { SampleInterpolationMode::linearOrLanczos, 13 },
                                                        { SampleInterpolationMode::linearOrLanczos, 32 } };

// The exact read above the source rate, one frame of one or two channels.
inline void exactRead (const float* const* channels, int count, std::int64_t n, double p, const StretchedReader& r,
                       double step, float* out)
{
    readkernels::tabledetail::readFrameGeneral (channels, count, n, p, r.mode, r.order, step, out);
}
} // namespace lyr::test
