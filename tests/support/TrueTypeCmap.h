/*
 * Collects the code points a TrueType font's Unicode cmap maps to a nonzero glyph, reading the raw
 * bytes directly. Two big-endian readers return 0 for any field past size, so a truncated font
 * yields fewer code points. The table directory gives the cmap offset; its encoding records select
 * platforms 0 and 3, and each subtable is decoded by the format 4 or format 12 rules. Other
 * formats are skipped.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>

namespace lyr::test
{
// The code points a TrueType font maps to a glyph other than .notdef, read from its
// Unicode cmap subtables (formats 4 and 12). An independent reader: what decides
// whether a character draws, without going through the font engine under test.
inline std::set<uint32_t> mappedCodePoints (const uint8_t* font, size_t size)
{
    std::set<uint32_t> mapped;
    const auto u16 = [&] (size_t at) -> uint32_t { return at + 2 <= size ? (uint32_t) ((font[at] << 8) | font[at + 1]) : 0; };
    const auto u32 = [&] (size_t at) -> uint32_t { return at + 4 <= size ? (u16 (at) << 16) | u16 (at + 2) : 0; };

    const uint32_t tables = u16 (4);
    size_t cmap = 0;

    // Directory records are 16 bytes each, starting at offset 12, with the tag first and the
    // offset at +8. If several records carry the tag, the last one wins.
    for (uint32_t i = 0; i < tables; ++i)
        if (u32 (12 + 16 * i) == 0x636d6170) // "cmap"
            cmap = u32 (12 + 16 * i + 8);

    if (cmap == 0)
        return mapped;

    const uint32_t subtables = u16 (cmap + 2);

    for (uint32_t s = 0; s < subtables; ++s)
    {
        const uint32_t platform = u16 (cmap + 4 + 8 * s);
        const size_t at = cmap + u32 (cmap + 4 + 8 * s + 4);
        const uint32_t format = u16 (at);

        if (platform != 0 && platform != 3)
            continue;

        if (format == 4)
        {
            // The field stores twice the segment count. With 2 segments, end codes sit at at+14, a
            // 2-byte pad follows, and start codes, deltas and range offsets begin at at+20, at+24
            // and at+28.
            const uint32_t segments = u16 (at + 6) / 2;
            const size_t ends = at + 14, starts = ends + 2 * segments + 2, deltas = starts + 2 * segments,
                         offsets = deltas + 2 * segments;

            for (uint32_t k = 0; k < segments; ++k)
            {
                const uint32_t end = u16 (ends + 2 * k), start = u16 (starts + 2 * k);
                const uint32_t delta = u16 (deltas + 2 * k), rangeOffset = u16 (offsets + 2 * k);

                for (uint32_t c = start; c <= end && c != 0xFFFF; ++c)
                {
                    uint32_t glyph = 0;

                    // A nonzero range offset is a byte distance from this segment's own offset
                    // word into the glyph array. A zero entry there stays unmapped whatever the
                    // delta.
                    if (rangeOffset == 0)
                        glyph = (c + delta) & 0xFFFF;
                    else if (const uint32_t g = u16 (offsets + 2 * k + rangeOffset + 2 * (c - start)); g != 0)
                        glyph = (g + delta) & 0xFFFF;

                    if (glyph != 0)
                        mapped.insert (c);
                }
            }
        }
        else if (format == 12)
        {
            const uint32_t groups = u32 (at + 12);

            for (uint32_t k = 0; k < groups && at + 16 + 12 * (k + 1) <= size; ++k)
            {
                const uint32_t first = u32 (at + 16 + 12 * k), last = u32 (at + 20 + 12 * k), glyph = u32 (at + 24 + 12 * k);

                for (uint32_t c = first; c <= last && last - first < 0x110000; ++c)
                    if (glyph + (c - first) != 0)
                        mapped.insert (c);
            }
        }
    }

    return mapped;
}
} // namespace lyr::test
