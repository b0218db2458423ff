#include "library/Crc32.h"

#include "library/Crc32Kernels.h"

#include <cstring>

namespace lyr
{
namespace
{
constexpr int sliceCount = 16;
using SliceTables = std::array<std::array<uint32_t, 256>, sliceCount>;

// Table k holds the register contribution of a byte followed by k zero bytes, so
// sixteen bytes fold into the register with sixteen independent lookups.
constexpr SliceTables makeSliceTables() noexcept
{
    SliceTables tables {};
    tables[0] = makeCrc32Table();

    for (int k = 1; k < sliceCount; ++k)
        for (size_t n = 0; n < 256; ++n)
        {
            const uint32_t previous = tables[(size_t) k - 1][n];
            tables[(size_t) k][n] = (previous >> 8) ^ tables[0][previous & 0xffu];
        }

    return tables;
}

constexpr SliceTables sliceTables = makeSliceTables();

inline uint32_t loadLittleEndian32 (const uint8_t* p) noexcept
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint32_t value;
    std::memcpy (&value, p, sizeof (value));
    return value;
#else
    return (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24);
#endif
}

inline uint32_t lookup (int table, uint32_t word, int shift) noexcept
{
    return sliceTables[(size_t) table][(word >> shift) & 0xffu];
}

inline uint32_t foldSixteenBytes (uint32_t state, const uint8_t* p) noexcept
{
    const uint32_t w0 = loadLittleEndian32 (p) ^ state;
    const uint32_t w1 = loadLittleEndian32 (p + 4);
    const uint32_t w2 = loadLittleEndian32 (p + 8);
    const uint32_t w3 = loadLittleEndian32 (p + 12);

    return lookup (15, w0, 0) ^ lookup (14, w0, 8) ^ lookup (13, w0, 16) ^ lookup (12, w0, 24)
        ^ lookup (11, w1, 0) ^ lookup (10, w1, 8) ^ lookup (9, w1, 16) ^ lookup (8, w1, 24)
        ^ lookup (7, w2, 0) ^ lookup (6, w2, 8) ^ lookup (5, w2, 16) ^ lookup (4, w2, 24)
        ^ lookup (3, w3, 0) ^ lookup (2, w3, 8) ^ lookup (1, w3, 16) ^ lookup (0, w3, 24);
}

// Product of two polynomials modulo the CRC polynomial, in the reflected bit order.
constexpr uint32_t multiplyModPolynomial (uint32_t a, uint32_t b) noexcept
{
    uint32_t product = 0;

    for (uint32_t bit = 0x80000000u; bit != 0; bit >>= 1)
    {
        if ((a & bit) != 0)
            product ^= b;

        b = (b & 1u) != 0 ? (b >> 1) ^ crc32Polynomial : b >> 1;
    }

    return product;
}

// x^(8 n) modulo the polynomial: what a register becomes after n zero bytes is the
// register times this.
constexpr uint32_t zeroBytesOperator (uint64_t n) noexcept
{
    uint32_t result = 0x80000000u; // 1
    uint32_t power = 0x00800000u;  // x^8, one zero byte

    for (; n != 0; n >>= 1)
    {
        if ((n & 1u) != 0)
            result = multiplyModPolynomial (result, power);

        power = multiplyModPolynomial (power, power);
    }

    return result;
}

// One sixteen-byte fold depends on the previous one, so a single stream waits on
// table-load latency. Three lanes over consecutive stretches run side by side and are
// joined by shifting the earlier lanes' registers past the later lanes' bytes (the
// register update is linear, so the joined value is exact).
constexpr uint64_t laneBytes = 1024;
constexpr uint32_t shiftPastOneLane = zeroBytesOperator (laneBytes);
constexpr uint32_t shiftPastTwoLanes = zeroBytesOperator (2 * laneBytes);
} // namespace

uint32_t updateCrc32Portable (uint32_t state, const void* data, uint64_t length) noexcept
{
    if (data == nullptr || length == 0)
        return state;

    auto* p = static_cast<const uint8_t*> (data);

    while (length >= 3 * laneBytes)
    {
        uint32_t lane0 = state, lane1 = 0, lane2 = 0;

        for (uint64_t offset = 0; offset < laneBytes; offset += (uint64_t) sliceCount)
        {
            lane0 = foldSixteenBytes (lane0, p + offset);
            lane1 = foldSixteenBytes (lane1, p + laneBytes + offset);
            lane2 = foldSixteenBytes (lane2, p + 2 * laneBytes + offset);
        }

        state = multiplyModPolynomial (lane0, shiftPastTwoLanes) ^ multiplyModPolynomial (lane1, shiftPastOneLane) ^ lane2;
        p += 3 * laneBytes;
        length -= 3 * laneBytes;
    }

    while (length >= (uint64_t) sliceCount)
    {
        state = foldSixteenBytes (state, p);
        p += sliceCount;
        length -= (uint64_t) sliceCount;
    }

    while (length-- > 0)
        state = updateCrc32 (state, *p++);

    return state;
}

// Below a few cache lines the folding set-up costs more than the table loop.
constexpr uint64_t foldingThreshold = 128;

uint32_t updateCrc32 (uint32_t state, const void* data, uint64_t length) noexcept
{
    if (length >= foldingThreshold && isCrc32FoldingAvailable())
        return updateCrc32Folded (state, data, length);

    return updateCrc32Portable (state, data, length);
}

uint32_t computeCrc32 (const void* data, uint64_t length) noexcept
{
    return finishCrc32 (updateCrc32 (crc32InitialState, data, length));
}
} // namespace lyr
