/*
 * Tests the project writer from the outside: images it writes are decoded again and compared with
 * the source document, their header, catalog, CRCs and IR block are inspected byte by byte, and an
 * independent Python reader is run over them. The decodeFixture, write and decode helpers expect
 * an empty message, so a failed step is recorded against the calling test while its result is
 * still returned. Fixture-based tests use the ProjectWriter fixture, whose SetUp stops each test
 * when the LYRP fixture generator is not ready. Limit and validation tests pre-fill the output
 * block and check that a refused write leaves it untouched.
 */
#include "library/ProjectWriter.h"
#include "library/Crc32.h"
#include "library/JsonTextWriter.h"
#include "library/ProjectCatalogReader.h"
#include "library/ProjectDecoder.h"
#include "library/ProjectReader.h"
#include "library/ProjectValidation.h"
#include "support/TempNames.h"

#include "support/LyrpFixtures.h"
#include "support/ProjectDocumentBuilder.h"
#include "support/ProjectDocumentComparison.h"
#include "support/ProjectImageParts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace
{
using Builder = lyr::test::ProjectDocumentBuilder;
using lyr::test::LyrpFixtures;
using lyr::test::ProjectDocumentComparison;

// Reads a generated fixture with default limits; a failed read is recorded tagged with the fixture
// name, and the returned document is whatever readProject left in it.
lyr::ProjectDocument decodeFixture (const char* name)
{
    lyr::ProjectDocument document;
    const auto message = lyr::readProject (LyrpFixtures::get().bytes (name), document, {});
    EXPECT_EQ (message, "") << name;
    return document;
}

// Writes with the given limits, default ones when none are passed, and expects success.
juce::MemoryBlock write (const lyr::ProjectDocument& document, const lyr::ProjectLimits& limits = {})
{
    juce::MemoryBlock image;
    const auto message = lyr::writeProject (document, image, limits);
    EXPECT_EQ (message, "");
    return image;
}

lyr::ProjectDocument decode (const juce::MemoryBlock& image)
{
    lyr::ProjectDocument document;
    const auto message = lyr::readProject (image, document, {});
    EXPECT_EQ (message, "");
    return document;
}

class ProjectWriter : public ::testing::Test
{
protected:
    // A fatal assertion in SetUp keeps the test body from running, so fixture tests do not fail
    // with decoding errors when the generator is missing.
    void SetUp() override { ASSERT_TRUE (LyrpFixtures::get().isReady()) << "python3 or the LYRP fixture generator is missing"; }
};

// Decoding, writing and decoding again gives the same document, field by field and
// bit by bit, for the generator's projects (one of them of format minor 0, whose
// derived groups are written out) and for a document built in memory.
TEST_F (ProjectWriter, decodeWriteDecodeGivesAnEqualDocument)
{
    for (const auto* name : { "valid_v1.lyrproj", "valid_v0.lyrproj", "valid_no_irs.lyrproj", "valid_15_irs.lyrproj" })
    {
        SCOPED_TRACE (name);
        const auto first = decodeFixture (name);
        // The second round trip starts from a document the writer already produced, so it checks
        // that writing its own output changes nothing further.
        const auto second = decode (write (first));
        EXPECT_TRUE (ProjectDocumentComparison::same (first, second));

        // And once more: the second image decodes to the same document again.
        EXPECT_TRUE (ProjectDocumentComparison::same (second, decode (write (second))));
    }

    // A built document has no groups of its own and the writer fills in derived ones, so they are
    // set here first to make the field-by-field comparison hold.
    auto built = Builder::make();
    built.sampleGroups = Builder::derivedGroups();
    EXPECT_TRUE (ProjectDocumentComparison::same (built, decode (write (built))));
}

TEST_F (ProjectWriter, headerAndCatalogTakeTheWritersForm)
{
    // The fixture is decoded and rewritten, so every byte inspected below is the writer's and not
    // the generator's.
    const auto image = write (decodeFixture ("valid_v1.lyrproj"));
    const auto* bytes = static_cast<const uint8_t*> (image.getData());
    const auto header = lyr::readProjectHeader (bytes);

    EXPECT_EQ (std::memcmp (header.magic, "LYRP", 4), 0);
    EXPECT_EQ (header.formatMajor, 1);
    EXPECT_EQ (header.formatMinor, 1);
    EXPECT_EQ (header.flags, 1u);
    // The header takes the first 64 bytes and the catalog starts right after it.
    EXPECT_EQ (header.headerSize, 64u);
    EXPECT_EQ (header.fileSize, image.getSize());
    // Sections lie back to back with no padding: 64 + catalog + combo + IR block must equal the
    // file size.
    EXPECT_EQ (64 + header.catalogSize + header.comboSize + header.irBlockSize, header.fileSize);
    // The header CRC is recomputed over the image's first bytes by the library's own function.
    EXPECT_EQ (header.headerCrc32, lyr::computeProjectHeaderCrc32 (bytes));

    const auto* catalog = bytes + 64;
    const auto* combo = catalog + header.catalogSize;
    const auto* block = combo + header.comboSize;
    // Each CRC in the header covers exactly the bytes of its own section.
    EXPECT_EQ (header.catalogCrc32, lyr::projectCrc32 (catalog, header.catalogSize));
    EXPECT_EQ (header.comboCrc32, lyr::projectCrc32 (combo, header.comboSize));
    EXPECT_EQ (header.irBlockCrc32, lyr::projectCrc32 (block, header.irBlockSize));
    EXPECT_EQ (std::memcmp (combo, "EWMC", 4), 0) << "the embedded container is enciphered";

    // Multi-line, where the generator writes its catalog on one line.
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (catalog), (int) header.catalogSize);
    // The writer indents with two spaces and ends lines with CRLF; this exact substring cannot
    // appear in single-line JSON.
    EXPECT_TRUE (text.contains ("\r\n  \"schemaVersion\": 1,"));

    // juce::JSON keeps object properties in parse order, which lets the written key order be
    // compared as one joined string.
    const auto root = juce::JSON::parse (text);
    juce::StringArray keys;

    for (const auto& property : root.getDynamicObject()->getProperties())
        keys.add (property.name.toString());

    EXPECT_EQ (keys.joinIntoString (","), "schemaVersion,comboEncoding,currentPresetId,model,presets,sampleGroups,impulseResponses");
    EXPECT_EQ (root["comboEncoding"].toString(), "ewmc-v1");

    keys.clear();

    // Each IR record carries its place in the block, payloadOffset and payloadBytes, next to its
    // own crc32.
    for (const auto& property : root["impulseResponses"][0].getDynamicObject()->getProperties())
        keys.add (property.name.toString());

    EXPECT_EQ (keys.joinIntoString (","), "id,displayName,sourceSampleRate,channels,frames,payloadOffset,payloadBytes,crc32,"
                                          "sourceUri,licenseSpdx,copyrightNotice");
}

