#pragma once

#include "library/Crc32.h"
#include "library/JsonTextWriter.h"
#include "library/ProjectFormat.h"

#include <juce_core/juce_core.h>

#include <cstring>
#include <string>
#include <vector>

namespace lyr::test
{
// A project image taken apart into its three sections, to be edited and put back
// together with a consistent header (sizes and all four CRCs recomputed), so that an
// edit reaches the stage behind the checks it would otherwise trip.
struct ProjectImageParts
{
    std::string catalog;
    std::vector<uint8_t> combo;
    std::vector<uint8_t> irBlock;
    uint16_t formatMinor = 1;

    // The sections of an image whose header sizes are trusted (a generated or
    // written project).
    static ProjectImageParts split (const void* data, size_t size)
    {
        const auto* bytes = static_cast<const uint8_t*> (data);
        const auto header = lyr::readProjectHeader (bytes);
        ProjectImageParts parts;
        parts.formatMinor = header.formatMinor;
        const auto* at = bytes + lyr::projectHeaderSize;
        parts.catalog.assign (reinterpret_cast<const char*> (at), (size_t) header.catalogSize);
        at += header.catalogSize;
        parts.combo.assign (at, at + header.comboSize);
        at += header.comboSize;
        parts.irBlock.assign (at, bytes + size);
        return parts;
    }

    static ProjectImageParts split (const juce::MemoryBlock& image) { return split (image.getData(), image.getSize()); }

    juce::var catalogJson() const { return juce::JSON::parse (juce::String::fromUTF8 (catalog.data(), (int) catalog.size())); }

    void setCatalogJson (const juce::var& json) { catalog = lyr::writeJsonText (json); }

    std::vector<uint8_t> assemble() const
    {
        // Sized once and copied into: GCC 12 warns falsely about insert's reallocation.
        std::vector<uint8_t> image (lyr::projectHeaderSize + catalog.size() + combo.size() + irBlock.size());
        auto at = image.begin() + (std::ptrdiff_t) lyr::projectHeaderSize;
        at = std::copy (catalog.begin(), catalog.end(), at);
        at = std::copy (combo.begin(), combo.end(), at);
        std::copy (irBlock.begin(), irBlock.end(), at);

        lyr::ProjectHeader header;
        std::memcpy (header.magic, "LYRP", 4);
        header.formatMajor = 1;
        header.formatMinor = formatMinor;
        header.flags = 1;
        header.headerSize = 64;
        header.fileSize = image.size();
        header.catalogSize = catalog.size();
        header.comboSize = combo.size();
        header.irBlockSize = irBlock.size();
        header.catalogCrc32 = lyr::computeCrc32 (catalog.data(), catalog.size());
        header.comboCrc32 = lyr::computeCrc32 (combo.data(), combo.size());
        header.irBlockCrc32 = lyr::computeCrc32 (irBlock.data(), irBlock.size());
        lyr::storeProjectHeader (header, image.data());
        header.headerCrc32 = lyr::computeProjectHeaderCrc32 (image.data());
        lyr::storeProjectHeader (header, image.data());
        return image;
    }
};
} // namespace lyr::test
