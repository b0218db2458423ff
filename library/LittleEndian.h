#pragma once

#include <cstddef>
#include <cstdint>

namespace lyr
{
// Fixed-width little-endian fields, as both container formats store them. Byte by
// byte, so neither alignment nor the host's byte order matters.
template <typename T>
T loadLittleEndian (const uint8_t* bytes) noexcept
{
    T value = 0;

    for (size_t i = 0; i < sizeof (T); ++i)
        value = static_cast<T> (value | (static_cast<T> (bytes[i]) << (8 * i)));

    return value;
}

template <typename T>
void storeLittleEndian (T value, uint8_t* bytes) noexcept
{
    for (size_t i = 0; i < sizeof (T); ++i)
        bytes[i] = static_cast<uint8_t> (value >> (8 * i));
}
} // namespace lyr
