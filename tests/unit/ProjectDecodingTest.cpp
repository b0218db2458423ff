/*
 * Tests that decoding a project image yields a document that agrees with the catalog reader. The
 * presets must match, the impulse responses must match sample for sample, and the container's
 * prepared bank and tone must follow the current preset. Fixture images come from an external
 * generator through LyrpFixtures. Tests that need an edited image split it with ProjectImageParts,
 * change the catalog JSON, the container or the IR block, and reassemble it. Every decode returns
 * an empty string on success, or a message beginning "LYR project: ". Speaker-id resolution and
 * indexOfSpeakerIr are tested separately on in-memory documents built by ProjectDocumentBuilder.
 */
#include "library/DecoderKey.h"
#include "library/ProjectDecoder.h"
#include "library/ProjectReader.h"
#include "library/ProjectValidation.h"
#include "library/WmcReader.h"
#include "library/WmcWriter.h"

#include "support/LyrpFixtures.h"
#include "support/ProjectDocumentBuilder.h"
#include "support/ProjectImageParts.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using lyr::test::LyrpFixtures;
using lyr::test::ProjectImageParts;

// The generated images expected to decode in full; generatedProjectsDecodeWhole walks each of
// them, and the success count in the all-cases test is checked against their number.
const char* const validFixtures[] = { "valid_v1.lyrproj", "valid_v0.lyrproj", "valid_no_irs.lyrproj",
                                      "valid_15_irs.lyrproj", "valid_nesting_64.lyrproj" };

// Decodes from a raw pointer and size, the path that reads the image where it lies; passing {} for
// limits means a default-constructed ProjectLimits.
juce::String decode (const std::vector<uint8_t>& image, lyr::ProjectDocument& document, const lyr::ProjectLimits& limits = {})
{
    return lyr::readProjectView (image.data(), image.size(), document, limits);
}

// For tests that check only the returned message; the decoded document is thrown away.
juce::String decode (const std::vector<uint8_t>& image, const lyr::ProjectLimits& limits = {})
{
    lyr::ProjectDocument document;
    return decode (image, document, limits);
}

// Copies a fixture into a vector so a test can flip or replace bytes before decoding it.
std::vector<uint8_t> fixtureImage (const char* name)
{
    const auto block = LyrpFixtures::get().bytes (name);
    const auto* data = static_cast<const uint8_t*> (block.getData());
    return { data, data + block.getSize() };
}

// Writes each float's IEEE-754 bit pattern as four little-endian bytes, the same whatever the
// host's byte order; for example 1.0f has bits 0x3F800000 and becomes 00 00 80 3F.
std::vector<uint8_t> floatBytes (std::initializer_list<float> values)
{
    std::vector<uint8_t> bytes;

    for (const auto value : values)
    {
        uint32_t bits;
        std::memcpy (&bits, &value, 4);

        for (int i = 0; i < 4; ++i)
            bytes.push_back ((uint8_t) (bits >> (8 * i)));
    }

    return bytes;
}

// Reassembles a float from four little-endian bytes, the inverse of floatBytes, so expected
// samples can be read straight out of a stored payload.
float floatAt (const uint8_t* bytes)
{
    const uint32_t bits = (uint32_t) bytes[0] | ((uint32_t) bytes[1] << 8) | ((uint32_t) bytes[2] << 16)
        | ((uint32_t) bytes[3] << 24);
    float value;
    std::memcpy (&value, &bits, 4);
    return value;
}

class ProjectDecoding : public ::testing::Test
{
protected:
    // A fatal assertion in SetUp makes googletest skip the test body, so a missing generator shows
    // up as this one message rather than as a series of decode errors on empty images.
    void SetUp() override { ASSERT_TRUE (LyrpFixtures::get().isReady()) << "python3 or the LYRP fixture generator is missing"; }
};