TEST_F (ProjectWriter, aDocumentWithoutGroupsIsWrittenWithDerivedOnes)
{
    // Builder::make gives a document without sample groups; after writing and decoding, the groups
    // must equal Builder::derivedGroups member by member.
    const auto written = decode (write (Builder::make()));
    const auto expected = Builder::derivedGroups();
    ASSERT_EQ (written.sampleGroups.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (written.sampleGroups[i].id, expected[i].id);
        EXPECT_EQ (written.sampleGroups[i].displayName, expected[i].displayName);
        EXPECT_EQ (written.sampleGroups[i].mapping, expected[i].mapping);
        EXPECT_EQ (written.sampleGroups[i].presetIds, expected[i].presetIds);
    }
}

TEST_F (ProjectWriter, impulseResponsesAreStoredFrameByFrame)
{
    auto document = Builder::make();
    // Reshapes the far asset to 2 channels × 3 frames holding 1 to 6, channel 0 odd and channel 1
    // even, so a block stored frame by frame reads 1, 2, 3, 4, 5, 6 in order.
    auto& far = document.impulseResponses[1].samples;
    far.setSize (2, 3);

    for (int f = 0; f < 3; ++f)
    {
        far.setSample (0, f, 1.0f + 2.0f * (float) f);
        far.setSample (1, f, 2.0f + 2.0f * (float) f);
    }

    const auto image = write (document);
    const auto parts = lyr::test::ProjectImageParts::split (image);
    // The near asset is written first and takes 200 bytes, so the far payload starts at byte 200
    // of the block.
    const auto nearBytes = 50u * 4u;
    // 200 + 2 channels × 3 frames × 4 bytes = 224 bytes in all.
    ASSERT_EQ (parts.irBlock.size(), nearBytes + 24u);

    for (int i = 0; i < 6; ++i)
    {
        float value;
        // memcpy reads the stored float without an unaligned access, in the host's byte order.
        std::memcpy (&value, parts.irBlock.data() + nearBytes + 4 * (size_t) i, 4);
        EXPECT_EQ (value, (float) (i + 1));
    }

    const auto record = parts.catalogJson()["impulseResponses"][1];
    // The record's offset and CRC must describe the 24 bytes just checked.
    EXPECT_EQ ((juce::int64) record["payloadOffset"], (juce::int64) nearBytes);
    EXPECT_EQ ((juce::int64) record["crc32"], (juce::int64) lyr::computeCrc32 (parts.irBlock.data() + nearBytes, 24));
}

