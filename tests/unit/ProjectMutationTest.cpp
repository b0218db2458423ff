/*
 * Feeds the project reader hundreds of seeded variants of three generated valid images and checks
 * that each read either refuses with a message or returns a catalog that passes every post-read
 * check. ProjectMutator copies an image and applies one of six kinds of damage. Every choice comes
 * from its seeded ByteMutator, and the shared project image layout is used to edit catalog text,
 * resize the image or reseal the header. The test compares each read's input with a copy taken
 * beforehand. A message is then checked against the failure contract; a successful catalog goes to
 * expectCatalogKeepsItsPromises.
 */
#include "library/ProjectFormat.h"
#include "library/ProjectReader.h"
#include "support/ByteMutator.h"
#include "support/CatalogImageLayout.h"
#include "support/LyrpFixtures.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>

namespace
{
using lyr::test::LyrpFixtures;

// Seeded mutations of valid project images. Most of them repair the header fields
// and checksums they disturb, so that they reach the preflight, the JSON parser, the
// key readers and the cross-checks rather than stopping at the first CRC. Each read
// must end either with a message and an untouched catalog, or with a catalog that
// keeps every promise a successful read makes; never a crash or undefined behaviour
// (this test also runs under AddressSanitizer and UndefinedBehaviorSanitizer).
class ProjectMutator
{
public:
    // Every random choice below is drawn from this generator, so the seed alone fixes the sequence
    // of mutations a mutator produces.
    explicit ProjectMutator (uint32_t seed) : random (seed) {}

    std::vector<uint8_t> mutate (const std::vector<uint8_t>& original)
    {
        // Works on a copy, so the caller's original stays intact and can be mutated again on the
        // next iteration.
        auto image = original;

        // Chooses one damage kind per call; only case 0 leaves the bytes raw, while the others go
        // through the layout helpers or mutateHeaderField so the image can get past its CRC
        // checks.
        switch (random.below (6))
        {
            case 0: random.flipBits (image, 4); break; // raw damage: checksums left stale
            case 1: layout.editCatalog (image, [this] (std::string& t) { random.mutateCharacters (t, interesting, 4); }); break;
            case 2: layout.editCatalog (image, [this] (std::string& t) { random.replaceValues (t, values); }); break;
            case 3: layout.editCatalog (image, [this] (std::string& t) { random.copyOver (t, 300); }); break;
            case 4: mutateHeaderField (image); break;
            default: layout.resize (image, random); break;
        }

        return image;
    }

private:
    // Characters that mutateCharacters may write into the catalog text: JSON punctuation, digits
    // and exponent letters, whitespace, both quote kinds, the letters of JSON literals and a few
    // raw bytes outside printable ASCII.
    static constexpr std::string_view interesting { "{}[]\",:-.eE+0123456789 \t\\'tfnul\x01\x7f\x80\xc3\xff" };

    // Values of another type or at the edge of a range.
    static constexpr const char* values[] = {
        "0",
        "-1",
        "1",
        "2",
        "3",
        "14",
        "15",
        "16",
        "255",
        "256",
        "257",
        "999",
        "1000",
        "768000",
        "768001",
        "1048576",
        "1048577",
        "2147483647",
        "2147483648",
        "4294967295",
        "4294967296",
        "9223372036854775807",
        "99999999999999999999",
        "-9223372036854775808",
        "1.5",
        "-0",
        "1e308",
        "1e-320",
        "1e999999999",
        "1e9999999999",
        "NaN",
        "Infinity",
        "null",
        "true",
        "false",
        "\"\"",
        "\" \"",
        "\"identity\"",
        "\"ewmc-v1\"",
        "\"ewmc-v2\"",
        "\"user\"",
        "\"lyrp.preset.grand\"",
        "\"ir.cabinet.near\"",
        "[]",
        "{}",
        "[{}]",
        "[\"x\"]",
        "-\"9999999999999999\"",
    };

    // Overwrites or nudges one 8-byte little-endian header field, then calls resealHeader so the
    // change reaches the layout and size checks instead of being caught by the header CRC.
    void mutateHeaderField (std::vector<uint8_t>& image)
    {
        // Candidates include zero, small values, the largest 32- and 64-bit unsigned values and
        // the first value past the signed 64-bit maximum, written as they stand into the chosen
        // field.
        static const uint64_t boundaries[] = { 0, 1, 63, 64, 65, 0xffffffffull, 0x100000ull, 0x100001ull,
                                               0x7fffffffffffffffull, 0x8000000000000000ull, ~0ull, ~0ull - 63 };
        static const size_t sizes[] = { 16, 24, 32, 40 };
        // Byte offset of the field to disturb; each choice is 8-byte aligned and lies past the
        // first 16 bytes of the header.
        const auto at = random.oneOf (sizes);

        switch (random.below (3))
        {
            case 0: lyr::test::storeLittleEndian (image.data() + at, 8, random.oneOf (boundaries)); break;
            case 1: random.nudgeField (image, at, 8, 4); break;
            // 4 + 4 * below(2) gives offset 4 or 8, and the write spans 8 bytes, so it covers
            // bytes 4 to 11 or bytes 8 to 15.
            default: lyr::test::storeLittleEndian (image.data() + 4 + 4 * random.below (2), 8, random.anyWord()); break; // version, flags, header size
        }

        layout.resealHeader (image);
    }