// The independent generator's whole projects decode: the catalog's content, the
// responses exactly as the block stores them, and the container's bank in the
// projection and tone of the current preset.
TEST_F (ProjectDecoding, generatedProjectsDecodeWhole)
{
    // Each valid fixture is decoded with readProject and parsed a second time with
    // parseProjectImage, whose spans point into the image so the raw IR payloads can be compared
    // with the decoded buffers.
    for (const auto* name : validFixtures)
    {
        SCOPED_TRACE (name);
        const auto block = LyrpFixtures::get().bytes (name);
        lyr::ProjectDocument document;
        ASSERT_EQ (lyr::readProject (block, document, {}), "");

        lyr::ProjectCatalog catalog;
        lyr::ProjectSectionSpans spans;
        ASSERT_EQ (lyr::parseProjectImage (block.getData(), block.getSize(), catalog, spans, {}), "");

        EXPECT_EQ (document.schemaVersion, catalog.schemaVersion);
        EXPECT_EQ (document.currentPresetId, catalog.currentPresetId);
        EXPECT_EQ (document.model.projectId, catalog.model.projectId);
        EXPECT_EQ (document.presets, catalog.presets);
        ASSERT_EQ (document.sampleGroups.size(), catalog.sampleGroups.size());

        ASSERT_EQ (document.impulseResponses.size(), catalog.impulseResponses.size());

        for (size_t k = 0; k < catalog.impulseResponses.size(); ++k)
        {
            const auto& record = catalog.impulseResponses[k];
            const auto& asset = document.impulseResponses[k];
            EXPECT_EQ (asset.id, record.id);
            EXPECT_EQ (asset.displayName, record.displayName);
            EXPECT_EQ (asset.sourceSampleRate, record.sourceSampleRate);
            EXPECT_EQ (asset.sourceUri, record.sourceUri);
            EXPECT_EQ (asset.licenseSpdx, record.licenseSpdx);
            EXPECT_EQ (asset.copyrightNotice, record.copyrightNotice);
            ASSERT_EQ (asset.samples.getNumChannels(), record.channels);
            ASSERT_EQ (asset.samples.getNumSamples(), record.frames);

            // Payload offsets count from the start of the IR block, not from the start of the
            // image.
            const auto* payload = spans.irBlock + record.payloadOffset;

            // Samples are stored frame by frame with channels interleaved, so channel c of frame f
            // sits at byte 4 * (f * channels + c); in a stereo response, frame 1 channel 0 is at
            // byte 8. Exact float equality checks that the bits come through unchanged.
            for (int f = 0; f < record.frames; ++f)
                for (int c = 0; c < record.channels; ++c)
                    ASSERT_EQ (asset.samples.getSample (c, f), floatAt (payload + 4 * ((size_t) f * (size_t) record.channels + (size_t) c)))
                        << record.id << " frame " << f << " channel " << c;

            // Index 0 is reserved for the identity response, so the k-th asset resolves to k + 1.
            EXPECT_EQ (document.indexOfSpeakerIr (record.id), (int) k + 1);
        }

        // The container's bank must be prepared for realtime, must match the current preset's
        // sample mapping and must carry that preset's tone. The whole document must then pass
        // validateProject under default limits.
        const auto* current = document.findCurrentPreset();
        ASSERT_NE (current, nullptr);
        ASSERT_NE (document.combo.sampleBank, nullptr);
        EXPECT_TRUE (document.combo.sampleBank->preparedForRealtime);
        EXPECT_TRUE (lyr::mappingMatchesBank (current->sampleMapping, *document.combo.sampleBank));
        EXPECT_TRUE (lyr::sameProjectTone (document.combo.tone, current->audio));
        EXPECT_EQ (lyr::validateProject (document, {}), "");
    }
}

TEST_F (ProjectDecoding, viewAndHeldImageDecodeAlike)
{
    // Here readProject takes the image as a MemoryBlock, while readProjectView reads from a
    // pointer and a size. Both must give the same presets and the same number of responses.
    const auto block = LyrpFixtures::get().bytes ("valid_v1.lyrproj");
    lyr::ProjectDocument held, view;
    ASSERT_EQ (lyr::readProject (block, held, {}), "");
    ASSERT_EQ (lyr::readProjectView (block.getData(), block.getSize(), view, {}), "");
    EXPECT_EQ (held.presets, view.presets);
    EXPECT_EQ (held.impulseResponses.size(), view.impulseResponses.size());
}

