#include "library/Crc32.h"
#include "library/ProjectFormat.h"
#include "library/ProjectReader.h"
#include "support/LyrpFixtures.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace
{
using lyrtest::LyrpFixtures;

// Seeded mutations of valid project images. Most of them repair the header fields
// and checksums they disturb, so that they reach the preflight, the JSON parser, the
// key readers and the cross-checks rather than stopping at the first CRC. Each read
// must end either with a message and an untouched catalog, or with a catalog that
// keeps every promise a successful read makes; never a crash or undefined behaviour
// (this test also runs under AddressSanitizer and UndefinedBehaviorSanitizer).
class ProjectMutator
{
public:
    explicit ProjectMutator (uint32_t seed) : random (seed) {}

    std::vector<uint8_t> mutate (const std::vector<uint8_t>& original)
    {
        auto image = original;

        switch (pick (6))
        {
            case 0: flipBits (image); break; // raw damage: checksums left stale
            case 1: editCatalog (image, [this] (std::string& t) { mutateCharacters (t); }); break;
            case 2: editCatalog (image, [this] (std::string& t) { replaceValue (t); }); break;
            case 3: editCatalog (image, [this] (std::string& t) { spliceText (t); }); break;
            case 4: mutateHeaderField (image); break;
            default: resize (image); break;
        }

        return image;
    }

private:
    size_t pick (size_t n) { return std::uniform_int_distribution<size_t> (0, n - 1) (random); }

    static uint64_t get64 (const std::vector<uint8_t>& image, size_t at)
    {
        uint64_t value = 0;

        for (int i = 7; i >= 0; --i)
            value = (value << 8) | image[at + (size_t) i];

        return value;
    }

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
        put32 (image, 60, 0);
        put32 (image, 60, lyr::computeCrc32 (image.data(), 64));
    }

    void flipBits (std::vector<uint8_t>& image)
    {
        for (size_t n = 1 + pick (4); n > 0; --n)
            image[pick (image.size())] ^= (uint8_t) (1u << pick (8));
    }

    // Replaces the catalog text and repairs the sizes and both CRCs it changes.
    template <typename Edit>
    void editCatalog (std::vector<uint8_t>& image, Edit edit)
    {
        const auto size = (size_t) get64 (image, 24);
        std::string text (reinterpret_cast<const char*> (image.data() + 64), size);
        edit (text);

        std::vector<uint8_t> rebuilt (image.begin(), image.begin() + 64);
        rebuilt.insert (rebuilt.end(), text.begin(), text.end());
        rebuilt.insert (rebuilt.end(), image.begin() + 64 + (long) size, image.end());
        put64 (rebuilt, 16, rebuilt.size());
        put64 (rebuilt, 24, text.size());
        put32 (rebuilt, 48, lyr::computeCrc32 (text.data(), text.size()));
        fixHeaderCrc (rebuilt);
        image = std::move (rebuilt);
    }

    void mutateCharacters (std::string& text)
    {
        static const char interesting[] = "{}[]\",:-.eE+0123456789 \t\\'tfnul\x01\x7f\x80\xc3\xff";

        for (size_t n = 1 + pick (4); n > 0 && ! text.empty(); --n)
        {
            const auto at = pick (text.size());
            const auto c = interesting[pick (sizeof (interesting) - 1)];

            switch (pick (3))
            {
                case 0: text[at] = c; break;
                case 1: text.erase (at, 1); break;
                default: text.insert (at, 1, c); break;
            }
        }
    }

    // Puts a value of another type or an edge of a range where a value stood.
    void replaceValue (std::string& text)
    {
        static const char* const values[] = {
            "0", "-1", "1", "2", "3", "14", "15", "16", "255", "256", "257", "999", "1000", "768000", "768001",
            "1048576", "1048577", "2147483647", "2147483648", "4294967295", "4294967296", "9223372036854775807",
            "99999999999999999999", "-9223372036854775808", "1.5", "-0", "1e308", "1e-320", "1e999999999",
            "1e9999999999", "NaN", "Infinity", "null", "true", "false", "\"\"", "\" \"", "\"identity\"",
            "\"ewmc-v1\"", "\"ewmc-v2\"", "\"user\"", "\"lyrp.preset.grand\"", "\"ir.cabinet.near\"",
            "[]", "{}", "[{}]", "[\"x\"]", "-\"9999999999999999\"",
        };

        std::vector<size_t> starts;

        for (size_t i = 1; i < text.size(); ++i)
            if (text[i - 1] == ':' || text[i - 1] == '[' || (text[i - 1] == ',' && text[i] != '"'))
                starts.push_back (i);

        if (starts.empty())
            return;

        const auto at = starts[pick (starts.size())];
        auto end = at;

        if (end < text.size() && text[end] == '"')
        {
            ++end;

            while (end < text.size() && text[end] != '"')
                end += text[end] == '\\' ? 2u : 1u;

            end = std::min (end + 1, text.size());
        }
        else
        {
            while (end < text.size() && text[end] != ',' && text[end] != '}' && text[end] != ']'
                   && text[end] != '{' && text[end] != '[')
                ++end;
        }

        text.replace (at, end - at, values[pick (std::size (values))]);
    }

    // Copies a stretch of the catalog over another place: duplicate keys, swapped
    // records, broken nesting.
    void spliceText (std::string& text)
    {
        if (text.size() < 4)
            return;

        const auto from = pick (text.size());
        const auto length = 1 + pick (std::min<size_t> (300, text.size() - from));
        const auto piece = text.substr (from, length);
        const auto to = pick (text.size());
        const auto cut = pick (std::min<size_t> (300, text.size() - to) + 1);
        text.replace (to, cut, piece);
    }

    void mutateHeaderField (std::vector<uint8_t>& image)
    {
        static const uint64_t values[] = { 0, 1, 63, 64, 65, 0xffffffffull, 0x100000ull, 0x100001ull,
                                           0x7fffffffffffffffull, 0x8000000000000000ull, ~0ull, ~0ull - 63 };
        const size_t fields[] = { 16, 24, 32, 40 };
        const auto at = fields[pick (std::size (fields))];

        switch (pick (3))
        {
            case 0: put64 (image, at, values[pick (std::size (values))]); break;
            case 1: put64 (image, at, get64 (image, at) + (uint64_t) pick (9) - 4); break;
            default: put64 (image, 4 + 4 * pick (2), random()); break; // version, flags, header size
        }

        fixHeaderCrc (image);
    }

    void resize (std::vector<uint8_t>& image)
    {
        if (pick (2) == 0)
            image.resize (pick (image.size() + 1));
        else
            image.insert (image.end(), 1 + pick (64), (uint8_t) pick (256));

        if (image.size() >= 64 && pick (2) == 0)
        {
            put64 (image, 16, image.size());
            fixHeaderCrc (image);
        }
    }

    std::mt19937 random;
};

