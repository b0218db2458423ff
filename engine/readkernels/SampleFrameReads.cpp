/*
 * Reads interpolated values from a BankSample's channel buffers through readkernels::readFrame.
 * bufferFor maps an output channel to a buffer: a mono sample always gives buffer 0, and any other
 * sample gives the channel clamped into 0..1. readSampleFrame takes one of three paths. It reads
 * one buffer and copies the result when only one buffer applies, reads both buffers together,
 * sharing the tap weights, when their lengths match, and otherwise makes two separate readSample
 * calls. The overloads that take an int convert the mode through choiceOf.
 */
#include "engine/readkernels/SampleReadKernels.h"

#include "shared/SampleBank.h"

#include <algorithm>

namespace lyr
{
namespace
{
const PcmChannel& bufferFor (const BankSample& sample, int channel) noexcept
{
    // For a stereo sample, channel -1 reads buffer 0 and channel 3 reads buffer 1.
    return sample.channelData[sample.numChannels == 1 ? 0 : (size_t) std::min (std::max (channel, 0), 1)];
}
} // namespace

float readSample (const BankSample& sample, int channel, double position, int interpolationMode, int firOrder,
                  double step) noexcept
{
    const auto& buffer = bufferFor (sample, channel);
    const float* data = buffer.data();
    float out = 0.0f;
    readkernels::readFrame (&data, 1, (std::int64_t) buffer.size(), position,
                            choiceOf<SampleInterpolationMode> (interpolationMode), firOrder, step, &out);
    return out;
}

void readSampleFrame (const BankSample& sample, int channels, double position,
                      SampleInterpolationMode interpolationMode, int firOrder, double step, float* out) noexcept
{
    channels = std::clamp (channels, 1, 2);
    const auto& first = bufferFor (sample, 0);
    const auto& second = bufferFor (sample, 1);

    // Every requested output is the same buffer's value, so one read fills out[0] and the loop
    // copies it.
    if (sample.numChannels == 1 || channels == 1 || &first == &second)
    {
        const float* data = first.data();
        readkernels::readFrame (&data, 1, (std::int64_t) first.size(), position, interpolationMode, firOrder, step, out);
        for (int c = 1; c < channels; ++c)
            out[c] = out[0];
        return;
    }

    // All channels share one position; they share the tap weights when they share a length.
    if (first.size() == second.size())
    {
        // readFrame takes a single n for both buffers, which is why this path needs equal lengths.
        const float* data[2] = { first.data(), second.data() };
        readkernels::readFrame (data, 2, (std::int64_t) first.size(), position, interpolationMode, firOrder, step, out);
        return;
    }

    // With different lengths, each channel is read with its own buffer's n.
    out[0] = readSample (sample, 0, position, valueOf (interpolationMode), firOrder, step);
    out[1] = readSample (sample, 1, position, valueOf (interpolationMode), firOrder, step);
}

void readSampleFrame (const BankSample& sample, int channels, double position, int interpolationMode, int firOrder,
                      double step, float* out) noexcept
{
    readSampleFrame (sample, channels, position, choiceOf<SampleInterpolationMode> (interpolationMode), firOrder, step,
                     out);
}
} // namespace lyr
