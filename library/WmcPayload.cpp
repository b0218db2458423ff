#include "library/WmcPayload.h"

#include "library/Crc32.h"
#include "library/Crc32Combine.h"
#include "library/HugePageAdvice.h"
#include "library/PcmBounds.h"
#include "library/WmcKeystream.h"

#include <cstring>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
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

// The running sums of 16-bit mono deltas, eight at a time: only the low 16 bits of a
// sum reach the sample (toSample reduces modulo 2^16), so the sums are taken in 16-bit
// lanes as a log-step prefix sum and widened when stored. Returns how many values it
// did (a multiple of eight); `sum` carries on from the last of them.
inline int64_t runningSums16 (const uint8_t* deltas, int64_t count, uint32_t* sums, uint32_t& sum) noexcept
{
#if defined(__SSE2__)
    const auto zero = _mm_setzero_si128();
    auto carry = _mm_set1_epi16 (static_cast<short> (sum & 0xffffu));
    int64_t done = 0;

    for (; done + 8 <= count; done += 8)
    {
        auto v = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (deltas + 2 * done));
        v = _mm_add_epi16 (v, _mm_slli_si128 (v, 2));
        v = _mm_add_epi16 (v, _mm_slli_si128 (v, 4));
        v = _mm_add_epi16 (v, _mm_slli_si128 (v, 8));
        v = _mm_add_epi16 (v, carry);
        const auto last = _mm_shufflehi_epi16 (v, 0xff);
        carry = _mm_unpackhi_epi64 (last, last);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (sums + done), _mm_unpacklo_epi16 (v, zero));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (sums + done + 4), _mm_unpackhi_epi16 (v, zero));
    }

    if (done > 0)
        sum = sums[done - 1];

    return done;
#else
    juce::ignoreUnused (deltas, count, sums, sum);
    return 0;
#endif
}

#if defined(__SSE2__)
// Running sums of four deltas held in 32-bit lanes, on from `carry` (every lane holds the
// sum so far): the log-step prefix sum in the lanes' own width, which wraps modulo 2^32
// as the scalar sums do. Stores the four sums and returns the new carry.
inline __m128i storeRunningSums4 (__m128i deltas, __m128i carry, uint32_t* sums) noexcept
{
    deltas = _mm_add_epi32 (deltas, _mm_slli_si128 (deltas, 4));
    deltas = _mm_add_epi32 (deltas, _mm_slli_si128 (deltas, 8));
    deltas = _mm_add_epi32 (deltas, carry);
    _mm_storeu_si128 (reinterpret_cast<__m128i*> (sums), deltas);
    return _mm_shuffle_epi32 (deltas, 0xff);
}
#endif

// The running sums of 24-bit mono deltas, four at a time: each lane takes its three
// bytes from one 16-byte load, so a step reads four bytes beyond its last delta and
// stops while that much is left. Returns how many values it did; `sum` carries on.
inline int64_t runningSums24Mono (const uint8_t* deltas, int64_t count, uint32_t* sums, uint32_t& sum) noexcept
{
#if defined(__SSE2__)
    const auto low24 = _mm_set1_epi32 (0x00ffffff);
    auto carry = _mm_set1_epi32 (static_cast<int> (sum));
    int64_t done = 0;

    for (; done + 6 <= count; done += 4)
    {
        const auto v = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (deltas + 3 * done));
        const auto firstTwo = _mm_unpacklo_epi32 (v, _mm_srli_si128 (v, 3));
        const auto lastTwo = _mm_unpacklo_epi32 (_mm_srli_si128 (v, 6), _mm_srli_si128 (v, 9));
        carry = storeRunningSums4 (_mm_and_si128 (_mm_unpacklo_epi64 (firstTwo, lastTwo), low24), carry, sums + done);
    }

    if (done > 0)
        sum = sums[done - 1];

    return done;
#else
    juce::ignoreUnused (deltas, count, sums, sum);
    return 0;
#endif
}

// The running sums of one channel of 16-bit stereo frames, four frames (one 16-byte
// load) at a time. Returns how many values it did; `sum` carries on.
inline int64_t runningSums16Stereo (const uint8_t* frames, int channel, int64_t count, uint32_t* sums,
                                    uint32_t& sum) noexcept
{
#if defined(__SSE2__)
    const auto low16 = _mm_set1_epi32 (0xffff);
    auto carry = _mm_set1_epi32 (static_cast<int> (sum));
    int64_t done = 0;

    for (; done + 4 <= count; done += 4)
    {
        const auto v = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (frames + 4 * done));
        const auto deltas = channel == 0 ? _mm_and_si128 (v, low16) : _mm_srli_epi32 (v, 16);
        carry = storeRunningSums4 (deltas, carry, sums + done);
    }

    if (done > 0)
        sum = sums[done - 1];

    return done;
