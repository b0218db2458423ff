/*
 * Derives the EWMC keystream from a 64-bit key by chaining mix. It produces a header identifier,
 * one key per sample from the key, nonce and sample number, and 64-bit words from a sample key and
 * word index. applyKeystream XORs any byte range of a sample, starting at any byte offset, so a
 * sample can be deciphered in pieces. Its inline word formula must stay identical to
 * keystreamWord's.
 */
#include "library/WmcKeystream.h"

#include <cstring>

namespace lyr
{
namespace
{
constexpr std::uint64_t seedTag = 0xA0761D6478BD642FULL;
constexpr std::uint64_t seedIncrement = 0xE7037ED1A0B428DBULL;
constexpr std::uint64_t sampleTag = 0x8EBC6AF09C88C6E3ULL;
constexpr std::uint64_t sampleNumberTag = 0x589965CC75374CC3ULL;
constexpr std::uint64_t golden = 0x9E3779B97F4A7C15ULL;

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr bool littleEndian = false;
#else
constexpr bool littleEndian = true;
#endif

// A bijective 64-bit finaliser: two xor-shift and multiply rounds and a last shift.
constexpr std::uint64_t mix (std::uint64_t x) noexcept
{
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBULL;
    x ^= x >> 31;
    return x;
}
} // namespace

std::uint32_t deriveSeedIdentifier (std::uint64_t key) noexcept
{
    const auto h = mix (mix (key ^ seedTag) + seedIncrement);
    const auto id = static_cast<std::uint32_t> (h);
    // A zero low half maps to 1, so an enciphered header's identifier never equals the 0 a plain
    // header must carry.
    return id != 0 ? id : 1u;
}

std::uint64_t deriveSampleKey (std::uint64_t key, std::uint64_t nonce, std::uint64_t sampleNumber) noexcept
{
    auto h = mix (key ^ sampleTag);
    h = mix (h ^ nonce);
    // sampleNumber * golden + sampleNumberTag wraps modulo 2^64. The key, the nonce and the sample
    // number each pass through their own mix round.
    return mix (h ^ (sampleNumber * golden + sampleNumberTag));
}

std::uint64_t keystreamWord (std::uint64_t sampleKey, std::uint64_t wordIndex) noexcept
{
    return mix (sampleKey + (wordIndex + 1) * golden);
}

void applyKeystream (std::uint8_t* destination, const std::uint8_t* source, std::size_t length,
                     std::uint64_t sampleKey, std::uint64_t firstByteIndex) noexcept
{
    std::size_t done = 0;

    // Leading bytes up to the next word boundary.
    if (const auto firstLane = firstByteIndex & 7u; firstLane != 0)
    {
        // For example, firstByteIndex 13 gives firstLane 5 in word 1, so lanes 5 to 7 cover three
        // bytes, and word then resumes at (13 + 3) >> 3 = 2.
        const auto k = mix (sampleKey + ((firstByteIndex >> 3) + 1) * golden);

        for (auto lane = firstLane; lane < 8 && done < length; ++lane, ++done)
            destination[done] = source[done] ^ static_cast<std::uint8_t> (k >> (8u * lane));
    }

    auto word = (firstByteIndex + done) >> 3;

    // Whole words. The keystream's bytes are taken least significant first, which on a
    // little-endian machine is a plain 64-bit XOR.
    for (; length - done >= 8; done += 8, ++word)
    {
        const auto k = mix (sampleKey + (word + 1) * golden);
        std::uint64_t chunk;
        std::memcpy (&chunk, source + done, 8);

        // On a big-endian machine the chunk is swapped to little-endian order, XORed and swapped
        // back, so byte lanes still run least significant first.
        if constexpr (! littleEndian)
            chunk = __builtin_bswap64 (__builtin_bswap64 (chunk) ^ k);
        else
            chunk ^= k;

        std::memcpy (destination + done, &chunk, 8);
    }

    // The first bytes of a last, partial word.
    const auto k = mix (sampleKey + (word + 1) * golden);

    for (std::size_t lane = 0; done < length; ++done, ++lane)
        destination[done] = source[done] ^ static_cast<std::uint8_t> (k >> (8u * lane));
}

void applyKeystream (std::uint8_t* bytes, std::size_t length, std::uint64_t sampleKey,
                     std::uint64_t firstByteIndex) noexcept
{
    applyKeystream (bytes, bytes, length, sampleKey, firstByteIndex);
}
} // namespace lyr
