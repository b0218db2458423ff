#include "library/Crc32.h"
#include "library/DecoderKey.h"
#include "library/WmcFormat.h"
#include "library/WmcReader.h"
#include "support/WmcFixtures.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
using lyrtest::WmcFixtures;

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

        switch (pick (7))
        {
            case 0: flipBits (image); break;                                // raw damage, CRCs stale
            case 1: editCatalog (image, [&] (std::string& t) { mutateCharacters (t); }); break;
            case 2: editCatalog (image, [&] (std::string& t) { replaceNumber (t); }); break;
            case 3: editCatalog (image, [&] (std::string& t) { spliceText (t); }); break;
            case 4: mutatePayload (image); break;
            case 5: mutateHeaderField (image); break;
            default: resize (image); break;
        }

        return image;
    }

private:
    size_t pick (size_t n) { return std::uniform_int_distribution<size_t> (0, n - 1) (random); }

    static uint64_t catalogSize (const std::vector<uint8_t>& image) { return lyr::wmc::readU64 (image.data() + 32); }

    static void put32 (std::vector<uint8_t>& image, size_t at, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            image[at + (size_t) i] = (uint8_t) (value >> (8 * i));
    }

    static void put64 (std::vector<uint8_t>& image, size_t at, uint64_t value)
    {
        for (int i = 0; i < 8; ++i)
            image[at + (size_t) i] = (uint8_t) (value >> (8 * i));
    }

    static void fixHeaderCrc (std::vector<uint8_t>& image)
    {
        put32 (image, 48, 0);
        put32 (image, 48, lyr::computeCrc32 (image.data(), 64));
    }

    void flipBits (std::vector<uint8_t>& image)
    {
        for (size_t n = 1 + pick (4); n > 0; --n)
            image[pick (image.size())] ^= (uint8_t) (1u << pick (8));
    }

    template <typename Edit>
    void editCatalog (std::vector<uint8_t>& image, Edit edit)
    {
        const auto size = (size_t) catalogSize (image);
        std::string text (reinterpret_cast<const char*> (image.data() + 64), size);
        edit (text);

        std::vector<uint8_t> rebuilt (image.begin(), image.begin() + 64);
        rebuilt.insert (rebuilt.end(), text.begin(), text.end());
        rebuilt.insert (rebuilt.end(), image.begin() + 64 + (long) size, image.end());
        put64 (rebuilt, 24, rebuilt.size());
        put64 (rebuilt, 32, text.size());
        put32 (rebuilt, 52, lyr::computeCrc32 (text.data(), text.size()));
        fixHeaderCrc (rebuilt);
        image = std::move (rebuilt);
    }

    void mutateCharacters (std::string& text)
    {
        static const char interesting[] = "{}[]\",:-.e0123456789 \\'tfnul\x7f\x80\xff";

        for (size_t n = 1 + pick (3); n > 0 && ! text.empty(); --n)
        {
            const auto at = pick (text.size());

            switch (pick (3))
            {
                case 0: text[at] = interesting[pick (sizeof (interesting) - 1)]; break;
                case 1: text.erase (at, 1); break;
                default: text.insert (at, 1, interesting[pick (sizeof (interesting) - 1)]); break;
            }
        }
    }

    void replaceNumber (std::string& text)
    {
        static const char* const numbers[] = {
            "0", "-1", "1", "2", "7", "8", "12", "16", "24", "32", "33", "64", "127", "128", "255", "256",
            "4095", "4096", "4097", "65535", "65536", "262144", "262145", "1048576", "2147483647",
            "2147483648", "4294967295", "4294967296", "9007199254740993", "9223372036854775807",
            "-9223372036854775808", "1.5", "0.5", "-0", "1e308", "-1e308", "1e-320", "3.4028234663852886e38",
            "3.5e38", "1.0", "100000000000", "null", "true", "\"1\"", "[]", "{}",
        };

        std::vector<size_t> starts;

        for (size_t i = 0; i < text.size(); ++i)
            if ((text[i] >= '0' && text[i] <= '9') && (i == 0 || ! (text[i - 1] >= '0' && text[i - 1] <= '9')))
                starts.push_back (i);

        if (starts.empty())
            return;

        for (size_t n = 1 + pick (2); n > 0; --n)
        {
            const auto at = starts[pick (starts.size())];

            if (at >= text.size())
                continue;

            auto end = at;

            while (end < text.size() && (std::isdigit ((unsigned char) text[end]) || text[end] == '.'
                                         || text[end] == 'e' || text[end] == '-' || text[end] == '+'))
                ++end;

            text.replace (at, end - at, numbers[pick (std::size (numbers))]);
        }
    }

    void spliceText (std::string& text)
    {
        if (text.size() < 4)
            return;

        const auto from = pick (text.size());
        const auto length = pick (std::min<size_t> (200, text.size() - from)) + 1;

        switch (pick (3))
        {
            case 0: text.erase (from, length); break;                                          // drop a span
            case 1: text.insert (pick (text.size()), text.substr (from, length)); break;       // duplicate a span
            default: text.resize (pick (text.size())); break;                                  // cut short
        }
    }

    void mutatePayload (std::vector<uint8_t>& image)
    {
        const auto start = 64 + (size_t) catalogSize (image);

        if (start >= image.size())
            return;

        for (size_t n = 1 + pick (8); n > 0; --n)
            image[start + pick (image.size() - start)] = (uint8_t) random();

        // Repair the stored CRC (and for WMC the plain one) so decoding is reached.
        const auto stored = lyr::computeCrc32 (image.data() + start, image.size() - start);
        put32 (image, 56, stored);

        if (image[0] == 'W')
            put32 (image, 60, stored);

        fixHeaderCrc (image);
    }

    void mutateHeaderField (std::vector<uint8_t>& image)
    {
        static const uint64_t values[] = { 0, 1, 63, 64, 65, 1048576, 1048577, ~0ull, ~0ull - 63, 1ull << 63, 1ull << 32 };
        static const size_t offsets[] = { 4, 6, 8, 10, 12, 16, 24, 32, 40 };
        const auto at = offsets[pick (std::size (offsets))];
        const auto value = pick (2) == 0 ? values[pick (std::size (values))]
                                         : lyr::wmc::readU64 (image.data() + 24) + (uint64_t) pick (5) - 2;

        if (at < 12)
        {
            image[at] = (uint8_t) value;
            image[at + 1] = (uint8_t) (value >> 8);
        }
        else if (at == 12)
            put32 (image, at, (uint32_t) value);
        else
            put64 (image, at, value);

        fixHeaderCrc (image);
    }

    void resize (std::vector<uint8_t>& image)
    {
        if (pick (2) == 0)
            image.resize (pick (image.size() + 1));
        else
            image.resize (image.size() + 1 + pick (64), (uint8_t) random());

        if (image.size() >= 64 && pick (2) == 0)
        {
            put64 (image, 24, image.size());
            fixHeaderCrc (image);
        }
    }

    std::mt19937 random;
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