// Decoding begins with catalog reading: every image the catalog reader refuses is
// refused with the same message, and every failure leaves the document as it was.
TEST_F (ProjectDecoding, everyGeneratedImageDecodesOrFailsAsItsCatalogReads)
{
    // Counts successful decodes, so the final check fails if the loop never reaches a valid image.
    int decoded = 0;

    // Runs over every generated case, valid or not; the catalog reader's verdict decides what
    // decoding must report.
    for (const auto& name : LyrpFixtures::get().caseNames())
    {
        SCOPED_TRACE (name);
        const auto block = LyrpFixtures::get().bytes (name);
        lyr::ProjectCatalog catalog;
        const auto catalogMessage = lyr::readProjectCatalog (block.getData(), block.getSize(), catalog, {});

        lyr::ProjectDocument document;
        // A marker that must survive any failed decode, showing that a failure leaves the document
        // as it was.
        document.currentPresetId = "untouched";
        const auto message = lyr::readProject (block, document, {});

        if (catalogMessage.isNotEmpty())
            EXPECT_EQ (message, catalogMessage);
        else if (name == "combo_crc_only.lyrproj")
            EXPECT_EQ (message, "LYR project: Combo or IR payload CRC32 mismatch");
        else if (message.isEmpty())
            ++decoded;
        else
            ADD_FAILURE() << "a project whose catalog reads failed to decode: " << message;

        // On failure nothing may be half filled in: the marker stays, presets stay empty and no
        // bank is attached.
        if (message.isNotEmpty())
        {
            EXPECT_EQ (document.currentPresetId, "untouched");
            EXPECT_TRUE (document.presets.empty());
            EXPECT_EQ (document.combo.sampleBank, nullptr);
        }
    }

    // At least as many successes as there are names in validFixtures.
    EXPECT_GE (decoded, 5);
}

TEST_F (ProjectDecoding, sectionChecksumsAreVerifiedOnlyWhenDecoding)
{
    const auto original = fixtureImage ("valid_v1.lyrproj");
    const auto parts = ProjectImageParts::split (original.data(), original.size());
    // Sections follow one another as header, catalog, container, IR block. The container therefore
    // starts after the fixed header and the catalog, and the IR block starts after the container.
    const auto comboAt = lyr::projectHeaderSize + parts.catalog.size();
    const auto irAt = comboAt + parts.combo.size();

    // One byte changed in the container or the block: the header still checks out.
    for (const auto at : { comboAt + 100, irAt + 5 })
    {
        auto image = original;
        // Flipping bit 0x40 leaves the header and catalog intact, so the catalog reader still
        // accepts the image while the decoder's section CRC check refuses it.
        image[at] ^= 0x40;
        lyr::ProjectCatalog catalog;
        EXPECT_EQ (lyr::readProjectCatalog (image.data(), image.size(), catalog, {}), "");
        EXPECT_EQ (decode (image), "LYR project: Combo or IR payload CRC32 mismatch");
    }
}

