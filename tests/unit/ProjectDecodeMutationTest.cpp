#include "library/Crc32.h"
#include "library/ProjectDecoder.h"
#include "library/ProjectValidation.h"
#include "library/ProjectWriter.h"

#include "support/ByteMutator.h"
#include "support/CatalogImageLayout.h"
#include "support/LyrpFixtures.h"
#include "support/ProjectDocumentBuilder.h"
#include "support/ProjectImageParts.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>

namespace
{
using lyr::test::LyrpFixtures;
using lyr::test::ProjectImageParts;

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

        switch (random.below (7))
        {
            case 0:
            {
                auto image = parts.assemble();
                random.flipBits (image, 4);
                return image;
            }
            case 1: random.flipBits (parts.combo, 3, containerHeaderSize); break;
            case 2: containerLayout.editCatalog (parts.combo, [this] (std::string& t) { random.mutateCharacters (t, pool, 3); }); break;
            case 3: containerLayout.editCatalog (parts.combo, [this] (std::string& t) { random.replaceValues (t, values); }); break;
            case 4: editImpulseResponses (parts); break;
            case 5: random.replaceValues (parts.catalog, values); break;
            default: changeCurrentPreset (parts); break;
        }

        return parts.assemble();
    }

private:
    static constexpr size_t containerHeaderSize = lyr::test::CatalogImageLayout::headerSize;
    static constexpr const lyr::test::CatalogImageLayout& containerLayout = lyr::test::wmcImageLayout;
    static constexpr std::string_view pool { "0123456789-+.eE,:[]{}\"\\ntfl " };

    // Values chosen to sit on or beyond a boundary.
    static constexpr const char* values[] = { "0", "1", "-1", "2", "15", "16", "127", "128", "255", "4096", "4097",
                                              "65535", "2147483647", "2147483648", "-2147483649", "1e308", "-1e308",
                                              "0.5", "-0.0", "1e-320", "4294967295", "4294967296", "null", "true",
                                              "false", "\"\"", "\"x\"", "[]", "{}", "9223372036854775807" };

    // Block bytes changed; with even odds the records' CRCs follow, so the values are read.
    void editImpulseResponses (ProjectImageParts& parts)
    {
        if (parts.irBlock.empty())
            return;

        random.damageBytes (parts.irBlock, 4);

        if (random.below (2) == 0)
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
        catalog.getDynamicObject()->setProperty ("currentPresetId", presets[(int) random.below ((size_t) presets.size())]["id"]);
        parts.setCatalogJson (catalog);
    }

    lyr::test::ByteMutator random;
};

size_t occurrences (const juce::String& text, const juce::String& part)
{
    size_t count = 0;

    for (int at = text.indexOf (part); at >= 0; at = text.indexOf (at + 1, part))
        ++count;

    return count;
}

TEST (ProjectDecodeMutation, damagedProjectsFailWithOneMessageOrDecodeToAValidDocument)
{
    ASSERT_TRUE (LyrpFixtures::get().isReady()) << "python3 or the LYRP fixture generator is missing";

    std::vector<ProjectImageParts> originals;

    for (const auto* name : { "valid_v1.lyrproj", "valid_no_irs.lyrproj" })
        originals.push_back (ProjectImageParts::split (LyrpFixtures::get().bytes (name)));

    // The writer's layout: a multi-line catalog and a container of three bit depths.
    juce::MemoryBlock written;
    ASSERT_EQ (lyr::writeProject (lyr::test::ProjectDocumentBuilder::make(), written, {}), "");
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
