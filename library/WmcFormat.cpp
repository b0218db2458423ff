/*
 * Validates and writes the 64-byte fixed header of a WMC/EWMC container. readWmcHeader runs its
 * checks in a fixed order and returns a failed Result with its own message at the first one that
 * fails. It copies the fields into the caller's WmcHeaderInfo only after every check passes, so a
 * failure leaves info untouched. writeWmcHeader fills the header from a WmcHeaderInfo and stamps
 * the header CRC last, the same CRC readWmcHeader recomputes with that field zeroed.
 */
#include "library/WmcFormat.h"

#include "library/Crc32.h"
#include "library/WmcKeystream.h"

#include <cstring>

namespace lyr
{
juce::Result readWmcHeader (const uint8_t* bytes, uint64_t length, const WmcReadLimits& limits,
                            uint64_t key, WmcHeaderInfo& info)
{
    using namespace wmc;

    if (bytes == nullptr || length < headerSize)
        return juce::Result::fail ("Container is shorter than the 64-byte WMC/EWMC header");

    // The size limit is checked before any field is read, so an oversized container fails with
    // this message even if its header is also bad.
    if (length > limits.maxContainerBytes)
        return juce::Result::fail ("Container exceeds the configured maximum file size");

    const bool plainMagic = std::memcmp (bytes, "WMC\0", 4) == 0;
    const bool encipheredMagic = std::memcmp (bytes, "EWMC", 4) == 0;

    if (! plainMagic && ! encipheredMagic)
        return juce::Result::fail ("Container magic is neither WMC nor EWMC");

    if (readU16 (bytes + formatMajorOffset) != formatMajor || readU16 (bytes + formatMinorOffset) != formatMinor)
        return juce::Result::fail ("Unsupported WMC/EWMC format version");

    if (readU16 (bytes + headerSizeOffset) != headerSize)
        return juce::Result::fail ("Invalid WMC/EWMC fixed-header size");

    const auto flags = readU16 (bytes + flagsOffset);

    // Flags may be only 0 or flagEnciphered, and the bit must match the magic: EWMC with 1, WMC
    // with 0.
    if (flags > flagEnciphered || (flags == flagEnciphered) != encipheredMagic)
        return juce::Result::fail ("Container magic and payload flags disagree");

    // The CRC covers all 64 bytes with its own field taken as zero, so a local copy is zeroed
    // rather than the caller's bytes.
    uint8_t header[headerSize];
    std::memcpy (header, bytes, headerSize);
    std::memset (header + headerCrcOffset, 0, 4);

    if (computeCrc32 (header, headerSize) != readU32 (bytes + headerCrcOffset))
        return juce::Result::fail ("WMC/EWMC header CRC32 mismatch");

    WmcHeaderInfo read;
    read.isEnciphered = encipheredMagic;
    read.seedIdentifier = readU32 (bytes + seedIdentifierOffset);
    read.nonce = readU64 (bytes + nonceOffset);
    read.fileSize = readU64 (bytes + fileSizeOffset);
    read.catalogSize = readU64 (bytes + catalogSizeOffset);
    read.payloadSize = readU64 (bytes + payloadSizeOffset);
    read.catalogCrc32 = readU32 (bytes + catalogCrcOffset);
    read.storedPayloadCrc32 = readU32 (bytes + storedPayloadCrcOffset);
    read.plainPayloadCrc32 = readU32 (bytes + plainPayloadCrcOffset);

    // Because deriveSeedIdentifier never returns 0, a plain header's zero identifier can never
    // pass as enciphered, for any key.
    const bool seedValid = read.isEnciphered
        ? read.seedIdentifier == deriveSeedIdentifier (key) && read.nonce != 0
        : read.seedIdentifier == 0 && read.nonce == 0;

    if (! seedValid)
        return juce::Result::fail ("WMC/EWMC seed identifier or nonce is invalid");

    if (read.fileSize != length || read.catalogSize == 0 || read.catalogSize > maxCatalogBytes)
        return juce::Result::fail ("WMC/EWMC declared file or catalog size is invalid");

    // catalogSize is at most 1 MiB here, so headerSize + catalogSize cannot overflow.
    const uint64_t leading = headerSize + read.catalogSize;

    // Comparing payloadSize with the headroom above leading keeps the sum from wrapping. For
    // example, a 100-byte catalog gives leading 164, so a 1000-byte payload needs fileSize exactly
    // 1164.
    if (read.payloadSize > ~uint64_t { 0 } - leading || leading + read.payloadSize != read.fileSize)
        return juce::Result::fail ("WMC/EWMC section sizes overflow or do not cover the file exactly");

    info = read;
    return juce::Result::ok();
}

void writeWmcHeader (const WmcHeaderInfo& info, uint8_t* header) noexcept
{
    using namespace wmc;

    // Zeroing first also leaves the CRC field at zero when the CRC is computed at the end.
    std::memset (header, 0, headerSize);
    std::memcpy (header + magicOffset, info.isEnciphered ? "EWMC" : "WMC\0", 4); // NOLINT(bugprone-not-null-terminated-result): a magic field, not a text
    storeLittleEndian (formatMajor, header + formatMajorOffset);
    storeLittleEndian (formatMinor, header + formatMinorOffset);
    storeLittleEndian (static_cast<uint16_t> (headerSize), header + headerSizeOffset);
    storeLittleEndian (static_cast<uint16_t> (info.isEnciphered ? flagEnciphered : 0), header + flagsOffset);
    storeLittleEndian (info.seedIdentifier, header + seedIdentifierOffset);
    storeLittleEndian (info.nonce, header + nonceOffset);
    storeLittleEndian (info.fileSize, header + fileSizeOffset);
    storeLittleEndian (info.catalogSize, header + catalogSizeOffset);
    storeLittleEndian (info.payloadSize, header + payloadSizeOffset);
    storeLittleEndian (info.catalogCrc32, header + catalogCrcOffset);
    storeLittleEndian (info.storedPayloadCrc32, header + storedPayloadCrcOffset);
    storeLittleEndian (info.plainPayloadCrc32, header + plainPayloadCrcOffset);
    // Last, over the 64 bytes with its own field still zero.
    storeLittleEndian (computeCrc32 (header, headerSize), header + headerCrcOffset);
}
} // namespace lyr
