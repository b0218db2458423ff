/*
 * Reads a TrueType or OpenType font's vertical metrics straight from its bytes. findTable walks
 * the table directory for a tag and checks that both the record and the table it points to lie
 * inside the buffer. readFontMetrics takes unitsPerEm from head and the ascender and descender
 * from hhea, and it returns default, invalid metrics on any failure.
 */
#include "editor/text/FontMetrics.h"

#include <cstdint>
#include <cstring>

namespace lyr
{
namespace
{
uint32_t bigEndian32 (const uint8_t* p) noexcept
{
    return ((uint32_t) p[0] << 24) | ((uint32_t) p[1] << 16) | ((uint32_t) p[2] << 8) | (uint32_t) p[3];
}

uint16_t bigEndian16 (const uint8_t* p) noexcept
{
    return (uint16_t) ((p[0] << 8) | p[1]);
}

// The table with `tag`, or null when it is missing or does not lie inside the bytes
// with at least `needed` bytes.
const uint8_t* findTable (const uint8_t* bytes, size_t size, const char* tag, size_t needed) noexcept
{
    constexpr size_t directoryHeader = 12;
    constexpr size_t recordSize = 16;

    if (size < directoryHeader)
        return nullptr;

    const size_t tables = bigEndian16 (bytes + 4);

    // Compared by division, so a huge table count cannot overflow tables * recordSize. This proves
    // that every record read below lies within the bytes.
    if (tables > (size - directoryHeader) / recordSize)
        return nullptr;

    for (size_t i = 0; i < tables; ++i)
    {
        const uint8_t* record = bytes + directoryHeader + i * recordSize;

        if (std::memcmp (record, tag, 4) != 0)
            continue;

        const size_t offset = bigEndian32 (record + 8);
        const size_t length = bigEndian32 (record + 12);

        // Written as length > size - offset, which cannot wrap, rather than as offset + length >
        // size.
        if (offset > size || length > size - offset || length < needed)
            return nullptr;

        return bytes + offset;
    }

    return nullptr;
}
} // namespace

FontMetrics readFontMetrics (const void* data, size_t size) noexcept
{
    if (data == nullptr)
        return {};

    const auto* bytes = static_cast<const uint8_t*> (data);
    const uint8_t* head = findTable (bytes, size, "head", 54);
    const uint8_t* hhea = findTable (bytes, size, "hhea", 36);

    if (head == nullptr || hhea == nullptr)
        return {};

    FontMetrics metrics;
    metrics.unitsPerEm = bigEndian16 (head + 18);
    metrics.ascender = (int16_t) bigEndian16 (hhea + 4);
    // hhea stores the descender as a negative signed value, so a stored -200 becomes 200.
    metrics.descender = -(int) (int16_t) bigEndian16 (hhea + 6);
    return metrics.isValid() ? metrics : FontMetrics {};
}
} // namespace lyr
