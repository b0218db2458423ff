/*
 * Checks the project reader against images made by an external fixture generator. Fixtures are
 * read through readFixture, or directly through readProjectCatalog or parseProjectImage. The
 * returned messages are compared with a table of exact expected texts. Successful catalogs are
 * compared field by field with the generator's JSON description, using sameJson for nested
 * mappings. Further tests check that the spans from parseProjectImage point at sections whose CRCs
 * match, decode the embedded container with readWmcView and the build's decoderKey, confirm that
 * failed reads leave their outputs unchanged, lower each limit by one and pin the default limits.
 */
#include "library/ProjectReader.h"
#include "library/DecoderKey.h"
#include "library/WmcReader.h"

#include "support/LyrpFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace
{
using lyr::test::LyrpFixtures;

// Reads a generated fixture into the caller's catalog under the given limits (defaults when
// omitted) and returns the reader's message, which is empty on success.
juce::String readFixture (const juce::String& name, lyr::ProjectCatalog& catalog,
                          const lyr::ProjectLimits& limits = {})
{
    // The memory block stays alive for the whole read, because the reader receives only a raw
    // pointer and a size into it.
    const auto image = LyrpFixtures::get().bytes (name);
    return lyr::readProjectCatalog (image.getData(), image.getSize(), catalog, limits);
}

// Overload for tests that need only the message; the catalog is local and is discarded.
juce::String readFixture (const juce::String& name, const lyr::ProjectLimits& limits = {})
{
    lyr::ProjectCatalog catalog;
    return readFixture (name, catalog, limits);
}

// Compares two JSON values by value: numbers as doubles, objects by their key sets.
bool sameJson (const juce::var& a, const juce::var& b)
{
    // Arrays are checked first: both sides must be arrays of equal length whose elements match in
    // order.
    if (a.isArray() || b.isArray())
    {
        if (! a.isArray() || ! b.isArray() || a.size() != b.size())
            return false;

        for (int i = 0; i < a.size(); ++i)
            if (! sameJson (a[i], b[i]))
                return false;

        return true;
    }

    // Equal property counts plus every key of a present in b means the key sets are equal;
    // property order is ignored.
    if (auto* objectA = a.getDynamicObject())
    {
        auto* objectB = b.getDynamicObject();

        if (objectB == nullptr || objectA->getProperties().size() != objectB->getProperties().size())
            return false;

        for (const auto& property : objectA->getProperties())
            if (! objectB->hasProperty (property.name) || ! sameJson (property.value, objectB->getProperty (property.name)))
                return false;

        return true;
    }

    // Strings and bools must match in kind as well as in value, so the string "1" never equals the
    // number 1 or true.
    if (a.isString() || b.isString())
        return a.isString() && b.isString() && a.toString() == b.toString();

    if (a.isBool() || b.isBool())
        return a.isBool() && b.isBool() && (bool) a == (bool) b;

    // Whatever remains is compared as doubles, so an integer 3 on one side equals 3.0 on the
    // other.
    return (double) a == (double) b;
}

// Base for every fixture-based test here; SetUp stops a test when the generator cannot run, since
// every image comes from it.
class ProjectReaderFixtures : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (LyrpFixtures::get().isReady()) << "python3 or the LYRP fixture generator is missing"; }
};

// Pairs a generated fixture file with the message the reader must return for it.
struct FixtureCase
{
    const char* name;
    const char* message; // after the prefix; nullptr for a project that reads
};