    lyr::test::ByteMutator random;
    // Static reference to the project image layout; every catalog edit, resize and reseal above
    // goes through it.
    static constexpr const lyr::test::CatalogImageLayout& layout = lyr::test::projectImageLayout;
};

// What any successful read promises about the catalog it hands over.
void expectCatalogKeepsItsPromises (const lyr::ProjectCatalog& catalog, size_t imageSize)
{
    // Default limits, matching the {} the test passes to readProjectCatalog.
    const lyr::ProjectLimits limits;
    EXPECT_EQ (catalog.fileSize, (uint64_t) imageSize);
    // The 64-byte header and the three sections must tile the file exactly; for example, a
    // 1000-byte catalog, a 5000-byte combo and an 800-byte IR block give 6864 bytes.
    EXPECT_EQ (64 + catalog.catalogSize + catalog.comboSize + catalog.irBlockSize, catalog.fileSize);
    EXPECT_EQ (catalog.schemaVersion, 1);
    EXPECT_NE (catalog.headerFingerprint, 0u);
    EXPECT_EQ (lyr::validateProjectModel (catalog.model, limits), "");
    // ASSERT returns from this helper when there is no preset, since the checks below loop over
    // presets and look for the current one.
    ASSERT_GE (catalog.presets.size(), 1u);
    EXPECT_LE (catalog.presets.size(), 256u);
    EXPECT_LE (catalog.impulseResponses.size(), 15u);

    std::set<juce::String> presetIds;
    bool currentFound = false;

    for (const auto& preset : catalog.presets)
    {
        EXPECT_EQ (preset.validate(), "");
        // insert(...).second is false for an id already seen, so each duplicate preset id fails
        // here.
        EXPECT_TRUE (presetIds.insert (preset.id).second);
        // Both speaker ids of each preset must resolve to the same indices its audio settings
        // carry.
        EXPECT_EQ (lyr::indexOfSpeakerIrRecord (catalog.impulseResponses, preset.speakerIrId), preset.audio.irIndex);
        EXPECT_EQ (lyr::indexOfSpeakerIrRecord (catalog.impulseResponses, preset.farSpeakerIrId), preset.audio.farIrIndex);
        // Records whether any preset carries currentPresetId.
        currentFound = currentFound || preset.id == catalog.currentPresetId;
    }

    EXPECT_TRUE (currentFound);
    EXPECT_EQ (lyr::validateSampleGroups (catalog.sampleGroups, catalog.presets, limits.maxSampleGroups), "");

    // IR payloads must lie back to back from offset 0; for example, a 2-channel, 100-frame record
    // takes 800 bytes, so the next record starts at 800.
    uint64_t end = 0;

    for (const auto& record : catalog.impulseResponses)
    {
        EXPECT_EQ (record.payloadOffset, end);
        // Four bytes per frame per channel.
        EXPECT_EQ (record.payloadBytes, (uint64_t) record.channels * (uint64_t) record.frames * 4);
        end = record.payloadOffset + record.payloadBytes;
    }

    // The last record must end exactly at the block's end; with no records, both end and
    // irBlockSize must be 0.
    EXPECT_EQ (end, catalog.irBlockSize);
}

TEST (ProjectMutation, damagedImagesFailCleanlyOrReadCompletely)
{
    ASSERT_TRUE (LyrpFixtures::get().isReady()) << "python3 or the LYRP fixture generator is missing";

    // Three images at 300 mutations each give 900 reads.
    constexpr int iterationsPerImage = 300;
    int reads = 0, failures = 0;
    std::set<juce::String> distinctMessages;

    for (const auto* name : { "valid_v1.lyrproj", "valid_v0.lyrproj", "valid_no_irs.lyrproj" })
    {
        const auto block = LyrpFixtures::get().bytes (name);
        const auto* data = static_cast<const uint8_t*> (block.getData());
        const std::vector<uint8_t> original (data, data + block.getSize());
        // reads is 0, 300 and 600 when the three images start, so each image gets its own fixed
        // seed: 0x1a2b3c4d, then that value plus 300, then plus 600.
        ProjectMutator mutator (0x1a2b3c4du + (uint32_t) reads);

        for (int i = 0; i < iterationsPerImage; ++i)
        {
            const auto image = mutator.mutate (original);
            // Snapshot taken before the read, so the assertion after it can show that the reader
            // did not write to its input.
            const auto copy = image;

            lyr::ProjectCatalog catalog;
            // Sentinel value: a failed read must leave it unchanged, which shows the catalog is
            // only filled on success.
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
                // Names the image and iteration, so a broken promise can be traced to one mutation
                // of one seed.
                SCOPED_TRACE (name + juce::String (" mutation ") + juce::String (i));
                expectCatalogKeepsItsPromises (catalog, image.size());
            }
        }
    }

    // The mutations reach well past the header: many different refusals, some successes.
    EXPECT_GT (failures, reads / 2);
    // At least one mutated image must still read successfully, so the success branch is exercised.
    EXPECT_LT (failures, reads);
    // At least 25 distinct messages show that the refusals come from many different checks rather
    // than a single one.
    EXPECT_GE (distinctMessages.size(), 25u);
}
} // namespace
