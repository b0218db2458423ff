#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

namespace lyr
{
// The fixed frame of a ".lyrproj" image: a 64-byte little-endian header, then the
// catalog text, the embedded EWMC container and the impulse-response block, back to
// back. Everything here is a pure function of its arguments: any thread.

constexpr size_t projectHeaderSize = 64;
constexpr uint16_t projectFormatMajor = 1;
constexpr uint16_t projectFormatMinorWritten = 1;
constexpr uint32_t projectFlags = 1;

// Byte offsets of the header fields.
namespace projectHeaderOffset
{
constexpr size_t magic = 0;
constexpr size_t formatMajor = 4;
constexpr size_t formatMinor = 6;
constexpr size_t flags = 8;
constexpr size_t headerSize = 12;
constexpr size_t fileSize = 16;
constexpr size_t catalogSize = 24;
constexpr size_t comboSize = 32;
constexpr size_t irBlockSize = 40;
constexpr size_t catalogCrc32 = 48;
constexpr size_t comboCrc32 = 52;
constexpr size_t irBlockCrc32 = 56;
constexpr size_t headerCrc32 = 60;
} // namespace projectHeaderOffset

// The header's fields as stored; nothing here is checked.
struct ProjectHeader
{
    char magic[4] {};
    uint16_t formatMajor = 0;
    uint16_t formatMinor = 0;
    uint32_t flags = 0;
    uint32_t headerSize = 0;
    uint64_t fileSize = 0;
    uint64_t catalogSize = 0;
    uint64_t comboSize = 0;
    uint64_t irBlockSize = 0;
    uint32_t catalogCrc32 = 0;
    uint32_t comboCrc32 = 0;
    uint32_t irBlockCrc32 = 0;
    uint32_t headerCrc32 = 0;
};

// Where the sections of an image that passed the reader lie. The pointers point into
// the caller's image, which must outlive any use of them.
struct ProjectSectionSpans
{
    const uint8_t* image = nullptr;
    const uint8_t* catalog = nullptr;
    const uint8_t* combo = nullptr;
    const uint8_t* irBlock = nullptr;
    uint64_t fileSize = 0;
    uint64_t catalogSize = 0;
    uint64_t comboSize = 0;
    uint64_t irBlockSize = 0;
};

// Reads the 64 header bytes at `bytes`.
ProjectHeader readProjectHeader (const uint8_t* bytes) noexcept;

// Stores every field of `header` into 64 bytes at `bytes`, `headerCrc32` as given.
void storeProjectHeader (const ProjectHeader& header, uint8_t* bytes) noexcept;

// The CRC-32 of the 64 header bytes with the header CRC field taken as zero.
uint32_t computeProjectHeaderCrc32 (const uint8_t* headerBytes) noexcept;

// The standard CRC-32, computed bit by bit (the same value as computeCrc32).
uint32_t projectCrc32 (const void* data, uint64_t length) noexcept;

// FNV-1a 64 of the 64 header bytes as stored; never 0. Identifies one revision of a
// project image.
uint64_t headerFingerprint (const uint8_t* headerBytes) noexcept;

// Every failure text of project reading, decoding, validation and writing starts
// with this prefix; callers above put their own in front of it.
juce::String prefixProjectError (const juce::String& message);
} // namespace lyr