// What any successful read promises about the catalog it hands over.
void expectCatalogKeepsItsPromises (const lyr::ProjectCatalog& catalog, size_t imageSize)
{
    const lyr::ProjectLimits limits;
    EXPECT_EQ (catalog.fileSize, (uint64_t) imageSize);
    EXPECT_EQ (64 + catalog.catalogSize + catalog.comboSize + catalog.irBlockSize, catalog.fileSize);
    EXPECT_EQ (catalog.schemaVersion, 1);
    EXPECT_NE (catalog.headerFingerprint, 0u);
    EXPECT_EQ (lyr::validateProjectModel (catalog.model, limits), "");
    ASSERT_GE (catalog.presets.size(), 1u);
    EXPECT_LE (catalog.presets.size(), 256u);
    EXPECT_LE (catalog.impulseResponses.size(), 15u);

    std::set<juce::String> presetIds;
    bool currentFound = false;

    for (const auto& preset : catalog.presets)
    {
        EXPECT_EQ (preset.validate(), "");
        EXPECT_TRUE (presetIds.insert (preset.id).second);
        EXPECT_EQ (lyr::indexOfSpeakerIrRecord (catalog.impulseResponses, preset.speakerIrId), preset.audio.irIndex);
        EXPECT_EQ (lyr::indexOfSpeakerIrRecord (catalog.impulseResponses, preset.farSpeakerIrId), preset.audio.farIrIndex);
        currentFound = currentFound || preset.id == catalog.currentPresetId;
    }

    EXPECT_TRUE (currentFound);
    EXPECT_EQ (lyr::validateSampleGroups (catalog.sampleGroups, catalog.presets, limits.maxSampleGroups), "");

    uint64_t end = 0;

    for (const auto& record : catalog.impulseResponses)
    {
        EXPECT_EQ (record.payloadOffset, end);
        EXPECT_EQ (record.payloadBytes, (uint64_t) record.channels * (uint64_t) record.frames * 4);
        end = record.payloadOffset + record.payloadBytes;
    }

    EXPECT_EQ (end, catalog.irBlockSize);
}

TEST (ProjectMutation, DamagedImagesFailCleanlyOrReadCompletely)
{
    ASSERT_TRUE (LyrpFixtures::get().isReady()) << "python3 or the LYRP fixture generator is missing";

    constexpr int iterationsPerImage = 300;
    int reads = 0, failures = 0;
    std::set<juce::String> distinctMessages;

    for (const auto* name : { "valid_v1.lyrproj", "valid_v0.lyrproj", "valid_no_irs.lyrproj" })
    {
        const auto block = LyrpFixtures::get().bytes (name);
        const auto* data = static_cast<const uint8_t*> (block.getData());
        const std::vector<uint8_t> original (data, data + block.getSize());
        ProjectMutator mutator (0x1a2b3c4du + (uint32_t) reads);

        for (int i = 0; i < iterationsPerImage; ++i)
        {
            const auto image = mutator.mutate (original);
            const auto copy = image;

            lyr::ProjectCatalog catalog;
            catalog.currentPresetId = "untouched";
            const auto message = lyr::readProjectCatalog (image.data(), image.size(), catalog, {});
            ++reads;

            ASSERT_EQ (image, copy) << "the reader changed its input";

            if (message.isNotEmpty())
            {
                ++failures;
                distinctMessages.insert (message);
                ASSERT_TRUE (message.startsWith ("LYR project: ")) << message;
                ASSERT_EQ (catalog.currentPresetId, "untouched") << message;
                ASSERT_TRUE (catalog.presets.empty()) << message;
            }
            else
            {
                SCOPED_TRACE (name + juce::String (" mutation ") + juce::String (i));
                expectCatalogKeepsItsPromises (catalog, image.size());
            }
        }
    }

    // The mutations reach well past the header: many different refusals, some successes.
    EXPECT_GT (failures, reads / 2);
    EXPECT_LT (failures, reads);
    EXPECT_GE (distinctMessages.size(), 25u);
}
} // namespace