// Expected outcome for each generated fixture, grouped as valid images, header and layout
// failures, catalog syntax, top-level keys, model, presets, sample groups, IR records and
// cross-references. Messages are compared exactly, so changing a reader message means updating its
// row here.
const FixtureCase fixtureCases[] = {
    { "valid_v1.lyrproj", nullptr },
    { "valid_v0.lyrproj", nullptr },
    { "valid_no_irs.lyrproj", nullptr },
    { "valid_15_irs.lyrproj", nullptr },
    { "valid_nesting_64.lyrproj", nullptr },
    { "combo_crc_only.lyrproj", nullptr },

    { "short_63_bytes.lyrproj", "file size is outside the configured limit" },
    { "header_only.lyrproj", "section layout is invalid or exceeds a configured limit" },
    { "magic.lyrproj", "magic is not LYRP" },
    { "major_2.lyrproj", "container version is unsupported" },
    { "major_0.lyrproj", "container version is unsupported" },
    { "minor_2.lyrproj", "container version is unsupported" },
    { "flags_0.lyrproj", "container flags or header length are unsupported" },
    { "header_size_65.lyrproj", "container flags or header length are unsupported" },
    { "header_crc_field.lyrproj", "header CRC32 mismatch" },
    { "header_byte_changed.lyrproj", "header CRC32 mismatch" },
    { "file_size_field.lyrproj", "section layout is invalid or exceeds a configured limit" },
    { "trailing_byte.lyrproj", "section layout is invalid or exceeds a configured limit" },
    { "truncated.lyrproj", "section layout is invalid or exceeds a configured limit" },
    { "combo_size_0.lyrproj", "section layout is invalid or exceeds a configured limit" },
    { "catalog_size_0.lyrproj", "section layout is invalid or exceeds a configured limit" },
    { "catalog_size_short.lyrproj", "section layout is invalid or exceeds a configured limit" },
    { "sizes_wrap.lyrproj", "section layout is invalid or exceeds a configured limit" },
    { "catalog_crc.lyrproj", "catalog CRC32 mismatch" },

    { "catalog_nul.lyrproj", "catalog contains NUL" },
    { "catalog_raw_tab.lyrproj", "catalog contains an unescaped control character" },
    { "catalog_raw_newline_in_key.lyrproj", "catalog contains an unescaped control character" },
    { "catalog_after_root_string.lyrproj", "catalog has content after its root object" },
    { "catalog_single_quote.lyrproj", "catalog uses a non-JSON single-quoted string" },
    { "catalog_twice.lyrproj", "catalog nesting is invalid or exceeds 64 levels" },
    { "catalog_close_after_root.lyrproj", "catalog has mismatched brackets" },
    { "catalog_nesting_65.lyrproj", "catalog nesting is invalid or exceeds 64 levels" },
    { "catalog_array_root.lyrproj", "catalog root must be an object" },
    { "catalog_closer_first.lyrproj", "catalog root must be an object" },
    { "catalog_mismatched.lyrproj", "catalog has mismatched brackets" },
    { "catalog_trailing.lyrproj", "catalog has trailing non-whitespace data" },
    { "catalog_open.lyrproj", "catalog JSON is incomplete" },
    { "catalog_open_string.lyrproj", "catalog JSON is incomplete" },
    { "catalog_open_escape.lyrproj", "catalog JSON is incomplete" },
    { "catalog_spaces.lyrproj", "catalog JSON is incomplete" },
    { "catalog_bom.lyrproj", "catalog root is not an object" },
    { "catalog_text_before_root.lyrproj", "catalog root is not an object" },
    { "catalog_syntax.lyrproj", "catalog root is not an object" },
    { "catalog_empty_object.lyrproj", "schemaVersion must be an integer" },
    { "catalog_integer_20_digits.lyrproj", "catalog has a malformed or oversized number literal" },
    { "catalog_integer_int64_min.lyrproj", "catalog has a malformed or oversized number literal" },
    { "catalog_long_exponent.lyrproj", "catalog has a malformed or oversized number literal" },
    { "catalog_minus_hides_brackets.lyrproj", "catalog has a malformed or oversized number literal" },

    { "schema_2.lyrproj", "schemaVersion is outside its integer range" },
    { "schema_string.lyrproj", "schemaVersion must be an integer" },
    { "schema_fraction.lyrproj", "schemaVersion is outside its integer range" },
    { "schema_bool.lyrproj", "schemaVersion must be an integer" },
    { "encoding_other.lyrproj", "embedded Combo encoding is unsupported" },
    { "encoding_empty.lyrproj", "comboEncoding is empty or exceeds its UTF-8 limit" },
    { "encoding_65_bytes.lyrproj", "comboEncoding is empty or exceeds its UTF-8 limit" },
    { "current_missing.lyrproj", "currentPresetId must be a string" },
    { "current_blank.lyrproj", "currentPresetId is empty or exceeds its UTF-8 limit" },
    { "model_missing.lyrproj", "model must be an object" },
    { "model_array.lyrproj", "model must be an object" },
    { "presets_missing.lyrproj", "presets must be an array" },
    { "presets_and_irs_missing.lyrproj", "impulseResponses must be an array" },
    { "presets_object.lyrproj", "presets must be an array" },
    { "presets_empty.lyrproj", "preset or IR count exceeds its limit" },
    { "irs_16.lyrproj", "preset or IR count exceeds its limit" },

    { "model_project_id_blank.lyrproj", "projectId is empty or exceeds its UTF-8 limit" },
    { "model_display_name_number.lyrproj", "displayName must be a string" },
    { "model_manufacturer_1025.lyrproj", "manufacturer is empty or exceeds its UTF-8 limit" },
    { "model_image_id_257.lyrproj", "modelImageAssetId is empty or exceeds its UTF-8 limit" },
    { "model_tags_missing.lyrproj", "tags must be an array" },
    { "model_tags_65.lyrproj", "model tag or resource count exceeds its limit" },
    { "model_tag_blank.lyrproj", "tags must contain bounded non-empty strings" },
    { "model_tag_number.lyrproj", "tags must contain bounded non-empty strings" },
    { "model_resources_object.lyrproj", "resources must be an array" },
    { "model_resource_not_object.lyrproj", "resources must contain objects" },
    { "model_resource_media_missing.lyrproj", "mediaType must be a string" },
    { "model_resource_kind_blank.lyrproj", "kind is empty or exceeds its UTF-8 limit" },
    { "model_resource_sha_upper.lyrproj", "resource sha256Hex must be 64 lowercase hexadecimal characters" },
    { "model_resource_sha_63.lyrproj", "resource sha256Hex must be 64 lowercase hexadecimal characters" },
    { "model_resource_sha_65.lyrproj", "sha256Hex is empty or exceeds its UTF-8 limit" },
    { "model_resource_duplicate.lyrproj", "resource ids must be unique" },
    { "model_image_unresolved.lyrproj", "modelImageAssetId does not resolve to a resource reference" },

    { "preset_origin.lyrproj", "invalid project preset: Preset origin must be builtIn or user" },
    { "preset_not_object.lyrproj", "invalid project preset: Preset JSON root must be an object" },
    { "preset_audio_range.lyrproj", "invalid project preset: Preset audio values are out of range" },
    { "preset_mapping_region.lyrproj", "invalid project preset: sampleMapping contains an invalid region" },
    { "preset_duplicate_id.lyrproj", "project contains duplicate preset ids" },

    { "groups_missing.lyrproj", "sampleGroups must be an array" },
    { "groups_empty.lyrproj", "sample group count exceeds its limit" },
    { "groups_not_object.lyrproj", "sampleGroups must contain objects" },
    { "group_id_blank.lyrproj", "id is empty or exceeds its UTF-8 limit" },
    { "group_name_1025.lyrproj", "displayName is empty or exceeds its UTF-8 limit" },
    { "group_mapping_missing.lyrproj", "invalid sample group mapping: Sample mapping JSON must be an object" },
    { "group_mapping_regions_bad.lyrproj", "invalid sample group mapping: sampleMapping.regions must contain objects" },
    { "group_preset_ids_missing.lyrproj", "presetIds must be an array" },
    { "group_preset_ids_257.lyrproj", "sample group presetIds is invalid" },
    { "group_preset_id_number.lyrproj", "sample group presetIds must contain bounded stable ids" },
    { "group_preset_id_257_bytes.lyrproj", "sample group presetIds must contain bounded stable ids" },
    { "group_id_duplicate.lyrproj", "sample group ids/names must be bounded and unique" },
    { "group_mapping_invalid.lyrproj", "sample group mapping is invalid: sampleMapping contains an invalid region" },
    { "group_too_many_presets.lyrproj", "sample group references too many presets" },
    { "group_unknown_preset.lyrproj", "sample group contains an unknown or duplicate preset id" },
    { "group_preset_twice_in_group.lyrproj", "sample group contains an unknown or duplicate preset id" },
    { "group_preset_in_two_groups.lyrproj", "sample group contains an unknown or duplicate preset id" },
    { "group_mapping_disagrees.lyrproj", "sample group mapping disagrees with a referenced preset" },
    { "group_preset_unclaimed.lyrproj", "every preset must belong to exactly one sample group" },

    { "irs_object.lyrproj", "impulseResponses must be an array" },
    { "ir_not_object.lyrproj", "impulseResponses must contain objects" },
    { "ir_id_missing.lyrproj", "id must be a string" },
    { "ir_rate_low.lyrproj", "sourceSampleRate is outside its numeric range" },
    { "ir_rate_string.lyrproj", "sourceSampleRate must be numeric" },
    { "ir_channels_3.lyrproj", "channels is outside its integer range" },
    { "ir_frames_string.lyrproj", "frames must be an integer" },
    { "ir_frames_fraction.lyrproj", "frames is outside its integer range" },
    { "ir_offset_past_block.lyrproj", "payloadOffset is outside its integer range" },
    { "ir_crc_fraction.lyrproj", "IR CRC32 must be an integer" },
    { "ir_crc_too_large.lyrproj", "crc32 is outside its numeric range" },
    { "ir_crc_negative.lyrproj", "crc32 is outside its numeric range" },
    { "ir_uri_4097.lyrproj", "sourceUri is empty or exceeds its UTF-8 limit" },
    { "ir_copyright_number.lyrproj", "copyrightNotice must be a string" },
    { "ir_id_identity.lyrproj", "IR ids must be unique and must not shadow identity" },
    { "ir_id_duplicate.lyrproj", "IR ids must be unique and must not shadow identity" },
    { "ir_bytes_400_stereo.lyrproj", "IR payload layout is invalid" },
    { "ir_swapped_offsets.lyrproj", "IR payload layout is invalid" },
    { "ir_block_4_longer.lyrproj", "IR records do not cover the payload exactly" },

    { "speaker_unknown.lyrproj", "preset speakerIrId is unresolved or disagrees with irIndex" },
    { "speaker_index_disagrees.lyrproj", "preset speakerIrId is unresolved or disagrees with irIndex" },
    { "speaker_identity_nonzero.lyrproj", "preset speakerIrId is unresolved or disagrees with irIndex" },
    { "far_speaker_unknown.lyrproj", "preset farSpeakerIrId is unresolved or disagrees with farIrIndex" },
    { "far_speaker_index_disagrees.lyrproj", "preset farSpeakerIrId is unresolved or disagrees with farIrIndex" },
    { "speaker_legacy_index.lyrproj", "preset speakerIrId is unresolved or disagrees with irIndex" },
    { "current_unresolved.lyrproj", "currentPresetId does not resolve to a project preset" },
};

