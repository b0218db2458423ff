#pragma once

#include <cstddef>

namespace lyr
{
// The vertical metrics of a TrueType font, read from its own bytes: the em square
// (head.unitsPerEm) and the hhea ascender and descender, which is what the font
// engine JUCE uses on Linux scales a font's height by.
struct FontMetrics
{
    int unitsPerEm = 0;
    int ascender = 0;  // above the baseline, font units
    int descender = 0; // below the baseline, font units, as a positive number

    bool isValid() const noexcept { return unitsPerEm > 0 && ascender + descender > 0; }

    // The em size, in the same units as `height`, of a JUCE font of that height: on
    // Linux JUCE makes ascender + descender span the font's height.
    float emSizeAtHeight (float height) const noexcept
    {
        return height * (float) unitsPerEm / (float) (ascender + descender);
    }

    // The JUCE font height whose em size is `emSize`.
    float heightForEmSize (float emSize) const noexcept
    {
        return emSize * (float) (ascender + descender) / (float) unitsPerEm;
    }
};

// The metrics of the font in `size` bytes at `data`; not valid when the bytes are not
// a TrueType/OpenType font with head and hhea tables inside them. Reads only within
// the given bytes. Any thread.
FontMetrics readFontMetrics (const void* data, size_t size) noexcept;
} // namespace lyr