#else
    juce::ignoreUnused (frames, channel, count, sums, sum);
    return 0;
#endif
}

// The running sums of 8-bit mono deltas, four (one 32-bit load) at a time. Returns how
// many values it did; `sum` carries on.
inline int64_t runningSums8Mono (const uint8_t* deltas, int64_t count, uint32_t* sums, uint32_t& sum) noexcept
{
#if defined(__SSE2__)
    const auto zero = _mm_setzero_si128();
    auto carry = _mm_set1_epi32 (static_cast<int> (sum));
    int64_t done = 0;

    for (; done + 4 <= count; done += 4)
    {
        int32_t four;
        std::memcpy (&four, deltas + done, sizeof (four));
        const auto bytes = _mm_cvtsi32_si128 (four);
        const auto deltasWide = _mm_unpacklo_epi16 (_mm_unpacklo_epi8 (bytes, zero), zero);
        carry = storeRunningSums4 (deltasWide, carry, sums + done);
    }

    if (done > 0)
        sum = sums[done - 1];

    return done;
#else
    juce::ignoreUnused (deltas, count, sums, sum);
    return 0;
#endif
}

// One interval's running sums as a random-access range that converts on reading.
// std::vector::insert from it constructs every float once, in place: the arrays grow
// without first being zero-filled, which a resize would do.
template <int Bits>
class SampleReader
{
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = float;
    using difference_type = std::ptrdiff_t;
    using pointer = const float*;
    using reference = float;

    explicit SampleReader (const uint32_t* at) noexcept : sum (at) {}

    float operator*() const noexcept { return toSample<Bits> (*sum); }
    float operator[] (difference_type n) const noexcept { return toSample<Bits> (sum[n]); }

    SampleReader& operator++() noexcept
    {
        ++sum;
        return *this;
    }
    SampleReader operator++ (int) noexcept
    {
        auto before = *this;
        ++sum;
        return before;
    }
    SampleReader& operator--() noexcept
    {
        --sum;
        return *this;
    }
    SampleReader operator-- (int) noexcept
    {
        auto before = *this;
        --sum;
        return before;
    }
    SampleReader& operator+= (difference_type n) noexcept
    {
        sum += n;
        return *this;
    }
    SampleReader& operator-= (difference_type n) noexcept
    {
        sum -= n;
        return *this;
    }
    SampleReader operator+ (difference_type n) const noexcept { return SampleReader (sum + n); }
    SampleReader operator- (difference_type n) const noexcept { return SampleReader (sum - n); }
    friend SampleReader operator+ (difference_type n, SampleReader r) noexcept { return r + n; }
    difference_type operator- (SampleReader other) const noexcept { return sum - other.sum; }

    bool operator== (SampleReader other) const noexcept { return sum == other.sum; }
    bool operator!= (SampleReader other) const noexcept { return sum != other.sum; }
    bool operator<(SampleReader other) const noexcept { return sum < other.sum; }
    bool operator> (SampleReader other) const noexcept { return sum > other.sum; }
    bool operator<= (SampleReader other) const noexcept { return sum <= other.sum; }
    bool operator>= (SampleReader other) const noexcept { return sum >= other.sum; }

private:
    const uint32_t* sum;
};

