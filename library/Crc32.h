#pragma once

#include <array>
#include <cstdint>

namespace lyr
{
// The standard CRC-32 (ISO-HDLC / IEEE 802.3, the one zlib and PNG use): reflected
// polynomial 0xEDB88320, register starting at 0xFFFFFFFF, complemented at the end.
// Pure functions on caller-owned state: safe on any thread.

constexpr uint32_t crc32Polynomial = 0xEDB88320u;
constexpr uint32_t crc32InitialState = 0xFFFFFFFFu;

constexpr std::array<uint32_t, 256> makeCrc32Table() noexcept
{
    std::array<uint32_t, 256> table {};

    for (uint32_t n = 0; n < 256; ++n)
    {
        uint32_t value = n;

        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1u) != 0 ? (value >> 1) ^ crc32Polynomial : value >> 1;

        table[n] = value;
    }

    return table;
}

// Entry n is the register after shifting byte n through the polynomial eight times.
inline constexpr std::array<uint32_t, 256> crc32Table = makeCrc32Table();

// One byte into a running register (for callers that check while they decode).
inline uint32_t updateCrc32 (uint32_t state, uint8_t byte) noexcept
{
    return crc32Table[(state ^ byte) & 0xffu] ^ (state >> 8);
}

// A run of bytes into a running register; the same result as feeding them one by one.
uint32_t updateCrc32 (uint32_t state, const void* data, uint64_t length) noexcept;

inline uint32_t finishCrc32 (uint32_t state) noexcept { return ~state; }

// The CRC-32 of a range in one call; 0 for an empty range.
uint32_t computeCrc32 (const void* data, uint64_t length) noexcept;

// A running CRC for data that arrives in pieces; any chunking gives the same value.
class Crc32Accumulator
{
public:
    void add (const void* data, uint64_t length) noexcept { state = updateCrc32 (state, data, length); }
    void add (uint8_t byte) noexcept { state = updateCrc32 (state, byte); }
    uint32_t getValue() const noexcept { return finishCrc32 (state); }
    void reset() noexcept { state = crc32InitialState; }

private:
    uint32_t state = crc32InitialState;
};
} // namespace lyr