// Two responses of the same size: swapping their payloads keeps the block's CRC
// correct when the header is repaired, but not the records' own.
TEST_F (ProjectDecoding, swappedPayloadsOfEqualSizeFailTheirOwnChecksums)
{
    const auto original = fixtureImage ("valid_v1.lyrproj");
    auto parts = ProjectImageParts::split (original.data(), original.size());
    // Two mono responses of three frames, 12 bytes each, holding different values so that a swap
    // is visible.
    const auto first = floatBytes ({ 0.5f, -0.25f, 0.125f });
    const auto second = floatBytes ({ -1.0f, 2.0f, 4.0f });

    auto catalog = parts.catalogJson();
    auto* records = catalog["impulseResponses"].getArray();
    ASSERT_EQ (records->size(), 2);

    // Rewrites a record to describe one of these payloads: one channel, three frames, 3 * 4 = 12
    // bytes at the given offset, with the CRC of that payload alone.
    const auto setRecord = [] (juce::var& record, uint64_t offset, const std::vector<uint8_t>& payload) {
        auto* object = record.getDynamicObject();
        object->setProperty ("channels", 1);
        object->setProperty ("frames", 3);
        object->setProperty ("payloadOffset", (juce::int64) offset);
        object->setProperty ("payloadBytes", 12);
        object->setProperty ("crc32", (juce::int64) lyr::computeCrc32 (payload.data(), payload.size()));
    };

    // First at offset 0 and second at 12, back to back in the block.
    setRecord (records->getReference (0), 0, first);
    setRecord (records->getReference (1), 12, second);
    parts.setCatalogJson (catalog);

    // Laid out as the records say, the image decodes and record 1's last sample is the last value
    // of second, 4.0.
    parts.irBlock = first;
    parts.irBlock.insert (parts.irBlock.end(), second.begin(), second.end());
    lyr::ProjectDocument document;
    ASSERT_EQ (decode (parts.assemble(), document), "");
    EXPECT_EQ (document.impulseResponses[1].samples.getSample (0, 2), 4.0f);

    // The block now holds the same bytes in the other order, so each record points at the other's
    // payload and its own crc32 no longer matches.
    parts.irBlock = second;
    parts.irBlock.insert (parts.irBlock.end(), first.begin(), first.end());
    EXPECT_EQ (decode (parts.assemble()), "LYR project: per-IR CRC32 mismatch");
}

TEST_F (ProjectDecoding, payloadsAreInterleavedByFrame)
{
    const auto original = fixtureImage ("valid_v1.lyrproj");
    auto parts = ProjectImageParts::split (original.data(), original.size());
    auto catalog = parts.catalogJson();
    auto* records = catalog["impulseResponses"].getArray();
    // Byte size of the near response's payload, which stays as it is at the front of the block.
    const auto nearBytes = (size_t) (juce::int64) records->getReference (0)["payloadBytes"];

    // The values 1 to 6, read as two channels of three frames, give frame f the value 1 + 2f on
    // channel 0 and 2 + 2f on channel 1; frame 2 is (5, 6).
    const auto stereo = floatBytes ({ 1, 2, 3, 4, 5, 6 });
    // Only the far record is reshaped, to stereo with 2 * 3 * 4 = 24 bytes. Its payloadOffset is
    // left as it was, and the stereo bytes are placed directly after the nearBytes kept from the
    // block.
    auto* far = records->getReference (1).getDynamicObject();
    far->setProperty ("channels", 2);
    far->setProperty ("frames", 3);
    far->setProperty ("payloadBytes", 24);
    far->setProperty ("crc32", (juce::int64) lyr::computeCrc32 (stereo.data(), stereo.size()));
    parts.setCatalogJson (catalog);
    // Truncating the block to nearBytes drops the old far payload before the stereo bytes are
    // appended.
    parts.irBlock.resize (nearBytes);
    parts.irBlock.insert (parts.irBlock.end(), stereo.begin(), stereo.end());

    lyr::ProjectDocument document;
    ASSERT_EQ (decode (parts.assemble(), document), "");
    const auto& samples = document.impulseResponses[1].samples;
    ASSERT_EQ (samples.getNumChannels(), 2);
    ASSERT_EQ (samples.getNumSamples(), 3);

    for (int f = 0; f < 3; ++f)
    {
        EXPECT_EQ (samples.getSample (0, f), 1.0f + 2.0f * (float) f);
        EXPECT_EQ (samples.getSample (1, f), 2.0f + 2.0f * (float) f);
    }
}

