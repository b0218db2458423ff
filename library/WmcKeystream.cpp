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
    return id != 0 ? id : 1u;
}

std::uint64_t deriveSampleKey (std::uint64_t key, std::uint64_t nonce, std::uint64_t sampleNumber) noexcept
{
    auto h = mix (key ^ sampleTag);
    h = mix (h ^ nonce);
    return mix (h ^ (sampleNumber * golden + sampleNumberTag));
}

std::uint64_t keystreamWord (std::uint64_t sampleKey, std::uint64_t wordIndex) noexcept
{
    return mix (sampleKey + (wordIndex + 1) * golden);
}

void applyKeystream (std::uint8_t* bytes, std::size_t length, std::uint64_t sampleKey,
                     std::uint64_t firstByteIndex) noexcept
{
    std::size_t done = 0;

    // Leading bytes up to the next word boundary.
    while (done < length && ((firstByteIndex + done) & 7u) != 0)
    {
        const auto j = firstByteIndex + done;
        bytes[done] ^= static_cast<std::uint8_t> (keystreamWord (sampleKey, j >> 3) >> (8u * (j & 7u)));
        ++done;
    }

    // Whole words. The bytes are laid out least significant first explicitly, which a
    // little-endian compiler turns into one 64-bit XOR.
    auto word = (firstByteIndex + done) >> 3;

    for (; length - done >= 8; done += 8, ++word)
    {
        const auto k = keystreamWord (sampleKey, word);
        std::uint8_t ks[8];

        for (int b = 0; b < 8; ++b)
            ks[b] = static_cast<std::uint8_t> (k >> (8 * b));

        std::uint64_t chunk, mask;
        std::memcpy (&chunk, bytes + done, 8);
        std::memcpy (&mask, ks, 8);
        chunk ^= mask;
        std::memcpy (bytes + done, &chunk, 8);
    }

    // Trailing bytes of a last, partial word.
    for (std::size_t b = 0; done < length; ++done, ++b)
        bytes[done] ^= static_cast<std::uint8_t> (keystreamWord (sampleKey, word) >> (8u * b));
}
} // namespace lyr
