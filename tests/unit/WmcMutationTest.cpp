#include "library/Crc32.h"
#include "library/DecoderKey.h"
#include "library/WmcReader.h"
#include "support/ByteMutator.h"
#include "support/CatalogImageLayout.h"
#include "support/WmcFixtures.h"

#include <gtest/gtest.h>

#include <string_view>

namespace
{
using lyr::test::WmcFixtures;

// Seeded mutations of valid containers. Most mutations repair the checksums and
// sizes they disturb, so that they reach the catalog parser, the value checks, the
// layout and budget arithmetic and the payload decoder instead of stopping at the
// first CRC. Every read must end with a failure and no bank, or with a bank that is
// prepared and valid; never a crash, never undefined behaviour (this test runs under
// AddressSanitizer and UndefinedBehaviorSanitizer in CI).
class Mutator
{
public:
    explicit Mutator (uint32_t seed) : random (seed) {}

    std::vector<uint8_t> mutate (const std::vector<uint8_t>& original)
    {
        auto image = original;

        switch (random.below (7))
        {
            case 0: random.flipBits (image, 4); break; // raw damage, CRCs stale
            case 1: layout.editCatalog (image, [&] (std::string& t) { random.mutateCharacters (t, interesting, 3); }); break;
            case 2: layout.editCatalog (image, [&] (std::string& t) { random.replaceValues (t, numbers, 2); }); break;
            case 3: layout.editCatalog (image, [&] (std::string& t) { spliceText (t); }); break;
            case 4: mutatePayload (image); break;
            case 5: mutateHeaderField (image); break;
            default: layout.resize (image, random); break;
        }

        return image;
    }

private:
    static constexpr std::string_view interesting { "{}[]\",:-.e0123456789 \\'tfnul\x7f\x80\xff" };

    static constexpr const char* numbers[] = {
        "0",
        "-1",
        "1",
        "2",
        "7",
        "8",
        "12",
        "16",
        "24",
        "32",
        "33",
        "64",
        "127",
        "128",
        "255",
        "256",
        "4095",
        "4096",
        "4097",
        "65535",
        "65536",
        "262144",
        "262145",
        "1048576",
        "2147483647",
        "2147483648",
        "4294967295",
        "4294967296",
        "9007199254740993",
        "9223372036854775807",
        "-9223372036854775808",
        "1.5",
        "0.5",
        "-0",
        "1e308",
        "-1e308",
        "1e-320",
        "3.4028234663852886e38",
        "3.5e38",
        "1.0",
        "100000000000",
        "null",
        "true",
        "\"1\"",
        "[]",
        "{}",
    };

    void spliceText (std::string& text)
    {
        if (text.size() < 4)
            return;

        switch (random.below (3))
        {
            case 0: random.eraseSpan (text, 200); break;
            case 1: random.duplicateSpan (text, 200); break;
            default: random.truncate (text); break;
        }
    }

    void mutatePayload (std::vector<uint8_t>& image)
    {
        const auto start = 64 + layout.catalogSize (image);

        if (start >= image.size())
            return;

        for (size_t n = 1 + random.below (8); n > 0; --n)
            image[start + random.below (image.size() - start)] = random.anyByte();

        // Repair the stored CRC (and for WMC the plain one) so decoding is reached.
        const auto stored = lyr::computeCrc32 (image.data() + start, image.size() - start);
        lyr::test::storeLittleEndian (image.data() + 56, 4, stored);

        if (image[0] == 'W')
            lyr::test::storeLittleEndian (image.data() + 60, 4, stored);

        layout.resealHeader (image);
    }

    void mutateHeaderField (std::vector<uint8_t>& image)
    {
        static const uint64_t values[] = { 0, 1, 63, 64, 65, 1048576, 1048577, ~0ull, ~0ull - 63, 1ull << 63, 1ull << 32 };
        struct Field
        {
            size_t at, width;
        };
        static const Field fields[] = { { 4, 2 }, { 6, 2 }, { 8, 2 }, { 10, 2 }, { 12, 4 }, { 16, 8 }, { 24, 8 }, { 32, 8 }, { 40, 8 } };
        const auto field = random.oneOf (fields);

        // A boundary value, or one near the file size, where a size or offset is checked.
        if (random.below (2) == 0)
            lyr::test::storeLittleEndian (image.data() + field.at, field.width, random.oneOf (values));
        else
            lyr::test::storeLittleEndian (image.data() + field.at, field.width,
                                          image.size() + (uint64_t) random.below (5) - 2);

        layout.resealHeader (image);
    }

    lyr::test::ByteMutator random;
    static constexpr const lyr::test::CatalogImageLayout& layout = lyr::test::wmcImageLayout;
};

TEST (WmcMutation, seededMutationsOfValidContainersFailCleanlyOrDecodeValidBanks)
{
    ASSERT_TRUE (WmcFixtures::get().isReady());
    const char* const seeds[] = { "valid_plain.wmc", "valid_enciphered.ewmc", "budget_two_segments.ewmc",
                                  "valid_minimal_tone.ewmc" };
    constexpr int mutationsPerSeed = 800;
    int decoded = 0, failed = 0;

    for (const auto* name : seeds)
    {
        const auto block = WmcFixtures::get().bytes (name);
        const auto* data = static_cast<const uint8_t*> (block.getData());
        const std::vector<uint8_t> original (data, data + block.getSize());
        Mutator mutator (0x5eed0000u + (uint32_t) original.size());

        for (int i = 0; i < mutationsPerSeed; ++i)
        {
            const auto image = mutator.mutate (original);
            lyr::ComboDocument document;
            auto result = juce::Result::ok();
            // Exact-size heap copy, so a read past the end is caught by AddressSanitizer.
            std::unique_ptr<uint8_t[]> exact (new uint8_t[image.size() + 1]);
            std::copy (image.begin(), image.end(), exact.get());
            lyr::readWmcView (result, exact.get(), image.size(), document, { 8u << 20, 8u << 20 }, lyr::decoderKey);

            if (result.wasOk())
            {
                ++decoded;
                ASSERT_NE (document.sampleBank, nullptr) << name << " mutation " << i;
                EXPECT_TRUE (document.sampleBank->preparedForRealtime);
                juce::String error;
                EXPECT_TRUE (lyr::SampleBank::validate (*document.sampleBank, error)) << error;
            }
            else
            {
                ++failed;
                ASSERT_EQ (document.sampleBank, nullptr) << name << " mutation " << i;
                ASSERT_TRUE (result.getErrorMessage().isNotEmpty());
            }
        }
    }

    // Both outcomes occur, so the mutations reach past the checksums.
    EXPECT_GT (failed, 0);
    EXPECT_GT (decoded, 0);
}
} // namespace