TEST_F (ProjectWriter, noImpulseResponsesGiveAnEmptyBlockWithCrcZero)
{
    auto document = Builder::make();
    document.impulseResponses.clear();

    for (auto& preset : document.presets)
    {
        // Every preset now names identity with index 0 for both speakers, so none refers to a
        // removed asset.
        preset.speakerIrId = preset.farSpeakerIrId = "identity";
        preset.audio.irIndex = preset.audio.farIrIndex = 0;
    }

    // The combo tone must equal the current preset's tone, and presets[0] is the builder's current
    // preset, so the tone is copied from it after the edits.
    document.combo.tone = document.presets[0].audio;
    const auto image = write (document);
    const auto header = lyr::readProjectHeader (static_cast<const uint8_t*> (image.getData()));
    // An empty block is written with size 0 and a stored CRC of 0.
    EXPECT_EQ (header.irBlockSize, 0u);
    EXPECT_EQ (header.irBlockCrc32, 0u);
    // Compares a decoded image with the decode of its own rewrite, so an empty block also survives
    // a second round trip.
    EXPECT_TRUE (ProjectDocumentComparison::same (decode (image), decode (write (decode (image)))));
}

// The catalog stores a CRC as an exact number: the largest one reads back unchanged.
TEST_F (ProjectWriter, theLargestCrcIsWrittenAndReadBackExactly)
{
    const auto document = Builder::make();
    // Entries are offset, size and CRC: 0xFFFFFFFF is the largest 32-bit value and 0x80000000 has
    // only its top bit set, beyond a signed 32-bit integer.
    std::vector<lyr::ImpulseResponseLayoutEntry> layout { { 0, 200, 0xFFFFFFFFu }, { 200, 320, 0x80000000u } };
    // Only the catalog is built and serialized; no payload exists, so these CRCs need not match
    // any bytes.
    const auto text = lyr::writeJsonText (lyr::writeProjectCatalog (document, layout, Builder::derivedGroups()));
    const auto root = juce::JSON::parse (juce::String::fromUTF8 (text.data(), (int) text.size()));

    std::vector<lyr::ImpulseResponseRecord> records;
    // 520 is the block size that the two records, 200 + 320 bytes from offset 0, fill exactly.
    ASSERT_EQ (lyr::readImpulseResponseRecords (*root["impulseResponses"].getArray(), 520, records), "");
    EXPECT_EQ (records[0].crc32, 0xFFFFFFFFu);
    EXPECT_EQ (records[1].crc32, 0x80000000u);
}

// A fresh nonce per write: the container bytes differ, the decoded documents do not.
TEST_F (ProjectWriter, eachWriteEnciphersWithAFreshNonce)
{
    const auto document = Builder::make();
    // Two writes of one unchanged document.
    const auto a = write (document);
    const auto b = write (document);
    EXPECT_NE (a, b);
    EXPECT_TRUE (ProjectDocumentComparison::same (decode (a), decode (b)));
}

struct LimitCase
{
    const char* name;
    // Gets the catalog and file sizes of the reference write, so each row can set a limit at or
    // one below them.
    std::function<void (lyr::ProjectLimits&, uint64_t catalogSize, uint64_t fileSize)> lower;
    const char* message;
};