TEST_F (ProjectReaderFixtures, everyGeneratedImageGivesItsExactMessage)
{
    // Collects the table's names so the second loop can find any generated case the table lacks.
    std::set<juce::String> covered;

    for (const auto& c : fixtureCases)
    {
        // Tags each mismatch with the fixture name, since many rows share the same expected
        // message.
        SCOPED_TRACE (c.name);
        covered.insert (c.name);

        // A null message means the image must read, so the expected text is empty; otherwise the
        // prefix is added here. For example, magic.lyrproj expects "LYR project: magic is not
        // LYRP".
        const juce::String expected = c.message == nullptr ? juce::String() : "LYR project: " + juce::String (c.message);
        EXPECT_EQ (readFixture (c.name), expected);
    }

    // caseNames lists what the generator produced; a count of 0 means a generated case has no row
    // in the table.
    for (const auto& name : LyrpFixtures::get().caseNames())
        EXPECT_EQ (covered.count (name), 1u) << "generated case without an expected message: " << name;
}

// Compares every catalog field with the generator's expectation JSON for the four valid images
// that read under default limits.
TEST_F (ProjectReaderFixtures, validProjectsYieldTheCatalogTheGeneratorDescribes)
{
    for (const auto* name : { "valid_v1.lyrproj", "valid_v0.lyrproj", "valid_no_irs.lyrproj", "valid_15_irs.lyrproj" })
    {
        SCOPED_TRACE (name);
        lyr::ProjectCatalog catalog;
        // ASSERT skips to the next image when the read fails, since every comparison below needs a
        // filled catalog.
        ASSERT_EQ (readFixture (name, catalog), "");
        const auto expected = LyrpFixtures::get().expectation (name);
        ASSERT_TRUE (expected.isObject());

        // The var is cast to int64 first so that the whole 64-bit value is read before it is
        // widened to the unsigned field type.
        EXPECT_EQ (catalog.fileSize, (uint64_t) (juce::int64) expected["fileSize"]);
        EXPECT_EQ (catalog.catalogSize, (uint64_t) (juce::int64) expected["catalogSize"]);
        EXPECT_EQ (catalog.comboSize, (uint64_t) (juce::int64) expected["comboSize"]);
        EXPECT_EQ (catalog.irBlockSize, (uint64_t) (juce::int64) expected["irBlockSize"]);
        // The fingerprint is compared as 16 lowercase hexadecimal digits, zero-padded on the left,
        // which is the string form the expectation holds.
        EXPECT_EQ (juce::String::toHexString ((juce::int64) catalog.headerFingerprint).paddedLeft ('0', 16),
                   expected["headerFingerprint"].toString());
        EXPECT_EQ (catalog.schemaVersion, (int) expected["schemaVersion"]);
        EXPECT_EQ (catalog.currentPresetId, expected["currentPresetId"].toString());

        const auto& model = expected["model"];
        EXPECT_EQ (catalog.model.projectId, model["projectId"].toString());
        EXPECT_EQ (catalog.model.displayName, model["displayName"].toString());
        EXPECT_EQ (catalog.model.manufacturer, model["manufacturer"].toString());
        EXPECT_EQ (catalog.model.modelName, model["modelName"].toString());
        EXPECT_EQ (catalog.model.hardwareRevision, model["hardwareRevision"].toString());
        EXPECT_EQ (catalog.model.description, model["description"].toString());
        EXPECT_EQ (catalog.model.notes, model["notes"].toString());
        EXPECT_EQ (catalog.model.modelImageAssetId, model["modelImageAssetId"].toString());
        ASSERT_EQ ((int) catalog.model.tags.size(), model["tags"].size());

        for (int i = 0; i < model["tags"].size(); ++i)
            EXPECT_EQ (catalog.model.tags[(size_t) i], model["tags"][i].toString());

        ASSERT_EQ ((int) catalog.model.resources.size(), model["resources"].size());

        for (int i = 0; i < model["resources"].size(); ++i)
        {
            const auto& r = catalog.model.resources[(size_t) i];
            const auto& e = model["resources"][i];
            EXPECT_EQ (r.id, e["id"].toString());
            EXPECT_EQ (r.kind, e["kind"].toString());
            EXPECT_EQ (r.uri, e["uri"].toString());
            EXPECT_EQ (r.mediaType, e["mediaType"].toString());
            EXPECT_EQ (r.sha256Hex, e["sha256Hex"].toString());
        }

        const auto& presets = expected["presets"];
        ASSERT_EQ ((int) catalog.presets.size(), presets.size());

        for (int i = 0; i < presets.size(); ++i)
        {
            const auto& p = catalog.presets[(size_t) i];
            const auto& e = presets[i];
            EXPECT_EQ (p.id, e["id"].toString());
            EXPECT_EQ (p.displayName, e["displayName"].toString());
            EXPECT_EQ (p.origin, (int) e["origin"]);
            EXPECT_EQ (p.speakerIrId, e["speakerIrId"].toString());
            EXPECT_EQ (p.farSpeakerIrId, e["farSpeakerIrId"].toString());
            EXPECT_EQ (p.audio.irIndex, (int) e["irIndex"]);
            EXPECT_EQ (p.audio.farIrIndex, (int) e["farIrIndex"]);
            // The expected double is narrowed to float, so both sides carry the same float
            // rounding before exact comparison.
            EXPECT_EQ (p.audio.masterGainDb, (float) (double) e["masterGainDb"]);
            EXPECT_EQ (p.reducerSampleRateFollowsHost, (bool) e["reducerSampleRateFollowsHost"]);
            // Mappings are compared as JSON via toVar, so key order and integer-versus-double
            // number types do not cause false mismatches.
            EXPECT_TRUE (sameJson (p.sampleMapping.toVar(), e["mapping"])) << p.id;
        }

        const auto& groups = expected["sampleGroups"];
        ASSERT_EQ ((int) catalog.sampleGroups.size(), groups.size());

        for (int i = 0; i < groups.size(); ++i)
        {
            const auto& g = catalog.sampleGroups[(size_t) i];
            const auto& e = groups[i];
            EXPECT_EQ (g.id, e["id"].toString());
            EXPECT_EQ (g.displayName, e["displayName"].toString());
            EXPECT_TRUE (sameJson (g.mapping.toVar(), e["mapping"])) << g.id;
            ASSERT_EQ ((int) g.presetIds.size(), e["presetIds"].size());

            for (int k = 0; k < e["presetIds"].size(); ++k)
                EXPECT_EQ (g.presetIds[(size_t) k], e["presetIds"][k].toString());
        }

        const auto& records = expected["impulseResponses"];
        ASSERT_EQ ((int) catalog.impulseResponses.size(), records.size());

        for (int i = 0; i < records.size(); ++i)
        {
            const auto& r = catalog.impulseResponses[(size_t) i];
            const auto& e = records[i];
            EXPECT_EQ (r.id, e["id"].toString());
            EXPECT_EQ (r.displayName, e["displayName"].toString());
            EXPECT_EQ (r.sourceSampleRate, (double) e["sourceSampleRate"]);
            EXPECT_EQ (r.channels, (int) e["channels"]);
            EXPECT_EQ (r.frames, (int) e["frames"]);
            EXPECT_EQ (r.payloadOffset, (uint64_t) (juce::int64) e["payloadOffset"]);
            EXPECT_EQ (r.payloadBytes, (uint64_t) (juce::int64) e["payloadBytes"]);
            EXPECT_EQ (r.crc32, (uint32_t) (juce::int64) e["crc32"]);
            EXPECT_EQ (r.sourceUri, e["sourceUri"].toString());
            EXPECT_EQ (r.licenseSpdx, e["licenseSpdx"].toString());
            EXPECT_EQ (r.copyrightNotice, e["copyrightNotice"].toString());
        }
    }
}

