#pragma once

#include "shared/ToneChoices.h"

#include <cstdint>

namespace lyr::readkernels::tabledetail
{
// Every read the table reader does not take: any mode, count and step, positions
// clamped into the buffer, the windowed weights computed for the position (through
// the one-pass wide read above the source rate where it can). Audio thread.
void readFrameGeneral (const float* const* channels, int count, std::int64_t n, double position,
                       SampleInterpolationMode mode, int firOrder, double step, float* out) noexcept;

#if defined(__GNUC__) && defined(__x86_64__)
// The one-pass AVX2/FMA read above the source rate, for callers that know the processor
// has both (wideTableReadsAvailable); returns false, writing nothing, for the reads it
// leaves to readFrameGeneral (near a frame or the buffer's ends, weights cancelling).
__attribute__ ((target ("avx2,fma"))) bool stretchedReadWide (const float* const* channels, int count, std::int64_t n,
                                                              double p, SampleInterpolationMode mode, int firOrder,
                                                              double step, float* out) noexcept;
#endif
} // namespace lyr::readkernels::tabledetail
