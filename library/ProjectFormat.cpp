/*
 * Converts the fixed 64-byte header to and from its fields at the offsets in projectHeaderOffset,
 * and supplies the checksums built on those bytes. These are a bitwise CRC-32, the header's own
 * CRC taken over a copy with its CRC field zeroed, and an FNV-1a fingerprint of the raw header
 * bytes. Reading and storing use the same offset table, so a field moved there moves in both
 * directions.
 */
#include "library/ProjectFormat.h"

#include "library/LittleEndian.h"

#include <cstring>

namespace lyr
{
ProjectHeader readProjectHeader (const uint8_t* bytes) noexcept
{
    namespace at = projectHeaderOffset;
    ProjectHeader header;
    // The magic is copied as four raw bytes, with no terminator.
    std::memcpy (header.magic, bytes + at::magic, sizeof (header.magic));
    // Each field is loaded little-endian from its fixed offset, whatever the host order. `bytes`
    // must point at 64 readable bytes.
    header.formatMajor = loadLittleEndian<uint16_t> (bytes + at::formatMajor);
    header.formatMinor = loadLittleEndian<uint16_t> (bytes + at::formatMinor);
    header.flags = loadLittleEndian<uint32_t> (bytes + at::flags);
    header.headerSize = loadLittleEndian<uint32_t> (bytes + at::headerSize);
    header.fileSize = loadLittleEndian<uint64_t> (bytes + at::fileSize);
    header.catalogSize = loadLittleEndian<uint64_t> (bytes + at::catalogSize);
    header.comboSize = loadLittleEndian<uint64_t> (bytes + at::comboSize);
    header.irBlockSize = loadLittleEndian<uint64_t> (bytes + at::irBlockSize);
    header.catalogCrc32 = loadLittleEndian<uint32_t> (bytes + at::catalogCrc32);
    header.comboCrc32 = loadLittleEndian<uint32_t> (bytes + at::comboCrc32);
    header.irBlockCrc32 = loadLittleEndian<uint32_t> (bytes + at::irBlockCrc32);
    header.headerCrc32 = loadLittleEndian<uint32_t> (bytes + at::headerCrc32);
    return header;
}

void storeProjectHeader (const ProjectHeader& header, uint8_t* bytes) noexcept
{
    namespace at = projectHeaderOffset;
    std::memcpy (bytes + at::magic, header.magic, sizeof (header.magic));
    storeLittleEndian (header.formatMajor, bytes + at::formatMajor);
    storeLittleEndian (header.formatMinor, bytes + at::formatMinor);
    storeLittleEndian (header.flags, bytes + at::flags);
    storeLittleEndian (header.headerSize, bytes + at::headerSize);
    storeLittleEndian (header.fileSize, bytes + at::fileSize);
    storeLittleEndian (header.catalogSize, bytes + at::catalogSize);
    storeLittleEndian (header.comboSize, bytes + at::comboSize);
    storeLittleEndian (header.irBlockSize, bytes + at::irBlockSize);
    storeLittleEndian (header.catalogCrc32, bytes + at::catalogCrc32);
    storeLittleEndian (header.comboCrc32, bytes + at::comboCrc32);
    storeLittleEndian (header.irBlockCrc32, bytes + at::irBlockCrc32);
    storeLittleEndian (header.headerCrc32, bytes + at::headerCrc32);
}

uint32_t computeProjectHeaderCrc32 (const uint8_t* headerBytes) noexcept
{
    // Works on a copy so the caller's bytes keep their stored CRC. Zeroing the field lets the same
    // function serve both when writing, before the CRC is known, and when checking.
    uint8_t copy[projectHeaderSize];
    std::memcpy (copy, headerBytes, projectHeaderSize);
    std::memset (copy + projectHeaderOffset::headerCrc32, 0, sizeof (uint32_t));
    return projectCrc32 (copy, projectHeaderSize);
}

uint32_t projectCrc32 (const void* data, uint64_t length) noexcept
{
    // Returns 0 for null or empty input, which equals the standard CRC-32 of zero bytes.
    if (data == nullptr || length == 0)
        return 0;

    const auto* bytes = static_cast<const uint8_t*> (data);
    uint32_t state = 0xFFFFFFFFu;

    for (uint64_t i = 0; i < length; ++i)
    {
        state ^= bytes[i];

        for (int bit = 0; bit < 8; ++bit)
            state = (state >> 1) ^ (0xEDB88320u & (0u - (state & 1u)));
    }

    return ~state;
}

uint64_t headerFingerprint (const uint8_t* headerBytes) noexcept
{
    constexpr uint64_t offsetBasis = 0xcbf29ce484222325ull;
    constexpr uint64_t prime = 0x100000001b3ull;

    uint64_t hash = offsetBasis;

    // Hashes all 64 bytes, including the section sizes and CRCs, so a change to any section that
    // alters its size or CRC also changes the fingerprint.
    for (size_t i = 0; i < projectHeaderSize; ++i)
    {
        hash ^= headerBytes[i];
        hash *= prime;
    }

    // 0 is kept free so that a fingerprint can never be mistaken for "none".
    return hash == 0 ? 1 : hash;
}

juce::String prefixProjectError (const juce::String& message)
{
    return "LYR project: " + message;
}
} // namespace lyr
