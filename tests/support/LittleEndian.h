#pragma once

#include <cstddef>
#include <cstdint>

namespace lyr::test
{
// Fixed-width unsigned fields as the containers store them, least significant byte
// first; written out here so that fixtures do not borrow the readers' own helpers.
inline uint64_t loadLittleEndian (const uint8_t* at, size_t width)
{
    uint64_t value = 0;

    for (size_t i = width; i > 0; --i)
        value = (value << 8) | at[i - 1];

    return value;
}

inline void storeLittleEndian (uint8_t* at, size_t width, uint64_t value)
{
    for (size_t i = 0; i < width; ++i)
        at[i] = (uint8_t) (value >> (8 * i));
}
} // namespace lyr::test