// valid_v0 yields three sample groups whose ids and names follow their 1-based position in order
// of first use, and the second group holds two presets.
TEST_F (ProjectReaderFixtures, derivedGroupsAreNamedInOrderOfFirstUse)
{
    lyr::ProjectCatalog catalog;
    ASSERT_EQ (readFixture ("valid_v0.lyrproj", catalog), "");
    ASSERT_EQ (catalog.sampleGroups.size(), 3u);

    const char* ids[] = { "sample-group.1", "sample-group.2", "sample-group.3" };
    const char* names[] = { u8"采样组 1", u8"采样组 2", u8"采样组 3" };

    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (catalog.sampleGroups[i].id, ids[i]);
        // The expected names are UTF-8 literals, so they are decoded with CharPointer_UTF8 before
        // comparison with the catalog's juce::String.
        EXPECT_EQ (catalog.sampleGroups[i].displayName, juce::String (juce::CharPointer_UTF8 (names[i])));
    }

    // Both presets in the second group are listed in this order.
    EXPECT_EQ (catalog.sampleGroups[1].presetIds, (std::vector<juce::String> { "v0.grand", "v0.soft" }));
}

TEST_F (ProjectReaderFixtures, spansPointIntoTheImageAndTheBlockHoldsTheResponses)
{
    const auto image = LyrpFixtures::get().bytes ("valid_v1.lyrproj");
    const auto* data = static_cast<const uint8_t*> (image.getData());
    lyr::ProjectCatalog catalog;
    lyr::ProjectSectionSpans spans;

    // The spans point into the caller's buffer rather than into copies, so they are only valid
    // while image is alive.
    ASSERT_EQ (lyr::parseProjectImage (data, image.getSize(), catalog, spans, {}), "");

    EXPECT_EQ (spans.image, data);
    // The catalog section starts right after the 64-byte header.
    EXPECT_EQ (spans.catalog, data + 64);
    EXPECT_EQ (spans.combo, data + 64 + spans.catalogSize);
    // The IR block starts straight after the combo bytes, so the three sections are consecutive
    // within the image.
    EXPECT_EQ (spans.irBlock, spans.combo + spans.comboSize);
    EXPECT_EQ (spans.fileSize, (uint64_t) image.getSize());
    EXPECT_EQ (64 + spans.catalogSize + spans.comboSize + spans.irBlockSize, spans.fileSize);
    EXPECT_EQ (spans.catalogSize, catalog.catalogSize);
    EXPECT_EQ (spans.comboSize, catalog.comboSize);
    EXPECT_EQ (spans.irBlockSize, catalog.irBlockSize);
    // The embedded container section begins with a container's magic.
    EXPECT_TRUE (std::memcmp (spans.combo, "EWMC", 4) == 0 || std::memcmp (spans.combo, "WMC\0", 4) == 0);

    // Each record's CRC covers its own bytes of the block.
    for (const auto& record : catalog.impulseResponses)
        EXPECT_EQ (lyr::projectCrc32 (spans.irBlock + record.payloadOffset, record.payloadBytes), record.crc32) << record.id;

    // The header CRCs of the two unread sections agree with the bytes the spans name.
    const auto header = lyr::readProjectHeader (data);
    EXPECT_EQ (lyr::projectCrc32 (spans.combo, spans.comboSize), header.comboCrc32);
    EXPECT_EQ (lyr::projectCrc32 (spans.irBlock, spans.irBlockSize), header.irBlockCrc32);
}

