#include "library/Crc32.h"
#include "library/ProjectDecoder.h"
#include "library/ProjectValidation.h"
#include "library/ProjectWriter.h"
#include "library/WmcFormat.h"

#include "support/LyrpFixtures.h"
#include "support/ProjectDocumentBuilder.h"
#include "support/ProjectImageParts.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace
{
using lyrtest::LyrpFixtures;
using lyrtest::ProjectImageParts;

// Seeded mutations of whole project images aimed past catalog reading: the embedded
// container's bytes and catalog, the impulse-response block and records, and the
// project catalog's values, each with the checksums it disturbs repaired (the
// container's own included) so that the damage reaches the container reader, the
// bank validation, the speaker resolution and the document validation. Every decode
// must end with one prefixed message and an untouched document, or with a document
// that validates; never a crash or undefined behaviour (this test also runs under
// AddressSanitizer and UndefinedBehaviorSanitizer).
class DecodeMutator
{
public:
    explicit DecodeMutator (uint32_t seed) : random (seed) {}

    std::vector<uint8_t> mutate (const ProjectImageParts& original)
    {
        auto parts = original;

        switch (pick (7))
        {
            case 0: return flipAnywhere (parts.assemble());
            case 1: flipBytes (parts.combo, (size_t) lyr::wmc::headerSize); break;
            case 2: editContainerCatalog (parts, [this] (std::string& t) { mutateCharacters (t); }); break;
            case 3: editContainerCatalog (parts, [this] (std::string& t) { replaceValue (t); }); break;
            case 4: editImpulseResponses (parts); break;
            case 5: replaceValue (parts.catalog); break;
            default: changeCurrentPreset (parts); break;
        }

        return parts.assemble();
    }

private:
    size_t pick (size_t n) { return std::uniform_int_distribution<size_t> (0, n - 1) (random); }

    std::vector<uint8_t> flipAnywhere (std::vector<uint8_t> image)
    {
        for (size_t i = 0, n = 1 + pick (4); i < n; ++i)
            image[pick (image.size())] ^= (uint8_t) (1u << pick (8));

        return image;
    }

    void flipBytes (std::vector<uint8_t>& bytes, size_t from)
    {
        if (bytes.size() <= from)
            return;

        for (size_t i = 0, n = 1 + pick (3); i < n; ++i)
            bytes[from + pick (bytes.size() - from)] ^= (uint8_t) (1u << pick (8));
    }

    static void put32 (uint8_t* p, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            p[i] = (uint8_t) (v >> (8 * i));
    }

    static void put64 (uint8_t* p, uint64_t v)
    {
        for (int i = 0; i < 8; ++i)
            p[i] = (uint8_t) (v >> (8 * i));
    }

    // The container's catalog edited as text, with the container's sizes, catalog CRC
    // and header CRC made consistent again (its payload CRCs stay right).
    template <typename Edit>
    void editContainerCatalog (ProjectImageParts& parts, Edit&& edit)
    {
        auto& combo = parts.combo;
        const auto catalogSize = (size_t) lyr::wmc::readU64 (combo.data() + lyr::wmc::catalogSizeOffset);
        std::string text (combo.begin() + 64, combo.begin() + 64 + (long) catalogSize);
        edit (text);

        std::vector<uint8_t> rebuilt (combo.begin(), combo.begin() + 64);
        rebuilt.insert (rebuilt.end(), text.begin(), text.end());
        rebuilt.insert (rebuilt.end(), combo.begin() + 64 + (long) catalogSize, combo.end());

        put64 (rebuilt.data() + lyr::wmc::fileSizeOffset, rebuilt.size());
        put64 (rebuilt.data() + lyr::wmc::catalogSizeOffset, text.size());
        put32 (rebuilt.data() + lyr::wmc::catalogCrcOffset, lyr::computeCrc32 (text.data(), text.size()));
        put32 (rebuilt.data() + lyr::wmc::headerCrcOffset, 0);
        put32 (rebuilt.data() + lyr::wmc::headerCrcOffset, lyr::computeCrc32 (rebuilt.data(), 64));
        combo = std::move (rebuilt);
    }

    // Block bytes changed; with even odds the records' CRCs follow, so the values are read.
    void editImpulseResponses (ProjectImageParts& parts)
    {
        if (parts.irBlock.empty())
            return;

        for (size_t i = 0, n = 1 + pick (4); i < n; ++i)
        {
            const auto at = pick (parts.irBlock.size());
            parts.irBlock[at] = pick (2) == 0 ? (uint8_t) (1u << pick (8)) ^ parts.irBlock[at] : (uint8_t) pick (256);
        }

        if (pick (2) == 0)
            return;

        auto catalog = parts.catalogJson();

        for (auto& record : *catalog["impulseResponses"].getArray())
        {
            const auto offset = (size_t) (juce::int64) record["payloadOffset"];
            const auto bytes = (size_t) (juce::int64) record["payloadBytes"];
            record.getDynamicObject()->setProperty ("crc32", (juce::int64) lyr::computeCrc32 (parts.irBlock.data() + offset, bytes));
        }

        parts.setCatalogJson (catalog);
    }

    void changeCurrentPreset (ProjectImageParts& parts)
    {
        auto catalog = parts.catalogJson();
        const auto& presets = *catalog["presets"].getArray();
        catalog.getDynamicObject()->setProperty ("currentPresetId", presets[(int) pick ((size_t) presets.size())]["id"]);
        parts.setCatalogJson (catalog);
    }

    void mutateCharacters (std::string& text)
    {
        static const char pool[] = "0123456789-+.eE,:[]{}\"\\ntfl ";

        for (size_t i = 0, n = 1 + pick (3); i < n && ! text.empty(); ++i)
        {
            const auto at = pick (text.size());

            switch (pick (3))
            {
                case 0: text[at] = pool[pick (sizeof (pool) - 1)]; break;
                case 1: text.insert (at, 1, pool[pick (sizeof (pool) - 1)]); break;
                default: text.erase (at, 1); break;
            }
        }
    }

    // One number, boolean or null of the text replaced by a value chosen to sit on or
    // beyond a boundary.
    void replaceValue (std::string& text)
    {
        static const char* const values[] = { "0", "1", "-1", "2", "15", "16", "127", "128", "255", "4096", "4097",
                                               "65535", "2147483647", "2147483648", "-2147483649", "1e308", "-1e308",
                                               "0.5", "-0.0", "1e-320", "4294967295", "4294967296", "null", "true",
                                               "false", "\"\"", "\"x\"", "[]", "{}", "9223372036854775807" };

        std::vector<size_t> starts;

        for (size_t i = 1; i < text.size(); ++i)
        {
            const auto c = text[i];
            const auto before = text[i - 1];
            const bool startsValue = (c == '-' || (c >= '0' && c <= '9') || c == 't' || c == 'f' || c == 'n')
                                  && (before == ':' || before == ' ' || before == '[' || before == ',');

            if (startsValue)
                starts.push_back (i);
        }

        if (starts.empty())
            return;

        const auto at = starts[pick (starts.size())];
        auto end = at;

        while (end < text.size() && text[end] != ',' && text[end] != '}' && text[end] != ']' && text[end] != '\r'
               && text[end] != '\n')
            ++end;

        text.replace (at, end - at, values[pick (std::size (values))]);
    }

    std::mt19937 random;
};

size_t occurrences (const juce::String& text, const juce::String& part)
{
    size_t count = 0;

    for (int at = text.indexOf (part); at >= 0; at = text.indexOf (at + 1, part))
        ++count;

    return count;
}

TEST (ProjectDecodeMutation, DamagedProjectsFailWithOneMessageOrDecodeToAValidDocument)
{
    ASSERT_TRUE (LyrpFixtures::get().isReady()) << "python3 or the LYRP fixture generator is missing";

    std::vector<ProjectImageParts> originals;

    for (const auto* name : { "valid_v1.lyrproj", "valid_no_irs.lyrproj" })
        originals.push_back (ProjectImageParts::split (LyrpFixtures::get().bytes (name)));

    // The writer's layout: a multi-line catalog and a container of three bit depths.
    juce::MemoryBlock written;
    ASSERT_EQ (lyr::writeProject (lyrtest::ProjectDocumentBuilder::make(), written, {}), "");
    originals.push_back (ProjectImageParts::split (written));

    constexpr int iterationsPerImage = 250;
    int decodes = 0, failures = 0;
    std::set<juce::String> distinctMessages;

    for (size_t image = 0; image < originals.size(); ++image)
    {
        DecodeMutator mutator (0x5eed0000u + (uint32_t) image);

        for (int i = 0; i < iterationsPerImage; ++i)
        {
            SCOPED_TRACE ("image " + juce::String ((int) image) + " mutation " + juce::String (i));
            const auto bytes = mutator.mutate (originals[image]);
            const auto copy = bytes;

            lyr::ProjectDocument document;
            document.currentPresetId = "untouched";
            const auto message = lyr::readProjectView (bytes.data(), bytes.size(), document, {});
            ++decodes;

            ASSERT_EQ (bytes, copy) << "decoding changed its input";

            if (message.isNotEmpty())
            {
                ++failures;
                distinctMessages.insert (message.substring (0, 100));
                ASSERT_TRUE (message.startsWith ("LYR project: ")) << message;
                ASSERT_EQ (occurrences (message, "LYR project: "), 1u) << message;
                ASSERT_EQ (document.currentPresetId, "untouched") << message;
                ASSERT_TRUE (document.presets.empty()) << message;
                ASSERT_EQ (document.combo.sampleBank, nullptr) << message;
            }
            else
            {
                ASSERT_EQ (lyr::validateProject (document, {}), "");
                ASSERT_NE (document.combo.sampleBank, nullptr);
                EXPECT_TRUE (document.combo.sampleBank->preparedForRealtime);
            }
        }
    }

    // The damage reaches well past catalog reading: many different refusals, some
    // of them from the container reader and the document validation, and some
    // edits that leave a valid project.
    EXPECT_GT (failures, decodes / 2);
    EXPECT_LT (failures, decodes);
    EXPECT_GE (distinctMessages.size(), 25u);

    const auto anyStartsWith = [&] (const char* start) {
        return std::any_of (distinctMessages.begin(), distinctMessages.end(),
                            [&] (const juce::String& m) { return m.startsWith (start); });
    };

    EXPECT_TRUE (anyStartsWith ("LYR project: embedded Combo decode failed: "));
    EXPECT_TRUE (anyStartsWith ("LYR project: per-IR CRC32 mismatch"));
    EXPECT_TRUE (anyStartsWith ("LYR project: current preset sampleMapping must match the embedded Combo projection"));
}
} // namespace
