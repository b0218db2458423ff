/*
 * Checks the low-level pieces of the LYRP format. These are the bitwise projectCrc32 compared with
 * the table-driven computeCrc32, and the 64-byte little-endian header written by
 * storeProjectHeader and read by readProjectHeader. They also cover the header CRC that skips its
 * own field, the FNV-1a fingerprint over every header byte, and the error-message prefix. The
 * header tests share sampleHeader, whose fields hold distinct byte patterns so that any misplaced
 * or swapped byte changes the output.
 */
#include "library/ProjectFormat.h"
#include "library/Crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
TEST (ProjectFormat, bitwiseCrcEqualsTheTableDrivenCrc)
{
    const char check[] = "123456789";
    // 0xCBF43926 is the standard CRC-32 check value for the nine ASCII digits. Empty input,
    // including a null pointer with length zero, gives 0.
    EXPECT_EQ (lyr::projectCrc32 (check, 9), 0xCBF43926u);
    EXPECT_EQ (lyr::projectCrc32 (check, 0), 0u);
    EXPECT_EQ (lyr::projectCrc32 (nullptr, 0), 0u);

    // A fixed seed makes the random inputs repeat from run to run. The lengths just below, at and
    // above 64, and one just past 4096, exercise the boundary handling of both implementations.
    juce::Random random (1234);

    for (size_t length : { 1u, 2u, 3u, 63u, 64u, 65u, 1000u, 4097u })
    {
        std::vector<uint8_t> bytes (length);

        for (auto& b : bytes)
            b = (uint8_t) random.nextInt (256);

        EXPECT_EQ (lyr::projectCrc32 (bytes.data(), length), lyr::computeCrc32 (bytes.data(), length)) << length;
    }
}

// Each multi-byte field holds a pattern whose bytes all differ, such as 0x01 to 0x08 for fileSize,
// so the expected bytes reveal both each field's offset and its byte order.
lyr::ProjectHeader sampleHeader()
{
    lyr::ProjectHeader header;
    std::memcpy (header.magic, "LYRP", 4);
    header.formatMajor = 1;
    header.formatMinor = 1;
    header.flags = 1;
    header.headerSize = 64;
    header.fileSize = 0x0102030405060708ull;
    header.catalogSize = 0x1112131415161718ull;
    header.comboSize = 0x2122232425262728ull;
    header.irBlockSize = 0x3132333435363738ull;
    header.catalogCrc32 = 0x41424344u;
    header.comboCrc32 = 0x51525354u;
    header.irBlockCrc32 = 0x61626364u;
    header.headerCrc32 = 0x71727374u;
    return header;
}

TEST (ProjectFormat, headerFieldsSitLittleEndianAtTheirOffsets)
{
    uint8_t bytes[64] {};
    lyr::storeProjectHeader (sampleHeader(), bytes);

    // Layout: magic at 0, formatMajor and formatMinor as 16-bit words at 4 and 6, and flags at 8
    // and headerSize at 12 as 32-bit words. The four 64-bit sizes follow at 16, 24, 32 and 40, and
    // the four CRCs at 48, 52, 56 and 60. For example, fileSize 0x0102030405060708 is stored as 08
    // 07 06 05 04 03 02 01.
    const uint8_t expected[64] = {
        'L',
        'Y',
        'R',
        'P',
        1,
        0,
        1,
        0,
        1,
        0,
        0,
        0,
        64,
        0,
        0,
        0,
        0x08,
        0x07,
        0x06,
        0x05,
        0x04,
        0x03,
        0x02,
        0x01,
        0x18,
        0x17,
        0x16,
        0x15,
        0x14,
        0x13,
        0x12,
        0x11,
        0x28,
        0x27,
        0x26,
        0x25,
        0x24,
        0x23,
        0x22,
        0x21,
        0x38,
        0x37,
        0x36,
        0x35,
        0x34,
        0x33,
        0x32,
        0x31,
        0x44,
        0x43,
        0x42,
        0x41,
        0x54,
        0x53,
        0x52,
        0x51,
        0x64,
        0x63,
        0x62,
        0x61,
        0x74,
        0x73,
        0x72,
        0x71,
    };
    EXPECT_EQ (std::memcmp (bytes, expected, 64), 0);

    // Reading the stored bytes back restores the fields, including the 64-bit ones and the CRC in
    // the last four bytes.
    const auto back = lyr::readProjectHeader (bytes);
    EXPECT_EQ (std::memcmp (back.magic, "LYRP", 4), 0);
    EXPECT_EQ (back.fileSize, sampleHeader().fileSize);
    EXPECT_EQ (back.irBlockSize, sampleHeader().irBlockSize);
    EXPECT_EQ (back.headerCrc32, sampleHeader().headerCrc32);
    EXPECT_EQ (back.formatMinor, 1);
}

TEST (ProjectFormat, headerCrcIgnoresItsOwnFieldAndCoversEveryOtherByte)
{
    uint8_t bytes[64] {};
    lyr::storeProjectHeader (sampleHeader(), bytes);

    // The header CRC is the CRC-32 of all 64 bytes with bytes 60 to 63, the headerCrc32 field,
    // taken as zero.
    uint8_t zeroed[64];
    std::memcpy (zeroed, bytes, 64);
    std::memset (zeroed + 60, 0, 4);
    const auto crc = lyr::computeProjectHeaderCrc32 (bytes);
    EXPECT_EQ (crc, lyr::computeCrc32 (zeroed, 64));

    // Changing a byte inside that field leaves the CRC unchanged, so a stored CRC never feeds into
    // its own value.
    bytes[61] ^= 0xff;
    EXPECT_EQ (lyr::computeProjectHeaderCrc32 (bytes), crc);

    // A single flipped bit anywhere in bytes 0 to 59 must change the CRC.
    for (int i = 0; i < 60; ++i)
    {
        uint8_t changed[64];
        std::memcpy (changed, bytes, 64);
        changed[i] ^= 0x01;
        EXPECT_NE (lyr::computeProjectHeaderCrc32 (changed), crc) << i;
    }
}

TEST (ProjectFormat, fingerprintCoversAllSixtyFourStoredBytes)
{
    uint8_t bytes[64] {};
    lyr::storeProjectHeader (sampleHeader(), bytes);
    const auto fingerprint = lyr::headerFingerprint (bytes);
    EXPECT_NE (fingerprint, 0u);

    // FNV-1a 64 of 64 zero bytes, from the published offset basis and prime.
    const uint8_t zeros[64] {};
    EXPECT_EQ (lyr::headerFingerprint (zeros), 0xb9b23f3a46fd0825ull);

    // Unlike the CRC, the fingerprint must change for a flipped bit in each of the 64 bytes, the
    // stored CRC field included.
    for (int i = 0; i < 64; ++i)
    {
        uint8_t changed[64];
        std::memcpy (changed, bytes, 64);
        changed[i] ^= 0x80;
        EXPECT_NE (lyr::headerFingerprint (changed), fingerprint) << i;
    }
}

TEST (ProjectFormat, messagesCarryTheProjectPrefix)
{
    // The prefix is prepended to the message exactly as given, with a colon and a space between
    // them.
    EXPECT_EQ (lyr::prefixProjectError ("magic is not LYRP"), "LYR project: magic is not LYRP");
}
} // namespace