// The writer's own limits, each at the written size and one unit below it; a
// document that would pass the default limits fails validation first when a lowered
// working set no longer holds it.
TEST_F (ProjectWriter, limitsRefuseTheWriteAndLeaveTheOutputAlone)
{
    const auto document = Builder::make();
    // The reference image gives the exact sizes the writer produces for this document.
    const auto reference = write (document);
    const auto header = lyr::readProjectHeader (static_cast<const uint8_t*> (reference.getData()));

    const std::vector<LimitCase> cases {
        { "catalog at its limit", [] (auto& l, auto c, auto) { l.maxCatalogBytes = c; }, nullptr },
        { "catalog one byte over", [] (auto& l, auto c, auto) { l.maxCatalogBytes = c - 1; },
          "catalog exceeds the configured size limit" },
        { "file at its limit", [] (auto& l, auto, auto f) { l.maxFileBytes = f; }, nullptr },
        { "file one byte over", [] (auto& l, auto, auto f) { l.maxFileBytes = f - 1; },
          "serialized project exceeds the configured file limit" },
        { "working set lowered below what writing holds", [] (auto& l, auto, auto) {
             // This value lies under the document's serialization working set, so validation
             // rejects the document before anything is serialized.
             l.maxDecodeWorkingSetBytes = 1100000;
         },
          "project exceeds the configured serialization working-set limit" },
        { "too few groups allowed for the derived ones", [] (auto& l, auto, auto) { l.maxSampleGroups = 1; }, "automatic sample-group classification exceeds its limit" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        lyr::ProjectLimits limits;
        c.lower (limits, header.catalogSize, header.fileSize);

        // Pre-filled with four bytes so a refused write can be seen to leave the block exactly as
        // it was.
        juce::MemoryBlock out ("kept", 4);
        const auto message = lyr::writeProject (document, out, limits);

        if (c.message == nullptr)
        {
            EXPECT_EQ (message, "");
            // A passing write has the reference size, so the size stays the same between writes of
            // one document even though the nonce changes.
            EXPECT_EQ (out.getSize(), (size_t) header.fileSize);
        }
        else
        {
            EXPECT_EQ (message, "LYR project: " + juce::String (c.message));
            EXPECT_EQ (out, juce::MemoryBlock ("kept", 4));
        }
    }
}

TEST_F (ProjectWriter, anInvalidDocumentIsRefusedWithTheValidatorsMessage)
{
    auto document = Builder::make();
    // farIrIndex 2 disagrees with the far speaker id, and the writer returns the validator's
    // message unchanged.
    document.presets[1].audio.farIrIndex = 2;
    juce::MemoryBlock out ("kept", 4);
    EXPECT_EQ (lyr::writeProject (document, out, {}), "LYR project: preset farSpeakerIrId is unresolved or disagrees with farIrIndex");
    EXPECT_EQ (out, juce::MemoryBlock ("kept", 4));

    document = Builder::make();
    document.sampleGroups = Builder::derivedGroups();
    // doc.grand already belongs to one derived group, so pushing it onto group 1 makes it a
    // duplicate; the writer reports this with a sample-group message of its own.
    document.sampleGroups[1].presetIds.push_back ("doc.grand");
    EXPECT_EQ (lyr::writeProject (document, out, {}), "LYR project: sample group contains an unknown or duplicate preset id");
}

TEST (ProjectImpulseResponseLayout, payloadsLieBackToBackWithinTheBlockLimit)
{
    // Lays out the builder's two assets in order, each payload starting where the previous one
    // ended.
    const auto document = Builder::make();
    std::vector<lyr::ImpulseResponseLayoutEntry> layout;
    uint64_t total = 0;
    lyr::ProjectLimits limits;
    // 520 is exactly 200 + 320, so the first call sits at the limit and passes.
    limits.maxIrBlockBytes = 520;

    ASSERT_EQ (lyr::layOutImpulseResponses (document.impulseResponses, limits, layout, total), "");
    EXPECT_EQ (total, 520u);
    ASSERT_EQ (layout.size(), 2u);
    EXPECT_EQ (layout[0].payloadOffset, 0u);
    EXPECT_EQ (layout[0].payloadBytes, 200u);
    EXPECT_EQ (layout[1].payloadOffset, 200u);
    EXPECT_EQ (layout[1].payloadBytes, 320u);

    // One byte less fails; layout is cleared before the call, so its staying empty shows that a
    // failed layout appends no entries.
    limits.maxIrBlockBytes = 519;
    layout.clear();
    EXPECT_EQ (lyr::layOutImpulseResponses (document.impulseResponses, limits, layout, total),
               "LYR project: combined IR payload exceeds its limit");
    EXPECT_TRUE (layout.empty());
}

// Images the writer produces pass the fixture generator's own reader, which shares
// no code with this system: header, CRCs, strict JSON in the writer's key order, the
// records against the block, the groups, and the embedded container deciphered and
// decoded as the current preset's projection with its tone.
TEST_F (ProjectWriter, writtenImagesPassTheGeneratorsOwnReader)
{
    // LYR_TESTS_DIR is taken as the tests directory; the reader script sits in its fixtures
    // folder.
    const auto reader = juce::File (LYR_TESTS_DIR)
                            .getChildFile ("fixtures")
                            .getChildFile ("read_lyrp_project.py");
    ASSERT_TRUE (reader.existsAsFile());

    // A new uniquely named temporary directory keeps these images apart from those of other runs.
    const auto directory = juce::File::getSpecialLocation (juce::File::tempDirectory)
                               .getNonexistentChildFile (lyr::test::uniqueTempName ("lyr-project-writer"), "", false);
    ASSERT_TRUE (directory.createDirectory());

    std::vector<lyr::ProjectDocument> documents;
    // A built document and three decoded fixtures, among them the minor-0 and the 15-asset
    // projects.
    documents.push_back (Builder::make());
    documents.push_back (decodeFixture ("valid_v1.lyrproj"));
    documents.push_back (decodeFixture ("valid_v0.lyrproj"));
    documents.push_back (decodeFixture ("valid_15_irs.lyrproj"));

    // One run of the reader for all images: its start-up dominates.
    juce::String command = "python3 \"" + reader.getFullPathName() + "\" --writer-layout";

    for (size_t i = 0; i < documents.size(); ++i)
    {
        // Each image goes to its own file, and its quoted path is appended to the single command
        // line.
        const auto image = directory.getChildFile ("written" + juce::String ((int) i) + ".lyrproj");
        const auto bytes = write (documents[i]);
        ASSERT_TRUE (image.replaceWithData (bytes.getData(), bytes.getSize()));
        command << " \"" << image.getFullPathName() << "\"";
    }

    const auto output = directory.getChildFile ("read.jsonl");
    // The reader's standard output, one JSON line per image, is redirected into read.jsonl.
    command << " > \"" << output.getFullPathName() << "\"";
    ASSERT_EQ (std::system (command.toRawUTF8()), 0) << "the independent reader refused an image";

    juce::StringArray lines;
    lines.addLines (output.loadFileAsString());
    // Blank lines are dropped before counting, so the count must equal the number of images and
    // line i belongs to image i.
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), (int) documents.size());

    for (size_t i = 0; i < documents.size(); ++i)
    {
        SCOPED_TRACE (i);
        const auto& document = documents[i];
        const auto content = juce::JSON::parse (lines[(int) i]);
        EXPECT_EQ (content["currentPresetId"].toString(), document.currentPresetId);
        ASSERT_EQ (content["presets"].size(), (int) document.presets.size());
        EXPECT_EQ (content["bankId"].toString(), document.combo.sampleBank->bankId);
        ASSERT_EQ (content["impulseResponses"].size(), (int) document.impulseResponses.size());

        for (size_t k = 0; k < document.impulseResponses.size(); ++k)
        {
            const auto& asset = document.impulseResponses[k].samples;
            const auto values = content["impulseResponses"][(int) k]["values"];
            // The reader lists values frame by frame with channels interleaved, so there are
            // channels × frames of them.
            ASSERT_EQ (values.size(), asset.getNumChannels() * asset.getNumSamples());

            for (int f = 0; f < asset.getNumSamples(); ++f)
            {
                for (int c = 0; c < asset.getNumChannels(); ++c)
                {
                    // Each value is compared as its 32-bit pattern in the zero-padded "0x" hex
                    // form, so NaN payloads and negative zero must come back bit for bit.
                    uint32_t bits;
                    const auto value = asset.getSample (c, f);
                    std::memcpy (&bits, &value, 4);
                    ASSERT_EQ (values[f * asset.getNumChannels() + c].toString(),
                               "0x" + juce::String::toHexString ((juce::int64) bits).paddedLeft ('0', 8));
                }
            }
        }
    }

    // Removes the temporary images and the reader's output once every check has passed.
    directory.deleteRecursively();
}
} // namespace
