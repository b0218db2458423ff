#include "library/Crc32Kernels.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#define LYR_CRC32_FOLDING 1
#include <immintrin.h>
#else
#define LYR_CRC32_FOLDING 0
#endif

namespace lyr
{
#if LYR_CRC32_FOLDING
namespace
{
// Folding multiplies a 128-bit lane by x^k modulo the polynomial, which carries it k
// bits further along the message without changing the remainder. The constants are
// x^(k) mod P for the distances used, bit-reflected and shifted as the reflected
// carry-less product needs (the published values for the zlib polynomial): a lane
// jumps 512 bits in the four-lane loop and 128 bits when lanes are merged.
constexpr uint64_t foldBy512Low = 0x0154442bd4ull;
constexpr uint64_t foldBy512High = 0x01c6e41596ull;
constexpr uint64_t foldBy128Low = 0x01751997d0ull;
constexpr uint64_t foldBy128High = 0x00ccaa009eull;

__attribute__ ((target ("pclmul,sse4.1"))) inline __m128i fold (__m128i lane, __m128i constants, __m128i next) noexcept
{
    const auto low = _mm_clmulepi64_si128 (lane, constants, 0x00);
    const auto high = _mm_clmulepi64_si128 (lane, constants, 0x11);
    return _mm_xor_si128 (_mm_xor_si128 (low, high), next);
}

__attribute__ ((target ("pclmul,sse4.1"))) inline __m128i load (const uint8_t* p) noexcept
{
    return _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p));
}

// Returns the register after `length` bytes (a multiple of 16, at least 64); the
// register's value comes back as the 16 bytes whose plain CRC (from a zero register)
// it is, which the caller finishes with the table code.
__attribute__ ((target ("pclmul,sse4.1"))) void foldBlocks (uint32_t state, const uint8_t* p, uint64_t length,
                                                            uint8_t (&remainder)[16]) noexcept
{
    // The register enters as the XOR of the message's first four bytes.
    auto lane0 = _mm_xor_si128 (load (p), _mm_cvtsi32_si128 (static_cast<int> (state)));
    auto lane1 = load (p + 16);
    auto lane2 = load (p + 32);
    auto lane3 = load (p + 48);
    p += 64;
    length -= 64;

    const auto by512 = _mm_set_epi64x (static_cast<long long> (foldBy512High), static_cast<long long> (foldBy512Low));

    for (; length >= 64; p += 64, length -= 64)
    {
        lane0 = fold (lane0, by512, load (p));
        lane1 = fold (lane1, by512, load (p + 16));
        lane2 = fold (lane2, by512, load (p + 32));
        lane3 = fold (lane3, by512, load (p + 48));
    }

    const auto by128 = _mm_set_epi64x (static_cast<long long> (foldBy128High), static_cast<long long> (foldBy128Low));
    auto merged = fold (lane0, by128, lane1);
    merged = fold (merged, by128, lane2);
    merged = fold (merged, by128, lane3);

    for (; length >= 16; p += 16, length -= 16)
        merged = fold (merged, by128, load (p));

    _mm_storeu_si128 (reinterpret_cast<__m128i*> (remainder), merged);
}
} // namespace

bool isCrc32FoldingAvailable() noexcept
{
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("pclmul") && __builtin_cpu_supports ("sse4.1");
    }();

    return available;
}

uint32_t updateCrc32Folded (uint32_t state, const void* data, uint64_t length) noexcept
{
    if (data == nullptr || length < 64)
        return updateCrc32Portable (state, data, length);

    const auto* p = static_cast<const uint8_t*> (data);
    const auto blockBytes = length & ~uint64_t { 15 };
    uint8_t remainder[16];
    foldBlocks (state, p, blockBytes, remainder);

    // The folded value is a 16-byte message to be read from a zero register.
    state = updateCrc32Portable (0, remainder, sizeof (remainder));
    return updateCrc32Portable (state, p + blockBytes, length - blockBytes);
}
#else
bool isCrc32FoldingAvailable() noexcept
{
    return false;
}

uint32_t updateCrc32Folded (uint32_t state, const void* data, uint64_t length) noexcept
{
    return updateCrc32Portable (state, data, length);
}
#endif
} // namespace lyr
