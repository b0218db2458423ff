#include "library/WmcPayloadEncoder.h"

#include "library/Crc32.h"
#include "library/Crc32Combine.h"

#include <algorithm>
#include <cfenv>
#include <limits>

namespace lyr
{
namespace
{
// Frames encoded between two CRC updates: the bytes are still in cache when hashed.
constexpr size_t framesPerPiece = 4096;

// The signed stored integer of one value. x x 2^(bits - 1) is exact in double
// precision, so rounding it through its truncation is exact too, in any rounding mode.
template <int Bits>
inline int64_t quantise (float value) noexcept
{
    constexpr double half = static_cast<double> (int64_t { 1 } << (Bits - 1));
    constexpr int64_t lowest = -(int64_t { 1 } << (Bits - 1));
    constexpr int64_t highest = (int64_t { 1 } << (Bits - 1)) - 1;

    double x = static_cast<double> (value);
    x = x >= -1.0 ? x : -1.0; // a NaN (never admitted by the check) lands on -1
    x = x <= 1.0 ? x : 1.0;

    // Without branches: PCM puts the fraction anywhere, so a branch would mispredict
    // about every other value.
    const double scaled = x * half;
    const auto truncated = static_cast<int64_t> (scaled);
    const double fraction = scaled - static_cast<double> (truncated);
    const int64_t odd = truncated & 1;
    const int64_t up = static_cast<int64_t> (fraction > 0.5) | (static_cast<int64_t> (fraction == 0.5) & odd);
    const int64_t down = static_cast<int64_t> (fraction < -0.5) | (static_cast<int64_t> (fraction == -0.5) & odd);
    return std::clamp (truncated + up - down, lowest, highest);
}

template <int Bits>
void quantiseExactly (const float* input, size_t count, int32_t* output) noexcept
{
    for (size_t i = 0; i < count; ++i)
        output[i] = static_cast<int32_t> (quantise<Bits> (input[i]));
}

// The same values when the floating-point unit rounds to nearest, ties to even (the
// default, which nothing in the system changes): adding and taking away 1.5 x 2^52
// leaves the scaled value rounded in that mode. Branch-free and without 64-bit
// conversions, so the compiler vectorises it.
template <int Bits>
void quantiseInNearestMode (const float* input, size_t count, int32_t* output) noexcept
{
    constexpr double half = static_cast<double> (int64_t { 1 } << (Bits - 1));
    constexpr double highest = half - 1.0;
    constexpr double shifter = 6755399441055744.0;

    for (size_t i = 0; i < count; ++i)
    {
        double x = static_cast<double> (input[i]);
        x = x >= -1.0 ? x : -1.0;
        x = x <= 1.0 ? x : 1.0;
        double rounded = (x * half + shifter) - shifter;
        rounded = rounded <= highest ? rounded : highest;
        output[i] = static_cast<int32_t> (rounded);
    }
}

// Stored values of one piece: per channel, the difference to the previous value
// modulo 2^bits, frames interleaved, least significant byte first.
template <int Bits, int Channels>
void writeDeltas (const int32_t* const* values, size_t frames, uint8_t* out, uint32_t* previous) noexcept
{
    constexpr int width = Bits / 8;
    constexpr uint32_t mask = Bits == 32 ? 0xffffffffu : (uint32_t { 1 } << Bits) - 1u;

    for (size_t f = 0; f < frames; ++f)
    {
        for (int c = 0; c < Channels; ++c)
        {
            const auto u = static_cast<uint32_t> (values[c][f]) & mask;
            const auto delta = (u - previous[c]) & mask;
            previous[c] = u;

            for (int b = 0; b < width; ++b)
                *out++ = static_cast<uint8_t> (delta >> (8 * b));
        }
    }
}

// Encodes one sample piece by piece, hashing each piece right after it is written.
template <int Bits, int Channels>
uint32_t encodeSample (const BankSample& sample, uint8_t* out, bool nearestMode)
{
    constexpr size_t frameBytes = static_cast<size_t> (Bits / 8) * Channels;
    const auto frames = sample.channelData[0].size();
    int32_t quantised[(size_t) Channels][framesPerPiece];
    const int32_t* const pieceValues[2] = { quantised[0], quantised[Channels - 1] };
    uint32_t previous[2] = { 0, 0 };
    uint32_t state = crc32InitialState;

    for (size_t frame = 0; frame < frames; frame += framesPerPiece)
    {
        const auto count = std::min (framesPerPiece, frames - frame);

        for (int c = 0; c < Channels; ++c)
        {
            const auto* input = sample.channelData[(size_t) c].data() + frame;

            if (nearestMode)
                quantiseInNearestMode<Bits> (input, count, quantised[c]);
            else
                quantiseExactly<Bits> (input, count, quantised[c]);
        }

        auto* piece = out + frame * frameBytes;
        writeDeltas<Bits, Channels> (pieceValues, count, piece, previous);
        state = updateCrc32 (state, piece, count * frameBytes);
    }

    return finishCrc32 (state);
}

template <int Channels>
uint32_t encodeSampleOfDepth (const BankSample& sample, uint8_t* out, bool nearestMode)
{
    switch (sample.storageBitDepth)
    {
        case 8: return encodeSample<8, Channels> (sample, out, nearestMode);
        case 16: return encodeSample<16, Channels> (sample, out, nearestMode);
        case 24: return encodeSample<24, Channels> (sample, out, nearestMode);
        default: return encodeSample<32, Channels> (sample, out, nearestMode);
    }
}
} // namespace

juce::Result planPayloadLayout (const std::vector<WmcSampleShape>& shapes, std::vector<WmcPayloadEntry>& entries,
                                uint64_t& totalBytes)
{
    std::vector<WmcPayloadEntry> planned;
    planned.reserve (shapes.size());
    uint64_t total = 0;

    for (const auto& shape : shapes)
    {
        uint64_t values = 0, bytes = 0;

        if (__builtin_mul_overflow (shape.channels, shape.frames, &values)
            || __builtin_mul_overflow (values, shape.bitDepth / 8, &bytes))
            return juce::Result::fail ("Sample payload size overflows uint64");

        planned.push_back ({ total, bytes, 0 });

        if (__builtin_add_overflow (total, bytes, &total))
            return juce::Result::fail ("Combined payload size overflows uint64");
    }

    // The catalog carries offsets and sizes as signed 64-bit JSON integers.
    if (total > static_cast<uint64_t> (std::numeric_limits<int64_t>::max()))
        return juce::Result::fail ("Combined payload exceeds the v1 JSON integer range");

    entries = std::move (planned);
    totalBytes = total;
    return juce::Result::ok();
}

juce::Result planPayloadLayout (const SampleBank& bank, std::vector<WmcPayloadEntry>& entries, uint64_t& totalBytes)
{
    std::vector<WmcSampleShape> shapes;
    shapes.reserve (bank.samples.size());

    for (const auto& sample : bank.samples)
        shapes.push_back ({ static_cast<uint64_t> (sample.channelData[0].size()),
                            static_cast<uint64_t> (sample.numChannels),
                            static_cast<uint64_t> (sample.storageBitDepth) });

    return planPayloadLayout (shapes, entries, totalBytes);
}

juce::Result encodeWmcPayload (const SampleBank& bank, std::vector<WmcPayloadEntry>& entries, uint8_t* payload,
                               uint32_t& payloadCrc32)
{
    jassert (entries.size() == bank.samples.size());
    const bool nearestMode = std::fegetround() == FE_TONEAREST;
    uint32_t whole = 0;

    for (size_t i = 0; i < bank.samples.size(); ++i)
    {
        const auto& sample = bank.samples[i];
        auto& entry = entries[i];
        auto* out = payload + entry.payloadOffset;

        entry.plainCrc32 = sample.numChannels == 2 ? encodeSampleOfDepth<2> (sample, out, nearestMode)
                                                   : encodeSampleOfDepth<1> (sample, out, nearestMode);
        whole = i == 0 ? entry.plainCrc32 : combineCrc32 (whole, entry.plainCrc32, entry.payloadBytes);
    }

    payloadCrc32 = whole;
    return juce::Result::ok();
}

int64_t quantiseWmcValue (float value, int bitDepth) noexcept
{
    switch (bitDepth)
    {
        case 8: return quantise<8> (value);
        case 16: return quantise<16> (value);
        case 24: return quantise<24> (value);
        default: return quantise<32> (value);
    }
}
} // namespace lyr