// The valid projects are whole projects, not only catalogs: their embedded container
// decodes under this build's key into the bank and tone of the current preset.
TEST_F (ProjectReaderFixtures, embeddedContainerHoldsTheCurrentPresetsProjection)
{
    // The same four valid images as the field comparison above.
    for (const auto* name : { "valid_v1.lyrproj", "valid_v0.lyrproj", "valid_no_irs.lyrproj", "valid_15_irs.lyrproj" })
    {
        SCOPED_TRACE (name);
        const auto image = LyrpFixtures::get().bytes (name);
        lyr::ProjectCatalog catalog;
        lyr::ProjectSectionSpans spans;
        ASSERT_EQ (lyr::parseProjectImage (image.getData(), image.getSize(), catalog, spans, {}), "");

        lyr::ComboDocument combo;
        auto result = juce::Result::ok();
        // readWmcView reports through a juce::Result instead of a returned message, decoding
        // directly from the combo span inside image with default options and this build's
        // decoderKey.
        lyr::readWmcView (result, spans.combo, spans.comboSize, combo, {}, lyr::decoderKey);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        ASSERT_NE (combo.sampleBank, nullptr);

        // Looks up the preset the catalog names as current; the ASSERT below stops this image if
        // none matches.
        const auto current = std::find_if (catalog.presets.begin(), catalog.presets.end(),
                                           [&] (const lyr::Preset& p) { return p.id == catalog.currentPresetId; });
        ASSERT_NE (current, catalog.presets.end());
        // The embedded bank must be the one the current preset maps to: it has the same bank id
        // and one region per mapping region.
        EXPECT_EQ (combo.sampleBank->bankId, current->sampleMapping.encryptedBankId);
        EXPECT_EQ (combo.sampleBank->regions.size(), current->sampleMapping.regions.size());
        // The decoded tone must also match the current preset's audio values.
        EXPECT_TRUE (lyr::sameToneValues (combo.tone, current->audio));
    }
}