// The working set counts the image, the decoded bank's budget (not the bank's real
// size) and the block; equal to the limit passes.
TEST_F (ProjectDecoding, workingSetIsTestedBeforeAnythingLargeIsAllocated)
{
    const auto image = fixtureImage ("valid_v1.lyrproj");
    const auto parts = ProjectImageParts::split (image.data(), image.size());

    lyr::ProjectLimits limits;
    // 4 << 20 is 4194304 bytes.
    limits.maxDecodedComboBytes = 4 << 20; // leaves room for the validation's own working sets
    // The sum the decoder is held to: the image bytes, the container budget and the IR block
    // bytes. With the limit set exactly to it, decoding succeeds.
    limits.maxDecodeWorkingSetBytes = image.size() + limits.maxDecodedComboBytes + parts.irBlock.size();
    EXPECT_EQ (decode (image, limits), "");

    // One byte below the sum is refused, which fixes the comparison as strictly greater-than.
    limits.maxDecodeWorkingSetBytes -= 1;
    EXPECT_EQ (decode (image, limits), "LYR project: project exceeds the configured decode working-set limit");

    // A sum that overflows 64 bits fails the test rather than wrapping past it.
    limits.maxDecodedComboBytes = UINT64_MAX - 10;
    // Adding the image size to a budget just under UINT64_MAX wraps a 64-bit sum to a small
    // number. The decoder must still report the limit, even though the limit itself is UINT64_MAX.
    limits.maxDecodeWorkingSetBytes = UINT64_MAX;
    EXPECT_EQ (decode (image, limits), "LYR project: project exceeds the configured decode working-set limit");
}

TEST_F (ProjectDecoding, containerFailuresNameTheContainerReadersMessage)
{
    const auto image = fixtureImage ("valid_v1.lyrproj");
    auto parts = ProjectImageParts::split (image.data(), image.size());

    // The decoded-size limit reaches the container reader.
    lyr::ProjectLimits limits;
    limits.maxDecodedComboBytes = 67000; // the metadata fits, the first sample's PCM does not
    // The decoder's message carries the container reader's own text after "embedded Combo decode
    // failed: ".
    EXPECT_EQ (decode (image, limits), "LYR project: embedded Combo decode failed: Decoded PCM exceeds the configured memory budget");

    // A container enciphered under another key.
    lyr::ProjectDocument document;
    // Decoding first yields a real ComboDocument to write back out.
    ASSERT_EQ (decode (image, document), "");
    juce::MemoryBlock foreign;
    auto written = juce::Result::ok();
    // XOR with a nonzero constant gives a key that is certainly different from decoderKey.
    constexpr uint64_t otherKey = lyr::decoderKey ^ 0x0123456789abcdefULL;
    lyr::writeComboDocument (written, document.combo, foreign, true, otherKey, 77);
    ASSERT_TRUE (written.wasOk()) << written.getErrorMessage();

    lyr::ComboDocument probe;
    auto direct = juce::Result::ok();
    // Reading the foreign container directly with decoderKey must fail; its message is the one the
    // project decoder is expected to wrap.
    lyr::readWmcView (direct, foreign.getData(), foreign.getSize(), probe, {}, lyr::decoderKey);
    ASSERT_TRUE (direct.failed());

    const auto* bytes = static_cast<const uint8_t*> (foreign.getData());
    // Only the container section is replaced; the catalog and IR block stay as they were.
    parts.combo.assign (bytes, bytes + foreign.getSize());
    EXPECT_EQ (decode (parts.assemble()), "LYR project: embedded Combo decode failed: " + direct.getErrorMessage());
}

// The speaker-id resolution of a document built in memory (the catalog reader has
// already refused all of this in a file).
TEST (ProjectSpeakerResolution, messagesInOrder)
{
    using Builder = lyr::test::ProjectDocumentBuilder;
    // Each case makes one edit to a builder document and names the message, without its prefix,
    // that resolveProjectSpeakerIrs must return.
    struct Case
    {
        const char* name;
        std::function<void (lyr::ProjectDocument&)> edit;
        juce::String message;
    };

    // The messages show the builder's layout: assets ir.near and ir.far at indices 0 and 1, and
    // presets doc.grand, doc.soft and doc.bell at 0 to 2. Asset ids are refused when blank, 257
    // bytes long, named identity or duplicated. Lookups are case-sensitive, so IR.far is unknown.
    const std::vector<Case> cases {
        { "blank asset id", [] (auto& d) { d.impulseResponses[0].id = " \t"; }, "speaker IR ids are invalid or duplicated" },
        { "asset id of 257 bytes", [] (auto& d) { d.impulseResponses[0].id = juce::String::repeatedString ("i", 257); },
          "speaker IR ids are invalid or duplicated" },
        { "asset named identity", [] (auto& d) { d.impulseResponses[1].id = "identity"; }, "speaker IR ids are invalid or duplicated" },
        { "duplicate asset id", [] (auto& d) { d.impulseResponses[1].id = "ir.near"; }, "speaker IR ids are invalid or duplicated" },
        { "unknown near speaker", [] (auto& d) { d.presets[1].speakerIrId = "ir.none"; },
          "preset doc.soft references unknown speakerIrId ir.none" },
        { "unknown far speaker", [] (auto& d) { d.presets[2].farSpeakerIrId = "IR.far"; },
          "preset doc.bell references unknown farSpeakerIrId IR.far" },
        { "near checked before far", [] (auto& d) { d.presets[0].speakerIrId = "a"; d.presets[0].farSpeakerIrId = "b"; },
          "preset doc.grand references unknown speakerIrId a" },
        { "current preset missing", [] (auto& d) { d.currentPresetId = "doc.none"; },
          "currentPresetId does not resolve to a project preset" },
    };

    for (const auto& c : cases)
    {
        // A fresh document for each case, so one case's edit cannot hide another's.
        auto document = Builder::make();
        c.edit (document);
        EXPECT_EQ (lyr::resolveProjectSpeakerIrs (document), "LYR project: " + c.message) << c.name;
    }
}

