#pragma once

#include "library/LittleEndian.h"
#include "library/WmcReadLimits.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace lyr
{
// Byte layout of a WMC/EWMC container: a 64-byte little-endian header, a UTF-8 JSON
// catalog, then the payload, back to back.
namespace wmc
{
constexpr uint64_t headerSize = 64;
constexpr uint64_t maxCatalogBytes = 1048576;
constexpr uint16_t formatMajor = 1;
constexpr uint16_t formatMinor = 0;
constexpr uint16_t flagEnciphered = 1;

constexpr size_t magicOffset = 0;
constexpr size_t formatMajorOffset = 4;
constexpr size_t formatMinorOffset = 6;
constexpr size_t headerSizeOffset = 8;
constexpr size_t flagsOffset = 10;
constexpr size_t seedIdentifierOffset = 12;
constexpr size_t nonceOffset = 16;
constexpr size_t fileSizeOffset = 24;
constexpr size_t catalogSizeOffset = 32;
constexpr size_t payloadSizeOffset = 40;
constexpr size_t headerCrcOffset = 48;
constexpr size_t catalogCrcOffset = 52;
constexpr size_t storedPayloadCrcOffset = 56;
constexpr size_t plainPayloadCrcOffset = 60;

constexpr const char* payloadEncoding = "modular-dpcm-le-v1";

// Work between two polls of a cancel flag while reading or checksumming.
constexpr uint64_t pieceBytes = 1048576;

inline uint16_t readU16 (const uint8_t* p) noexcept { return loadLittleEndian<uint16_t> (p); }
inline uint32_t readU32 (const uint8_t* p) noexcept { return loadLittleEndian<uint32_t> (p); }
inline uint64_t readU64 (const uint8_t* p) noexcept { return loadLittleEndian<uint64_t> (p); }
} // namespace wmc

// The header's variable fields: what the header check hands on to the catalog and
// payload steps, and what the writer fills in. The rest of the 64 bytes (magic,
// version, header size, flags, header CRC) follows from these.
struct WmcHeaderInfo
{
    bool isEnciphered = false;
    uint32_t seedIdentifier = 0;
    uint64_t nonce = 0;
    uint64_t fileSize = 0;
    uint64_t catalogSize = 0;
    uint64_t payloadSize = 0;
    uint32_t catalogCrc32 = 0;
    uint32_t storedPayloadCrc32 = 0;
    uint32_t plainPayloadCrc32 = 0;
};

// Checks the fixed header of `length` container bytes against the limits and the
// key, in the format's fixed order; the first failure is returned. On success `info`
// holds the header's fields. Pure; any thread.
[[nodiscard]] juce::Result readWmcHeader (const uint8_t* bytes, uint64_t length, const WmcReadLimits& limits,
                                          uint64_t key, WmcHeaderInfo& info);

// Writes the 64 header bytes for `info`, the header CRC last. Pure; any thread.
void writeWmcHeader (const WmcHeaderInfo& info, uint8_t* header) noexcept;
} // namespace lyr