TEST_F (ProjectReaderFixtures, failureLeavesCatalogAndSpansUntouched)
{
    // These three fixtures fail at different stages: the catalog CRC, a currentPresetId
    // cross-reference and IR block coverage.
    for (const auto* name : { "catalog_crc.lyrproj", "current_unresolved.lyrproj", "ir_block_4_longer.lyrproj" })
    {
        const auto image = LyrpFixtures::get().bytes (name);
        lyr::ProjectCatalog catalog;
        // Non-default sentinel values; a reader that assigned fields before finishing would
        // overwrite them.
        catalog.currentPresetId = "kept";
        catalog.schemaVersion = 7;
        lyr::ProjectSectionSpans spans;

        EXPECT_NE (lyr::parseProjectImage (image.getData(), image.getSize(), catalog, spans, {}), "") << name;
        EXPECT_EQ (catalog.currentPresetId, "kept");
        EXPECT_EQ (catalog.schemaVersion, 7);
        // spans.image stays null on failure, so no section pointers are handed out for a refused
        // image.
        EXPECT_EQ (spans.image, nullptr);

        // readProjectCatalog must keep the same contract, here with the catalog left over from the
        // failed parse above.
        EXPECT_NE (lyr::readProjectCatalog (image.getData(), image.getSize(), catalog, {}), "") << name;
        EXPECT_EQ (catalog.currentPresetId, "kept");
    }
}

