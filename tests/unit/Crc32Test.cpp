/*
 * Tests lyr's CRC-32 functions against zlib's crc32 and against a reference that works one bit at
 * a time. The checks cover known text vectors, table entries, zero-length input, every short
 * length at sixteen start alignments, lengths around the 1 KiB lane strides, and chunked or
 * byte-at-a-time runs. The incremental path starts from crc32InitialState, calls updateCrc32 and
 * ends with finishCrc32; computeCrc32 and Crc32Accumulator must give the same value as that path.
 * Random inputs come from fixed mt19937 seeds, so a failure repeats on every run.
 */
#include "library/Crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
// Only the low byte of each 32-bit generator output is kept; the fixed seed gives the same bytes
// every run.
std::vector<uint8_t> randomBytes (size_t count, uint32_t seed)
{
    std::mt19937 generator (seed);
    std::vector<uint8_t> bytes (count);

    for (auto& b : bytes)
        b = static_cast<uint8_t> (generator());

    return bytes;
}

uint32_t zlibCrc (const uint8_t* data, size_t length)
{
    // crc32 called with a null buffer returns zlib's starting value for a run.
    uLong crc = crc32 (0L, nullptr, 0);

    while (length > 0)
    {
        // zlib takes a uInt length, so input is fed in pieces of at most 1 GiB; this keeps the
        // helper correct for any size_t length.
        const auto piece = static_cast<uInt> (std::min<size_t> (length, 1u << 30));
        crc = crc32 (crc, data, piece);
        data += piece;
        length -= piece;
    }

    return static_cast<uint32_t> (crc);
}

// The definition, one bit at a time.
uint32_t bitwiseCrc (const uint8_t* data, size_t length)
{
    // The register starts at all ones and the result is inverted, so empty input gives ~0xFFFFFFFF
    // = 0.
    uint32_t state = 0xFFFFFFFFu;

    for (size_t i = 0; i < length; ++i)
    {
        state ^= data[i];

        // Shifts right and XORs in the reflected polynomial whenever the bit shifted out is 1,
        // eight times per byte.
        for (int bit = 0; bit < 8; ++bit)
            state = (state & 1u) != 0 ? (state >> 1) ^ 0xEDB88320u : state >> 1;
    }

    return ~state;
}

TEST (Crc32, knownVectors)
{
    struct Case
    {
        std::string text;
        uint32_t crc;
    };
    // Includes the empty text, which must give 0, and 32-byte runs of 0x00 and of 0xFF, which show
    // whether the all-ones start is applied.
    const std::vector<Case> cases {
        { "", 0x00000000u },
        { "a", 0xE8B7BE43u },
        { "abc", 0x352441C2u },
        { "123456789", 0xCBF43926u },
        { "The quick brown fox jumps over the lazy dog", 0x414FA339u },
        { std::string (32, '\0'), 0x190A55ADu },
        { std::string (32, '\xff'), 0xFF6CAB0Bu },
    };

    for (const auto& c : cases)
        EXPECT_EQ (lyr::computeCrc32 (c.text.data(), c.text.size()), c.crc) << '"' << c.text << '"';
}

// Entry 128 equals the polynomial: the byte 0x80 reaches the low bit after seven plain shifts, and
// the eighth shift XORs the polynomial in alone.
TEST (Crc32, tableIsTheReflectedPolynomialTable)
{
    EXPECT_EQ (lyr::crc32Table[0], 0u);
    EXPECT_EQ (lyr::crc32Table[1], 0x77073096u);
    EXPECT_EQ (lyr::crc32Table[128], 0xEDB88320u);
    EXPECT_EQ (lyr::crc32Table[255], 0x2D02EF8Du);
}

TEST (Crc32, zeroLengthIsZeroEvenWithoutData)
{
    // A null pointer with length 0 must not be read and gives 0, the CRC of empty input.
    EXPECT_EQ (lyr::computeCrc32 (nullptr, 0), 0u);
    const uint8_t byte = 0x55;
    EXPECT_EQ (lyr::computeCrc32 (&byte, 0), 0u);
}