TEST (ProjectSpeakerResolution, setsIndicesAndCopiesTheCurrentTone)
{
    auto document = lyr::test::ProjectDocumentBuilder::make();
    // Stale indices are planted; resolution must overwrite them from the presets' ids rather than
    // keep them.
    document.presets[0].audio.irIndex = 9;
    document.presets[1].audio.farIrIndex = 0;
    document.currentPresetId = "doc.soft";
    // A marked cutoff in the container's tone; after resolution the tone must equal the audio
    // values of the current preset, doc.soft, which is presets[1].
    document.combo.tone.filterCutoffHz = 123.0f;

    ASSERT_EQ (lyr::resolveProjectSpeakerIrs (document), "");
    EXPECT_EQ (document.presets[0].audio.irIndex, 1);
    EXPECT_EQ (document.presets[1].audio.farIrIndex, 1);
    EXPECT_TRUE (lyr::sameToneValues (document.combo.tone, document.presets[1].audio));
}

TEST (ProjectDocumentSpeakers, indexOfSpeakerIr)
{
    // Even with no assets, identity resolves to 0, and any other id gives -1.
    lyr::ProjectDocument empty;
    EXPECT_EQ (empty.indexOfSpeakerIr ("identity"), 0);
    EXPECT_EQ (empty.indexOfSpeakerIr ("ir.near"), -1);

    auto document = lyr::test::ProjectDocumentBuilder::make();
    // A second asset that reuses ir.near is appended. Lookup stops at the first match, so ir.near
    // stays at 1 and ir.far at 2.
    document.impulseResponses.push_back (lyr::test::ProjectDocumentBuilder::impulseResponse ("ir.near", "Again", 1, 1, 44100.0, 3));
    EXPECT_EQ (document.indexOfSpeakerIr ("identity"), 0);
    EXPECT_EQ (document.indexOfSpeakerIr ("ir.near"), 1) << "the first asset with the id";
    EXPECT_EQ (document.indexOfSpeakerIr ("ir.far"), 2);
    // Ids match case-sensitively, and the empty id is never found.
    EXPECT_EQ (document.indexOfSpeakerIr ("IR.NEAR"), -1);
    EXPECT_EQ (document.indexOfSpeakerIr (""), -1);
}

TEST (ProjectDecodingInputs, emptyAndNullImagesAreRefusedWithoutTouchingTheDocument)
{
    lyr::ProjectDocument document;
    document.currentPresetId = "untouched";
    // A zero-length block and a null pointer, even with a nonzero size, both fail the size check
    // and leave the document untouched.
    EXPECT_EQ (lyr::readProject (juce::MemoryBlock(), document, {}), "LYR project: file size is outside the configured limit");
    EXPECT_EQ (lyr::readProjectView (nullptr, 100, document, {}), "LYR project: file size is outside the configured limit");
    EXPECT_EQ (document.currentPresetId, "untouched");
}
} // namespace