// Decodes `frames` interleaved frames, channel by channel, appending them to the
// channel arrays (whose capacity is reserved) in two steps: the running sums (four or
// eight lanes at a time where the layout allows, else one add per value on the
// loop-carried chain), then reduction, sign and scale, which carry
// nothing from value to value and so vectorise. The new values are checked against
// the bank's PCM bound while they are still in cache; `bounded` is cleared when one
// fails. `sums` holds one interval's values.
template <int Bits, int Channels>
void decodeFrames (const uint8_t* bytes, int64_t frames, BankSample& sample, uint32_t* accumulators,
                   uint32_t* sums, bool& bounded)
{
    constexpr int width = Bits / 8;
    constexpr int stride = width * Channels;

    for (int c = 0; c < Channels; ++c)
    {
        auto sum = accumulators[c];
        const auto* p = bytes + (std::ptrdiff_t) c * width;
        int64_t f = 0;

        if constexpr (Bits == 16 && Channels == 1)
            f = runningSums16 (p, frames, sums, sum);
        else if constexpr (Bits == 16 && Channels == 2)
            f = runningSums16Stereo (bytes, c, frames, sums, sum);
        else if constexpr (Bits == 24 && Channels == 1)
            f = runningSums24Mono (p, frames, sums, sum);
        else if constexpr (Bits == 8 && Channels == 1)
            f = runningSums8Mono (p, frames, sums, sum);

        for (p += f * stride; f < frames; ++f, p += stride)
        {
            sum += readDelta<Bits> (p);
            sums[f] = sum;
        }

        accumulators[c] = sum;
        auto& data = sample.channelData[(size_t) c].writable();
        const auto start = data.size();
        data.insert (data.end(), SampleReader<Bits> (sums), SampleReader<Bits> (sums + frames));
        bounded = bounded && isPcmBounded (data.data() + start, static_cast<size_t> (frames));
    }
}

// Decodes one sample's bytes into its channel arrays, in intervals of 4096 frames with
// a cancel poll before each, doing all the work on an interval while it is in cache:
// for EWMC the stored bytes' CRC (carried in `storedState` from sample to sample) and
// the deciphering, then the plain bytes' CRC, the decode and the bound check. Returns
// the sample's plain CRC through `crc`.
template <int Bits, int Channels>
juce::Result decodeSample (const uint8_t* stored, const WmcCatalogSample& entry, bool enciphered,
                           uint64_t sampleKey, Scratch& scratch, const std::atomic<uint8_t>* cancelFlag,
                           BankSample& sample, uint32_t& crc, uint32_t& storedState, bool& bounded)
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
            storedState = updateCrc32 (storedState, plain, length);
            applyKeystream (scratch.plain, plain, static_cast<size_t> (length), sampleKey, consumed);
            plain = scratch.plain;
        }

        state = updateCrc32 (state, plain, length);
        decodeFrames<Bits, Channels> (plain, frames, sample, accumulators, scratch.sums, bounded);
        consumed += length;
    }

    crc = finishCrc32 (state);

    if (consumed != entry.payloadBytes || crc != entry.plainCrc32)
        return juce::Result::fail ("Sample payload CRC32 mismatch (wrong seed or corrupt data)");

    return juce::Result::ok();
}

using SampleDecoder = juce::Result (*) (const uint8_t*, const WmcCatalogSample&, bool, uint64_t, Scratch&,
                                        const std::atomic<uint8_t>*, BankSample&, uint32_t&, uint32_t&, bool&);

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
    WmcPayloadPass pass;
    return decodeWmcPayload (payload, header, entries, key, cancelFlag, bank, pass);
}

juce::Result decodeWmcPayload (const uint8_t* payload, const WmcHeaderInfo& header,
                               const std::vector<WmcCatalogSample>& entries, uint64_t key,
                               const std::atomic<uint8_t>* cancelFlag, SampleBank& bank, WmcPayloadPass& pass)
{
    pass = {};
    const auto scratch = std::make_unique<Scratch>();
    uint32_t storedState = crc32InitialState;
    bool bounded = true;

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

        // Reserved, not filled: the decoder appends each interval's values as it makes
        // them, so no value is written twice and a cancel never waits for a whole
        // sample's worth of first touches.
        for (int c = 0; c < from.numChannels; ++c)
        {
            auto& data = sample.channelData[(size_t) c].writable();
            data.reserve (static_cast<size_t> (entry.frameCount));
            adviseHugePages (data.data(), data.capacity() * sizeof (float));
        }

        const auto sampleKey = header.isEnciphered ? deriveSampleKey (key, header.nonce, sampleNumber) : 0;
        uint32_t sampleCrc = 0;
        auto result = decode (payload + entry.payloadOffset, entry, header.isEnciphered, sampleKey,
                              *scratch, cancelFlag, sample, sampleCrc, storedState, bounded);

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

    // The samples lie back to back over the whole payload, so a plain container's
    // stored CRC is the one just assembled from theirs.
    pass.storedCrc32 = header.isEnciphered ? finishCrc32 (storedState) : payloadCrc;
    pass.pcmChecked = bounded;
    return juce::Result::ok();
}
} // namespace lyr