// Every length around the sixteen-byte stride, at every alignment, against zlib and
// against the bitwise definition.
TEST (Crc32, matchesZlibAndBitwiseAtEveryLengthAndAlignment)
{
    const auto bytes = randomBytes (300, 1);

    // The step is 1 below length 70 and 37 above, so every short length is hit and longer ones are
    // sampled up to the end of the 300-byte buffer.
    for (size_t offset = 0; offset < 16; ++offset)
        for (size_t length = 0; length + offset <= bytes.size(); length += (length < 70 ? 1 : 37))
        {
            const auto* p = bytes.data() + offset;
            const auto crc = lyr::computeCrc32 (p, length);
            ASSERT_EQ (crc, zlibCrc (p, length)) << "offset " << offset << " length " << length;
            ASSERT_EQ (crc, bitwiseCrc (p, length)) << "offset " << offset << " length " << length;
        }
}

// Long runs are folded in three side-by-side lanes of 1 KiB each; lengths around
// those strides and their multiples must agree with zlib too.
TEST (Crc32, matchesZlibAroundTheLaneStrides)
{
    const auto bytes = randomBytes (40000, 3);

    // Each base is a multiple of 1024. The 17 lengths on either side cover just short of, exactly
    // at and just past each stride, and offset 3 moves the start off alignment; the bound length <
    // size - 3 keeps offset 3 inside the buffer.
    for (size_t base : { size_t { 1024 }, size_t { 2048 }, size_t { 3072 }, size_t { 6144 }, size_t { 36864 } })
        for (size_t length = base - 17; length <= base + 17 && length < bytes.size() - 3; ++length)
            for (size_t offset : { size_t { 0 }, size_t { 3 } })
                ASSERT_EQ (lyr::computeCrc32 (bytes.data() + offset, length), zlibCrc (bytes.data() + offset, length))
                    << "offset " << offset << " length " << length;

    // A running register that does not start at the initial value goes through the lanes too.
    const uint32_t head = lyr::updateCrc32 (lyr::crc32InitialState, bytes.data(), 5);
    // After 5 bytes the register is mid-stream rather than at the start value; continuing 20000
    // more bytes must equal zlib over all 20005.
    EXPECT_EQ (lyr::finishCrc32 (lyr::updateCrc32 (head, bytes.data() + 5, 20000)), zlibCrc (bytes.data(), 20005));
}

TEST (Crc32, chunkedAndBytewiseRunsEqualOnePass)
{
    // Over 3 MiB with an uneven tail, so each chunk size below leaves a partial last chunk.
    const auto bytes = randomBytes ((3u << 20) + 12345u, 2);
    const auto whole = lyr::computeCrc32 (bytes.data(), bytes.size());
    ASSERT_EQ (whole, zlibCrc (bytes.data(), bytes.size()));

    for (size_t chunk : { size_t { 1 } << 20, size_t { 4093 }, size_t { 17 } })
    {
        uint32_t state = lyr::crc32InitialState;

        for (size_t start = 0; start < bytes.size(); start += chunk)
            state = lyr::updateCrc32 (state, bytes.data() + start, std::min (chunk, bytes.size() - start));

        EXPECT_EQ (lyr::finishCrc32 (state), whole) << "chunk " << chunk;
    }

    uint32_t state = lyr::crc32InitialState;

    // Uses the single-byte overload of updateCrc32 over the first 100000 bytes.
    for (size_t i = 0; i < 100000; ++i)
        state = lyr::updateCrc32 (state, bytes[i]);

    EXPECT_EQ (lyr::finishCrc32 (state), lyr::computeCrc32 (bytes.data(), 100000));

    // Mixes buffer and single-byte add calls; the pieces together must give the one-pass value.
    lyr::Crc32Accumulator accumulator;
    accumulator.add (bytes.data(), 1000);
    accumulator.add (bytes[1000]);
    accumulator.add (bytes.data() + 1001, bytes.size() - 1001);
    EXPECT_EQ (accumulator.getValue(), whole);

    accumulator.reset();
    // After reset the accumulator reports 0, the same as the CRC of empty input.
    EXPECT_EQ (accumulator.getValue(), 0u);
}
} // namespace
