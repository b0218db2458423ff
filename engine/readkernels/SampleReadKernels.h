#pragma once

#include "engine/readkernels/GeneralRead.h"
#include "engine/readkernels/PlainReads.h"
#include "engine/readkernels/StretchedReads.h"
#include "engine/readkernels/TableReads.h"
#include "engine/readkernels/TapCounts.h"
#include "engine/readkernels/TapWeights.h"
#include "shared/ToneChoices.h"

#include <atomic>
#include <cmath>
#include <cstdint>

namespace lyr
{
struct BankSample;

namespace readkernels
{
// Whether this processor runs the AVX2/FMA kernels.
bool wideTableReadsAvailable() noexcept;

// One read of `count` buffers of n frames each at one position, sharing the tap
// weights between them; out[c] for channels[c]. Inline so a caller's loop goes
// straight to the table reader for the common windowed reads.
inline void readFrame (const float* const* channels, int count, std::int64_t n, double position,
                       SampleInterpolationMode mode, int firOrder, double step, float* out) noexcept
{
    if ((count == 1 || count == 2) && n > 0 && ! (step > 1.0) && usesTapWeights (mode, firOrder))
    {
        if (const auto* readers = tabledetail::tableReaders.load (std::memory_order_acquire))
        {
            readers->read[mode == SampleInterpolationMode::windowedSinc ? 1 : 0][count - 1](
                channels, n, clampPosition (position, n), firOrder, out);
            return;
        }
    }

    tabledetail::readFrameGeneral (channels, count, n, position, mode, firOrder, step, out);
}
} // namespace readkernels

// One interpolated value of one channel of a sample. A mono sample answers every
// channel from its only buffer; a stereo one maps channel 1 and above to its second.
// `step` is the read increment per output sample, which band-limits the windowed
// readers when it is above 1. Audio thread; no allocation.
float readSample (const BankSample& sample, int channel, double position, int interpolationMode,
                  int firOrder, double step) noexcept;

// The same read for the first `channels` output channels (1 or 2) at once, sharing
// the tap weights between them. out[c] receives what readSample would return for c.
void readSampleFrame (const BankSample& sample, int channels, double position,
                      SampleInterpolationMode interpolationMode, int firOrder, double step, float* out) noexcept;

// The same for a mode as the tone stores it.
void readSampleFrame (const BankSample& sample, int channels, double position, int interpolationMode, int firOrder,
                      double step, float* out) noexcept;
} // namespace lyr
