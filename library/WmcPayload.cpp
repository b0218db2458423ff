#include "library/WmcPayload.h"

#include "library/Crc32.h"
#include "library/Crc32Combine.h"
#include "library/HugePageAdvice.h"
#include "library/WmcKeystream.h"

#include <cstring>
#include <memory>

namespace lyr
{
namespace
{
constexpr int64_t framesPerPoll = 4096;

// Working memory of one poll interval, allocated once per payload: the deciphered
// bytes at the widest layout (stereo, 32-bit; a multiple of 8, so every interval but
// a sample's last starts on a keystream word) and one channel's running sums.
struct Scratch
{
    uint8_t plain[framesPerPoll * 2 * 4];
    uint32_t sums[framesPerPoll];
};

bool isCancelled (const std::atomic<uint8_t>* flag) noexcept
{
    return flag != nullptr && flag->load (std::memory_order_relaxed) != 0;
}

// A stored value as a float: the running sum a (kept modulo 2^32; 2^Bits divides
// 2^32, so reducing when read is the same as reducing every step) taken modulo
// 2^Bits, read as a signed value and scaled by 2^-(Bits - 1). Converting to float
// rounds once and the power-of-two scale is exact, which is the same single rounding
// as computing s / 2^(Bits - 1) in double precision first.
template <int Bits>
inline float toSample (uint32_t sum) noexcept
{
    int32_t value;

    if constexpr (Bits == 32)
    {
        std::memcpy (&value, &sum, sizeof (value));
    }
    else
    {
        constexpr uint32_t mask = (1u << Bits) - 1u;
        constexpr uint32_t half = 1u << (Bits - 1);
        // Flipping the sign bit and subtracting half yields the two's-complement value.
        value = static_cast<int32_t> ((sum & mask) ^ half) - static_cast<int32_t> (half);
    }

    return static_cast<float> (value) * (1.0f / static_cast<float> (uint64_t { 1 } << (Bits - 1)));
}

template <int Bits>
inline uint32_t readDelta (const uint8_t* p) noexcept
{
    if constexpr (Bits == 8)
        return p[0];
    else if constexpr (Bits == 16)
        return static_cast<uint32_t> (p[0] | (p[1] << 8));
    else if constexpr (Bits == 24)
        return static_cast<uint32_t> (p[0] | (p[1] << 8) | (p[2] << 16));
    else
        return wmc::readU32 (p);
}

// Decodes `frames` interleaved frames, channel by channel, in two passes: the running
// sums (one add per value on the loop-carried chain), then reduction, sign and scale,
// which carry nothing from value to value and so vectorise. `sums` holds one
// interval's values.
template <int Bits, int Channels>
void decodeFrames (const uint8_t* bytes, int64_t frames, float* const* out, uint32_t* accumulators,
                   uint32_t* sums) noexcept
{
    constexpr int width = Bits / 8;
    constexpr int stride = width * Channels;

    for (int c = 0; c < Channels; ++c)
    {
        auto sum = accumulators[c];
        const auto* p = bytes + (std::ptrdiff_t) c * width;

        for (int64_t f = 0; f < frames; ++f, p += stride)
        {
            sum += readDelta<Bits> (p);
            sums[f] = sum;
        }

        accumulators[c] = sum;
        auto* target = out[c];

        for (int64_t f = 0; f < frames; ++f)
            target[f] = toSample<Bits> (sums[f]);
    }
}

// Decodes one sample's bytes into its channel arrays, in intervals of 4096 frames with
// a cancel poll before each. Returns the sample's plain CRC through `crc`.
template <int Bits, int Channels>
juce::Result decodeSample (const uint8_t* stored, const WmcCatalogSample& entry, bool enciphered,
                           uint64_t sampleKey, Scratch& scratch, const std::atomic<uint8_t>* cancelFlag,
                           BankSample& sample, uint32_t& crc)
{
    constexpr uint64_t frameBytes = static_cast<uint64_t> (Bits / 8) * Channels;
    uint32_t accumulators[2] = { 0, 0 };
    uint32_t state = crc32InitialState;
    uint64_t consumed = 0;

    for (int64_t frame = 0; frame < entry.frameCount; frame += framesPerPoll)
    {
        if (isCancelled (cancelFlag))
            return juce::Result::fail ("Cancelled while decoding WMC/EWMC payload");

        const auto frames = juce::jmin (framesPerPoll, entry.frameCount - frame);
        const auto length = static_cast<uint64_t> (frames) * frameBytes;

        // The catalog reader has matched payloadBytes to the frames; this only guards
        // the arithmetic against a caller that skipped it.
        if (length > entry.payloadBytes - consumed)
            return juce::Result::fail ("Sample payload ended inside a DPCM value");

        const uint8_t* plain = stored + consumed;

        if (enciphered)
        {
            applyKeystream (scratch.plain, plain, static_cast<size_t> (length), sampleKey, consumed);
            plain = scratch.plain;
        }

        state = updateCrc32 (state, plain, length);

        // The arrays grow interval by interval inside the capacity reserved for them: fresh
        // memory is first touched a cache-sized step at a time, between two cancel polls,
        // and the zeroing of each step is overwritten while it is still in the cache.
        float* targets[2] = { nullptr, nullptr };

        for (int c = 0; c < Channels; ++c)
        {
            auto& data = sample.channelData[(size_t) c];
            data.resize (static_cast<size_t> (frame + frames));
            targets[c] = data.data() + frame;
        }

        decodeFrames<Bits, Channels> (plain, frames, targets, accumulators, scratch.sums);
        consumed += length;
    }

    crc = finishCrc32 (state);

    if (consumed != entry.payloadBytes || crc != entry.plainCrc32)
        return juce::Result::fail ("Sample payload CRC32 mismatch (wrong seed or corrupt data)");

    return juce::Result::ok();
}

using SampleDecoder = juce::Result (*) (const uint8_t*, const WmcCatalogSample&, bool, uint64_t, Scratch&,
                                        const std::atomic<uint8_t>*, BankSample&, uint32_t&);

SampleDecoder decoderFor (int bits, int channels) noexcept
{
    const bool stereo = channels == 2;

    switch (bits)
    {
        case 8: return stereo ? decodeSample<8, 2> : decodeSample<8, 1>;
        case 16: return stereo ? decodeSample<16, 2> : decodeSample<16, 1>;
        case 24: return stereo ? decodeSample<24, 2> : decodeSample<24, 1>;
        case 32: return stereo ? decodeSample<32, 2> : decodeSample<32, 1>;
        default: return nullptr;
    }
}
} // namespace

juce::Result decodeWmcPayload (const uint8_t* payload, const WmcHeaderInfo& header,
                               const std::vector<WmcCatalogSample>& entries, uint64_t key,
                               const std::atomic<uint8_t>* cancelFlag, SampleBank& bank)
{
    const auto scratch = std::make_unique<Scratch>();

    bank.samples.reserve (bank.samples.size() + entries.size());
    uint32_t payloadCrc = 0;
    uint64_t sampleNumber = 0, runningEnd = 0;

    for (const auto& entry : entries)
    {
        ++sampleNumber;

        if (isCancelled (cancelFlag))
            return juce::Result::fail ("Cancelled while decoding WMC/EWMC payload");

        const auto& from = entry.attributes;
        const auto decode = decoderFor (from.storageBitDepth, from.numChannels);

        if (decode == nullptr || entry.frameCount < 0 || entry.payloadOffset > header.payloadSize
            || entry.payloadBytes > header.payloadSize - entry.payloadOffset)
            return juce::Result::fail ("Sample payload ended inside a DPCM value");

        // The whole payload's CRC is assembled from the samples' (below), which holds only
        // while they lie back to back from offset 0 up to the payload's end.
        if (entry.payloadOffset != runningEnd)
            return juce::Result::fail ("Sample records do not cover the payload exactly");

        runningEnd += entry.payloadBytes;

        BankSample sample;
        sample.id = from.id;
        sample.sourceSampleRate = from.sourceSampleRate;
        sample.rootMidiNote = from.rootMidiNote;
        sample.storageBitDepth = from.storageBitDepth;
        sample.numChannels = from.numChannels;
        sample.loopEnabled = from.loopEnabled;
        sample.loopStartFrame = from.loopStartFrame;
        sample.loopEndFrame = from.loopEndFrame;
        sample.loopCrossfadeFrames = from.loopCrossfadeFrames;
        sample.rateSegments = from.rateSegments;

        // Reserved, not filled: the decoder sizes them as it goes (all frameCount values
        // on success), so a cancel never waits for a whole sample's worth of zeroing.
        for (int c = 0; c < from.numChannels; ++c)
        {
            auto& data = sample.channelData[(size_t) c];
            data.reserve (static_cast<size_t> (entry.frameCount));
            adviseHugePages (data.data(), data.capacity() * sizeof (float));
        }

        const auto sampleKey = header.isEnciphered ? deriveSampleKey (key, header.nonce, sampleNumber) : 0;
        uint32_t sampleCrc = 0;
        auto result = decode (payload + entry.payloadOffset, entry, header.isEnciphered, sampleKey,
                              *scratch, cancelFlag, sample, sampleCrc);

        if (result.failed())
            return result;

        // Saves a second pass over the bytes.
        payloadCrc = combineCrc32 (payloadCrc, sampleCrc, entry.payloadBytes);
        bank.samples.push_back (std::move (sample));
    }

    if (runningEnd != header.payloadSize)
        return juce::Result::fail ("Sample records do not cover the payload exactly");

    if (payloadCrc != header.plainPayloadCrc32)
        return juce::Result::fail ("Combined plain payload CRC32 mismatch");

    return juce::Result::ok();
}
} // namespace lyr
