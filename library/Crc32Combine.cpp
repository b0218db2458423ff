#include "library/Crc32Combine.h"

#include "library/Crc32.h"

#include <array>

namespace lyr
{
namespace
{
// Bit 31 stands for x^0 in the reflected representation the CRC uses.
constexpr uint32_t polynomialOne = 0x80000000u;

// a(x) * b(x) modulo the CRC polynomial, both reflected.
constexpr uint32_t multiplyModulo (uint32_t a, uint32_t b) noexcept
{
    uint32_t product = 0;

    for (uint32_t bit = polynomialOne; bit != 0; bit >>= 1)
    {
        if ((a & bit) != 0)
            product ^= b;

        b = (b & 1u) != 0 ? (b >> 1) ^ crc32Polynomial : b >> 1;
    }

    return product;
}

// Entry k is x^(2^k) modulo the polynomial. The multiplicative order of x divides
// 2^32 - 1, so x^(2^32) = x and the table repeats with period 32.
constexpr std::array<uint32_t, 32> makePowerTable() noexcept
{
    std::array<uint32_t, 32> table {};
    uint32_t power = polynomialOne >> 1; // x^1

    for (auto& entry : table)
    {
        entry = power;
        power = multiplyModulo (power, power);
    }

    return table;
}

constexpr auto powerTable = makePowerTable();

// x^(n * 2^k) modulo the polynomial.
uint32_t powerOfX (uint64_t n, unsigned k) noexcept
{
    uint32_t result = polynomialOne;

    for (; n != 0; n >>= 1, ++k)
        if ((n & 1u) != 0)
            result = multiplyModulo (powerTable[k & 31u], result);

    return result;
}
} // namespace

uint32_t combineCrc32 (uint32_t crcOfFirst, uint32_t crcOfSecond, uint64_t lengthOfSecond) noexcept
{
    // Appending n bytes multiplies the first CRC by x^(8n); the pre- and post-
    // conditioning of the two halves cancel out in the XOR.
    return multiplyModulo (powerOfX (lengthOfSecond, 3), crcOfFirst) ^ crcOfSecond;
}
} // namespace lyr