TEST_F (ProjectReaderFixtures, eachLimitRefusesTheProjectOneUnitBelowItsSize)
{
    const auto image = LyrpFixtures::get().bytes ("valid_v1.lyrproj");
    lyr::ProjectCatalog catalog;
    // One read under default limits gives this project's real sizes and counts, which become the
    // figures in the table below.
    ASSERT_EQ (readFixture ("valid_v1.lyrproj", catalog), "");

    struct LimitCase
    {
        // Pointer to the ProjectLimits member under test, so one loop can set any of the limits.
        uint64_t lyr::ProjectLimits::*field;
        uint64_t projectFigure;
        const char* message;
    };

    // Each row pairs a limit with the project figure it bounds and the message a limit one lower
    // must produce; the catalog, combo and IR block limits all share the section layout message.
    const LimitCase cases[] = {
        { &lyr::ProjectLimits::maxFileBytes, catalog.fileSize, "file size is outside the configured limit" },
        { &lyr::ProjectLimits::maxCatalogBytes, catalog.catalogSize, "section layout is invalid or exceeds a configured limit" },
        { &lyr::ProjectLimits::maxComboBytes, catalog.comboSize, "section layout is invalid or exceeds a configured limit" },
        { &lyr::ProjectLimits::maxIrBlockBytes, catalog.irBlockSize, "section layout is invalid or exceeds a configured limit" },
        { &lyr::ProjectLimits::maxPresets, catalog.presets.size(), "preset or IR count exceeds its limit" },
        { &lyr::ProjectLimits::maxSampleGroups, catalog.sampleGroups.size(), "sample group count exceeds its limit" },
        { &lyr::ProjectLimits::maxModelResources, catalog.model.resources.size(), "model tag or resource count exceeds its limit" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        lyr::ProjectLimits atFigure, below;
        // Only the field under test changes; every other limit keeps its default, which the
        // project already fits.
        atFigure.*c.field = c.projectFigure;
        // One unit below must refuse. For example, a project with 4 presets reads with maxPresets
        // set to 4 and is refused with 3.
        below.*c.field = c.projectFigure - 1;

        lyr::ProjectCatalog scratch;
        // The limit is inclusive: a value equal to the figure must still read.
        EXPECT_EQ (lyr::readProjectCatalog (image.getData(), image.getSize(), scratch, atFigure), "");
        EXPECT_EQ (lyr::readProjectCatalog (image.getData(), image.getSize(), scratch, below),
                   "LYR project: " + juce::String (c.message));
    }
}

TEST_F (ProjectReaderFixtures, defaultLimitsAndANullImage)
{
    const lyr::ProjectLimits limits;
    // The defaults are in MiB, so 512u << 20 is 536870912 bytes and the catalog limit is 1 MiB.
    EXPECT_EQ (limits.maxFileBytes, 512u << 20);
    EXPECT_EQ (limits.maxCatalogBytes, 1u << 20);
    EXPECT_EQ (limits.maxComboBytes, 384u << 20);
    EXPECT_EQ (limits.maxDecodedComboBytes, 256u << 20);
    EXPECT_EQ (limits.maxIrBlockBytes, 64u << 20);
    EXPECT_EQ (limits.maxDecodeWorkingSetBytes, 768u << 20);
    EXPECT_EQ (limits.maxPresets, 256u);
    EXPECT_EQ (limits.maxSampleGroups, 256u);
    EXPECT_EQ (limits.maxModelResources, 256u);

    lyr::ProjectCatalog catalog;
    // A null pointer is refused even with a size inside every limit, and it gets the same message
    // as an oversized file.
    EXPECT_EQ (lyr::readProjectCatalog (nullptr, 4096, catalog, limits), "LYR project: file size is outside the configured limit");
}
} // namespace
