/*
 * These tests check the keystream three ways. Applying it in random pieces, in place or copied,
 * must give the same bytes as a byte-by-byte reference built from keystreamWord. Changing the
 * decoder key, the nonce or the sample number must change the derived key, and seed identifiers
 * must be nonzero. combineCrc32 must agree with a one-pass CRC and with zlib's crc32_combine64.
 */
#include "library/WmcKeystream.h"
#include "library/Crc32.h"
#include "library/Crc32Combine.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace
{
// Byte j of a sample is XORed with byte (j mod 8) of word (j div 8), least
// significant first: the definition, byte by byte.
std::vector<uint8_t> referenceKeystream (uint64_t sampleKey, size_t length)
{
    std::vector<uint8_t> bytes (length);

    for (size_t j = 0; j < length; ++j)
        bytes[j] = (uint8_t) (lyr::keystreamWord (sampleKey, j / 8) >> (8 * (j % 8)));

    return bytes;
}

TEST (WmcKeystream, anyPartitionOfASampleGivesTheDefinedStream)
{
    // Fixed seeds keep the data and the piece sizes the same on every run.
    std::mt19937 random (7);
    const auto key = lyr::deriveSampleKey (0x0123456789ABCDEFull, 42, 3);
    const size_t length = 1000;
    const auto expected = referenceKeystream (key, length);

    for (int trial = 0; trial < 200; ++trial)
    {
        // copied starts zeroed and is filled only by the two-buffer form of applyKeystream.
        std::vector<uint8_t> source (length), inPlace (length), copied (length);

        for (auto& b : source)
            b = (uint8_t) random();

        inPlace = source;
        size_t at = 0;

        // Pieces of 0..20 bytes, starting anywhere inside a word.
        while (at < length)
        {
            // A piece can be 0 bytes, so empty calls are exercised. The min keeps the last piece
            // inside the buffer, and passing at as the stream position lets a piece resume
            // mid-word.
            const auto piece = std::min<size_t> (length - at, random() % 21);
            lyr::applyKeystream (inPlace.data() + at, piece, key, at);
            lyr::applyKeystream (copied.data() + at, source.data() + at, piece, key, at);
            at += piece;
        }

        for (size_t j = 0; j < length; ++j)
        {
            // Every byte must equal the source XOR the reference stream, whatever the partition
            // was.
            ASSERT_EQ (inPlace[j], (uint8_t) (source[j] ^ expected[j])) << "trial " << trial << " byte " << j;
            ASSERT_EQ (copied[j], inPlace[j]);
        }
    }
}

TEST (WmcKeystream, keysSeparateSamplesNoncesAndDecoders)
{
    const uint64_t key = 0xB7E151628AED2A6Bull;
    const auto base = lyr::deriveSampleKey (key, 1, 1);
    EXPECT_NE (base, lyr::deriveSampleKey (key, 1, 2));
    EXPECT_NE (base, lyr::deriveSampleKey (key, 2, 1));
    EXPECT_NE (base, lyr::deriveSampleKey (key ^ 1, 1, 1));
    EXPECT_NE (lyr::keystreamWord (base, 0), lyr::keystreamWord (base, 1));

    std::mt19937_64 random (11);

    // A plain header carries seed identifier 0, so a derived identifier must never be 0 for any
    // key.
    for (int i = 0; i < 10000; ++i)
        ASSERT_NE (lyr::deriveSeedIdentifier (random()), 0u);

    EXPECT_NE (lyr::deriveSeedIdentifier (key), lyr::deriveSeedIdentifier (key + 1));
}

TEST (Crc32Combine, matchesZlibAndAOnePassChecksum)
{
    std::mt19937 random (3);
    std::vector<uint8_t> data (70000);

    for (auto& b : data)
        b = (uint8_t) random();

    // The splits include an empty first half (0) and an empty second half (70000), plus points
    // around 8 and 65536.
    const size_t splits[] = { 0, 1, 7, 8, 4096, 65535, 69999, 70000 };

    for (const auto split : splits)
    {
        const auto first = lyr::computeCrc32 (data.data(), split);
        const auto second = lyr::computeCrc32 (data.data() + split, data.size() - split);
        const auto whole = lyr::computeCrc32 (data.data(), data.size());
        // The length passed to combineCrc32 is that of the second piece only.
        EXPECT_EQ (lyr::combineCrc32 (first, second, data.size() - split), whole) << split;
    }

    for (int i = 0; i < 100; ++i)
    {
        const uint32_t a = random(), b = random();
        // Every third length is multiplied by 4096, which takes it past 32 bits.
        const uint64_t length = (uint64_t) random() * ((i % 3 == 0) ? 4096u : 1u);
        EXPECT_EQ (lyr::combineCrc32 (a, b, length), (uint32_t) crc32_combine64 (a, b, (z_off64_t) length));
    }
}
} // namespace
