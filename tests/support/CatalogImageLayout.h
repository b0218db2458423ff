#pragma once

#include "library/Crc32.h"
#include "support/ByteMutator.h"
#include "support/LittleEndian.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace lyr::test
{
// Where a 64-byte container header keeps what a change to the catalog text behind it
// disturbs: the file size, the catalog size, the catalog CRC and the header's own CRC.
// The WMC container and the project image differ only in these offsets, so one set of
// repairs lets a mutation test's damage reach past the checksums in either.
struct CatalogImageLayout
{
    static constexpr size_t headerSize = 64;

    size_t fileSizeAt;
    size_t catalogSizeAt;
    size_t catalogCrcAt;
    size_t headerCrcAt;

    size_t catalogSize (const std::vector<uint8_t>& image) const
    {
        return (size_t) loadLittleEndian (image.data() + catalogSizeAt, 8);
    }

    // The header CRC is taken over the header with its own field zeroed.
    void resealHeader (std::vector<uint8_t>& image) const
    {
        storeLittleEndian (image.data() + headerCrcAt, 4, 0);
        storeLittleEndian (image.data() + headerCrcAt, 4, lyr::computeCrc32 (image.data(), headerSize));
    }

    void recordFileSize (std::vector<uint8_t>& image) const
    {
        storeLittleEndian (image.data() + fileSizeAt, 8, image.size());
        resealHeader (image);
    }

    // Cut short or extended; half the time the header then records the new size, so
    // that the damage reaches past the size check to the sections' own bounds.
    void resize (std::vector<uint8_t>& image, ByteMutator& random) const
    {
        if (random.below (2) == 0)
            random.truncate (image);
        else
            random.extend (image, 64);

        if (image.size() >= headerSize && random.below (2) == 0)
            recordFileSize (image);
    }

    // The catalog handed to `edit` as text, then put back with the sizes and both
    // CRCs made consistent again.
    template <typename Edit>
    void editCatalog (std::vector<uint8_t>& image, Edit&& edit) const
    {
        const auto size = catalogSize (image);
        std::string text (image.begin() + (std::ptrdiff_t) headerSize, image.begin() + (std::ptrdiff_t) (headerSize + size));
        edit (text);

        std::vector<uint8_t> rebuilt (image.begin(), image.begin() + (std::ptrdiff_t) headerSize);
        rebuilt.insert (rebuilt.end(), text.begin(), text.end());
        rebuilt.insert (rebuilt.end(), image.begin() + (std::ptrdiff_t) (headerSize + size), image.end());
        storeLittleEndian (rebuilt.data() + catalogSizeAt, 8, text.size());
        storeLittleEndian (rebuilt.data() + catalogCrcAt, 4, lyr::computeCrc32 (text.data(), text.size()));
        recordFileSize (rebuilt);
        image = std::move (rebuilt);
    }
};

inline constexpr CatalogImageLayout wmcImageLayout { 24, 32, 52, 48 };
inline constexpr CatalogImageLayout projectImageLayout { 16, 24, 48, 60 };
} // namespace lyr::test
