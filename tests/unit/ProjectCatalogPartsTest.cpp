/*
 * Unit tests for the project catalog's building blocks: the typed field readers, project-model
 * validation and reading, sample-group classification and validation, and impulse-response record
 * reading with speaker-index lookup. Each test calls the library functions directly on small
 * hand-built JSON objects or structs. Failures are checked against the exact message, built with
 * `prefixed`, so any change to the wording breaks a test. Many cases seed outputs with a sentinel
 * value first. This shows that a refused read leaves its target as it was.
 */
#include "library/ProjectCatalog.h"
#include "library/ProjectCatalogReader.h"
#include "library/ProjectFieldReaders.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// The result is dereferenced through `getDynamicObject()` by callers, so the literal must be a
// JSON object.
juce::var parseObject (const char* json)
{
    return juce::JSON::parse (juce::String (juce::CharPointer_UTF8 (json)));
}

// Builds the expected form of every error: the library puts this prefix once in front of the
// specific message.
juce::String prefixed (const juce::String& message)
{
    return "LYR project: " + message;
}

// ---------------------------------------------------------------------------
// Field readers.

TEST (ProjectFieldReaders, integerReaderSeparatesTypeFromRange)
{
    // Each key gives the integer reader a different type or edge. "largest" is exactly the int64
    // maximum, and "twoTo63" is one past it, written as a float.
    const auto json = parseObject (R"({"one": 1, "oneFloat": 1.0, "half": 1.5, "two": 2, "text": "1", "flag": true,
        "nothing": null, "list": [1], "huge": 1e300, "hugeNegative": -1e300, "largest": 9223372036854775807,
        "twoTo63": 9223372036854775808.0})");
    const auto& object = *json.getDynamicObject();

    // A null message means the read must succeed and store `value`. Otherwise it must fail with
    // key plus message and leave `target` alone.
    struct Case
    {
        const char* key;
        int64_t minimum, maximum;
        const char* message;
        int64_t value;
    };

    // Type and range are reported apart. 1.0 passes as the integer 1, but 1.5 fails as out of
    // range even inside 0..10. A missing key, null, bool, string or array fails as "must be an
    // integer". ±1e300 and 2^63 fail as out of range, while the exact int64 maximum passes.
    const Case cases[] = {
        { "one", 1, 1, nullptr, 1 },
        { "oneFloat", 1, 1, nullptr, 1 },
        { "half", 0, 10, " is outside its integer range", 0 },
        { "two", 1, 1, " is outside its integer range", 0 },
        { "text", 1, 1, " must be an integer", 0 },
        { "flag", 0, 1, " must be an integer", 0 },
        { "nothing", 0, 1, " must be an integer", 0 },
        { "absent", 0, 1, " must be an integer", 0 },
        { "list", 0, 1, " must be an integer", 0 },
        { "huge", 0, std::numeric_limits<int64_t>::max(), " is outside its integer range", 0 },
        { "hugeNegative", std::numeric_limits<int64_t>::min(), 0, " is outside its integer range", 0 },
        { "largest", 0, std::numeric_limits<int64_t>::max(), nullptr, std::numeric_limits<int64_t>::max() },
        { "twoTo63", 0, std::numeric_limits<int64_t>::max(), " is outside its integer range", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        // The sentinel -77 is outside every case's expected value, so any write on a failed read
        // is caught.
        int64_t target = -77;
        juce::String error;
        const bool ok = lyr::readProjectInteger (object, c.key, c.minimum, c.maximum, target, error);

        if (c.message == nullptr)
        {
            EXPECT_TRUE (ok);
            EXPECT_EQ (target, c.value);
        }
        else
        {
            EXPECT_FALSE (ok);
            // The message is formed as prefix + key + suffix, e.g. "LYR project: two is outside
            // its integer range".
            EXPECT_EQ (error, prefixed (juce::String (c.key) + c.message));
            EXPECT_EQ (target, -77);
        }
    }
}

TEST (ProjectFieldReaders, numberStringAndArrayReaders)
{
    const auto json = parseObject (R"({"rate": 1000, "low": 999.5, "high": 768000.5, "text": "48000", "flag": false,
        "empty": "", "blank": " \t", "word": "a", "list": [], "object": {}})");
    const auto& object = *json.getDynamicObject();
    juce::String error;

    double number = 0.0;
    // Both bounds are inclusive: 1000 passes at the minimum, while 999.5 and 768000.5, each half a
    // unit outside, are refused.
    EXPECT_TRUE (lyr::readProjectNumber (object, "rate", 1000.0, 768000.0, number, error));
    EXPECT_EQ (number, 1000.0);
    EXPECT_FALSE (lyr::readProjectNumber (object, "low", 1000.0, 768000.0, number, error));
    EXPECT_EQ (error, prefixed ("low is outside its numeric range"));
    EXPECT_FALSE (lyr::readProjectNumber (object, "high", 1000.0, 768000.0, number, error));
    EXPECT_EQ (error, prefixed ("high is outside its numeric range"));
    EXPECT_FALSE (lyr::readProjectNumber (object, "text", 1000.0, 768000.0, number, error));
    EXPECT_EQ (error, prefixed ("text must be numeric"));
    // A JSON bool is not numeric even when the range is 0..1. `number` still holds 1000 from the
    // first read, since every later read failed.
    EXPECT_FALSE (lyr::readProjectNumber (object, "flag", 0.0, 1.0, number, error));
    EXPECT_EQ (error, prefixed ("flag must be numeric"));
    EXPECT_EQ (number, 1000.0);

    juce::String text = "kept";
    // The fourth argument decides whether empty or all-whitespace text is allowed. When false, ""
    // and " \t" fail with the same message as an over-long string.
    EXPECT_FALSE (lyr::readProjectString (object, "empty", 10, false, text, error));
    EXPECT_EQ (error, prefixed ("empty is empty or exceeds its UTF-8 limit"));
    EXPECT_FALSE (lyr::readProjectString (object, "blank", 10, false, text, error));
    EXPECT_EQ (error, prefixed ("blank is empty or exceeds its UTF-8 limit"));
    // A number under a string key fails on type, and `text` keeps "kept" through all three
    // failures.
    EXPECT_FALSE (lyr::readProjectString (object, "rate", 10, true, text, error));
    EXPECT_EQ (error, prefixed ("rate must be a string"));
    EXPECT_EQ (text, "kept");
    EXPECT_TRUE (lyr::readProjectString (object, "blank", 10, true, text, error));
    EXPECT_EQ (text, " \t"); // stored untrimmed
    // With emptiness allowed, "" passes even a limit of 0 bytes. The next line shows that one byte
    // fits a limit of 1.
    EXPECT_TRUE (lyr::readProjectString (object, "empty", 0, true, text, error));
    EXPECT_TRUE (lyr::readProjectString (object, "word", 1, false, text, error));

    // On success `array` points at the array inside `object`. An object value and a missing key
    // both fail with the same message.
    const juce::Array<juce::var>* array = nullptr;
    EXPECT_TRUE (lyr::requireProjectArray (object, "list", array, error));
    EXPECT_NE (array, nullptr);
    EXPECT_FALSE (lyr::requireProjectArray (object, "object", array, error));
    EXPECT_EQ (error, prefixed ("object must be an array"));
    EXPECT_FALSE (lyr::requireProjectArray (object, "absent", array, error));
    EXPECT_EQ (error, prefixed ("absent must be an array"));
}

TEST (ProjectFieldReaders, textLimitsCountUtf8Bytes)
{
    // The limits count UTF-8 bytes, not characters. This three-byte sequence repeated 85 times
    // gives 255 bytes, plus "a" gives 256, exactly the limit. 86 copies give 258 bytes.
    const juce::String yin (juce::CharPointer_UTF8 ("\xe9\x9f\xb3")); // three bytes
    juce::String text85, text86;

    for (int i = 0; i < 85; ++i)
        text85 += yin;

    text86 = text85 + yin;

    EXPECT_TRUE (lyr::isBoundedText (text85 + "a", 256, false)); // 256 bytes
    EXPECT_FALSE (lyr::isBoundedText (text86, 256, false));      // 258 bytes
    // 256 'a' bytes pass as a stable id. Adding a leading space (257 bytes) fails, and so do
    // all-space and empty ids.
    EXPECT_TRUE (lyr::isBoundedStableId (juce::String::repeatedString ("a", 256)));
    EXPECT_FALSE (lyr::isBoundedStableId (" " + juce::String::repeatedString ("a", 256)));
    EXPECT_FALSE (lyr::isBoundedStableId ("   "));
    EXPECT_FALSE (lyr::isBoundedStableId (""));
}

// ---------------------------------------------------------------------------
// Model.

lyr::ProjectModel validModel()
{
    // A model that passes validation. "photo" resolves `modelImageAssetId` and carries a
    // 64-character lowercase hex sha, and "manual" shows that empty uri, mediaType and sha are
    // accepted.
    lyr::ProjectModel model;
    model.projectId = "project";
    model.displayName = "Project";
    model.modelImageAssetId = "photo";
    model.tags = { "piano" };
    model.resources.push_back ({ "photo", "image", "https://example.invalid/p.png", "image/png",
                                 juce::String::repeatedString ("0123456789abcdef", 4) });
    model.resources.push_back ({ "manual", "document", "", "", "" });
    return model;
}

TEST (ProjectModelValidation, eachRuleWithItsMessage)
{
    // The cases pin the default limits: display name and tag 1024 bytes, description and notes
    // 1048576, image id 256, 64 tags, 256 resources, uri 4096 and media type 1024. Each one fails
    // a byte or an item past it.
    const lyr::ProjectLimits limits;
    const auto metadata = prefixed ("model metadata is missing required fields or exceeds a limit");
    const auto resource = prefixed ("future resource reference is invalid");
    const auto sha = prefixed ("resource sha256Hex must be 64 lowercase hexadecimal characters");

    // `change` edits a fresh valid model. An empty message means validation must return "".
    struct Case
    {
        const char* what;
        void (*change) (lyr::ProjectModel&);
        juce::String message;
    };

    // Resource rules split into two messages. A 65-character sha fails as a generic invalid
    // resource, but a 64-character sha that is upper-case, non-hex or blank gets the specific sha
    // message. An empty sha passes, as on "manual". An empty or blank image id means no image and
    // passes.
    const Case cases[] = {
        { "valid", [] (lyr::ProjectModel&) {}, {} },
        { "blank project id", [] (lyr::ProjectModel& m) { m.projectId = " "; }, metadata },
        { "long display name", [] (lyr::ProjectModel& m) { m.displayName = juce::String::repeatedString ("n", 1025); }, metadata },
        { "long description", [] (lyr::ProjectModel& m) { m.description = juce::String::repeatedString ("d", 1048577); }, metadata },
        { "long notes", [] (lyr::ProjectModel& m) { m.notes = juce::String::repeatedString ("d", 1048577); }, metadata },
        { "notes at the limit", [] (lyr::ProjectModel& m) { m.notes = juce::String::repeatedString ("d", 1048576); }, {} },
        { "long image id", [] (lyr::ProjectModel& m) { m.modelImageAssetId = juce::String::repeatedString ("i", 257); }, metadata },
        { "65 tags", [] (lyr::ProjectModel& m) { m.tags.assign (65, "t"); }, metadata },
        { "257 resources", [] (lyr::ProjectModel& m) { m.resources.resize (257); }, metadata },
        { "empty tag", [] (lyr::ProjectModel& m) { m.tags.push_back (" "); }, prefixed ("model tag is empty or too long") },
        { "long tag", [] (lyr::ProjectModel& m) { m.tags.push_back (juce::String::repeatedString ("t", 1025)); },
          prefixed ("model tag is empty or too long") },
        { "blank resource id", [] (lyr::ProjectModel& m) { m.resources[1].id = ""; }, resource },
        { "blank kind", [] (lyr::ProjectModel& m) { m.resources[1].kind = " "; }, resource },
        { "long uri", [] (lyr::ProjectModel& m) { m.resources[1].uri = juce::String::repeatedString ("u", 4097); }, resource },
        { "long media type", [] (lyr::ProjectModel& m) { m.resources[1].mediaType = juce::String::repeatedString ("m", 1025); }, resource },
        { "long sha", [] (lyr::ProjectModel& m) { m.resources[1].sha256Hex = juce::String::repeatedString ("a", 65); }, resource },
        { "upper-case sha", [] (lyr::ProjectModel& m) { m.resources[0].sha256Hex = m.resources[0].sha256Hex.toUpperCase(); }, sha },
        { "non-hex sha", [] (lyr::ProjectModel& m) { m.resources[0].sha256Hex = juce::String::repeatedString ("g", 64); }, sha },
        { "blank sha", [] (lyr::ProjectModel& m) { m.resources[0].sha256Hex = "  "; }, sha },
        { "duplicate resource", [] (lyr::ProjectModel& m) { m.resources[1].id = "photo"; }, prefixed ("resource ids must be unique") },
        { "unresolved image", [] (lyr::ProjectModel& m) { m.modelImageAssetId = "map"; },
          prefixed ("modelImageAssetId does not resolve to a resource reference") },
        { "no image", [] (lyr::ProjectModel& m) { m.modelImageAssetId = ""; }, {} },
        { "blank image", [] (lyr::ProjectModel& m) { m.modelImageAssetId = "  "; }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from a new model, so one edit never leaks into the next case.
        auto model = validModel();
        c.change (model);
        EXPECT_EQ (lyr::validateProjectModel (model, limits), c.message);
    }

    // The resource cap comes from the limits passed in: with `maxModelResources` at 1, the
    // two-resource valid model fails as metadata.
    lyr::ProjectLimits fewResources;
    fewResources.maxModelResources = 1;
    EXPECT_EQ (lyr::validateProjectModel (validModel(), fewResources), metadata);
}

TEST (ProjectModelReading, readsEveryFieldAndBoundsTheLongTexts)
{
    // Empty strings for manufacturer, description, image id and resource fields are accepted by
    // the reader.
    auto json = parseObject (R"({"projectId": "p", "displayName": "P", "manufacturer": "", "modelName": "M",
        "hardwareRevision": "r1", "description": "", "notes": "n", "modelImageAssetId": "",
        "tags": ["a", "b"], "resources": [{"id": "x", "kind": "k", "uri": "", "mediaType": "", "sha256Hex": ""}]})");
    auto* object = json.getDynamicObject();
    const lyr::ProjectLimits limits;

    lyr::ProjectModel model;
    // An empty string means success; every field is then copied into `model`.
    ASSERT_EQ (lyr::readProjectModel (*object, model, limits), "");
    EXPECT_EQ (model.modelName, "M");
    EXPECT_EQ (model.hardwareRevision, "r1");
    EXPECT_EQ (model.notes, "n");
    EXPECT_EQ (model.tags, (std::vector<juce::String> { "a", "b" }));
    ASSERT_EQ (model.resources.size(), 1u);
    EXPECT_EQ (model.resources[0].kind, "k");

    // The parsed object is edited in place. A description of exactly 1048576 bytes is read, and
    // one byte more is refused.
    object->setProperty ("description", juce::String::repeatedString ("d", 1048576));
    EXPECT_EQ (lyr::readProjectModel (*object, model, limits), "");
    EXPECT_EQ (model.description.length(), 1048576);

    object->setProperty ("description", juce::String::repeatedString ("d", 1048577));
    // The JSON holds notes "n", yet "kept" survives the failed read, so a refused model is not
    // partly assigned.
    model.notes = "kept";
    EXPECT_EQ (lyr::readProjectModel (*object, model, limits), prefixed ("description is empty or exceeds its UTF-8 limit"));
    EXPECT_EQ (model.notes, "kept");
}

// ---------------------------------------------------------------------------
// Sample groups.

lyr::Preset makePreset (const juce::String& id, const juce::String& objectId)
{
    // Each preset gets one region under bank "bank". Presets made with the same object id
    // therefore have equal mappings.
    lyr::Preset preset;
    preset.id = id;
    preset.displayName = id;
    preset.sampleMapping.encryptedBankId = "bank";
    lyr::SampleMappingRegion region;
    region.encryptedObjectId = objectId;
    preset.sampleMapping.regions.push_back (region);
    return preset;
}

TEST (ProjectSampleGroups, classificationGroupsEqualMappingsInOrderOfFirstUse)
{
    // Object ids s1, s2, s1, s3 give three groups in first-use order: s1 → {a, c}, s2 → {b}, s3 →
    // {d}. They are numbered from 1 as "sample-group.N".
    const std::vector<lyr::Preset> presets = { makePreset ("a", "s1"), makePreset ("b", "s2"),
                                               makePreset ("c", "s1"), makePreset ("d", "s3") };
    std::vector<lyr::SampleGroup> groups;
    ASSERT_EQ (lyr::classifySampleGroups (presets, groups, 256), "");
    ASSERT_EQ (groups.size(), 3u);

    EXPECT_EQ (groups[0].id, "sample-group.1");
    // The display name carries the same ordinal as the id.
    EXPECT_EQ (groups[0].displayName, juce::String (juce::CharPointer_UTF8 (u8"采样组 1")));
    EXPECT_EQ (groups[0].presetIds, (std::vector<juce::String> { "a", "c" }));
    EXPECT_TRUE (groups[0].mapping == presets[0].sampleMapping);
    EXPECT_EQ (groups[2].id, "sample-group.3");
    EXPECT_EQ (groups[2].presetIds, (std::vector<juce::String> { "d" }));
    // The validator accepts exactly what the classifier produced.
    EXPECT_EQ (lyr::validateSampleGroups (groups, presets, 256), "");

    // One group fewer than needed: refused, and the earlier result stays.
    EXPECT_EQ (lyr::classifySampleGroups (presets, groups, 2),
               prefixed ("automatic sample-group classification exceeds its limit"));
    // A limit of 2 for three needed groups fails without touching `groups`. An empty preset list
    // fails the same way.
    EXPECT_EQ (groups.size(), 3u);
    EXPECT_EQ (lyr::classifySampleGroups ({}, groups, 256), prefixed ("cannot classify sample groups without presets"));
    EXPECT_EQ (groups.size(), 3u);

    // A difference in any single float field separates two mappings.
    auto tuned = presets;
    // Only c's tune changes, so c no longer matches a, and the group count rises from 3 to 4.
    tuned[2].sampleMapping.regions[0].tuneCents = 0.5f;
    ASSERT_EQ (lyr::classifySampleGroups (tuned, groups, 256), "");
    EXPECT_EQ (groups.size(), 4u);
}

TEST (ProjectSampleGroups, validationRulesThatNoCatalogReachesFirst)
{
    // Two distinct mappings give two groups to mutate below.
    const std::vector<lyr::Preset> presets = { makePreset ("a", "s1"), makePreset ("b", "s2") };
    std::vector<lyr::SampleGroup> groups;
    ASSERT_EQ (lyr::classifySampleGroups (presets, groups, 256), "");

    // The count check fails for zero groups and for more groups than the limit (2 > 1).
    EXPECT_EQ (lyr::validateSampleGroups ({}, presets, 256), prefixed ("sample group count is invalid"));
    EXPECT_EQ (lyr::validateSampleGroups (groups, presets, 1), prefixed ("sample group count is invalid"));

    auto renamed = groups;
    // A whitespace-only display name counts as unbounded or non-unique.
    renamed[1].displayName = " ";
    EXPECT_EQ (lyr::validateSampleGroups (renamed, presets, 256), prefixed ("sample group ids/names must be bounded and unique"));

    auto emptyBank = groups;
    // The mapping's own validation message is appended after the colon; here it names the missing
    // bank id.
    emptyBank[0].mapping.encryptedBankId = "";
    emptyBank[0].mapping.regions.clear();
    EXPECT_EQ (lyr::validateSampleGroups (emptyBank, presets, 256),
               prefixed ("sample group mapping is invalid: sampleMapping.encryptedBankId is required"));
}

// ---------------------------------------------------------------------------
// Impulse-response records and speaker indices.

TEST (ProjectImpulseResponseRecords, stereoLayoutAndCoverage)
{
    // Parses a JSON array of records and reads them against an impulse-response block of
    // `blockSize` bytes.
    const auto read = [] (const char* json, uint64_t blockSize, std::vector<lyr::ImpulseResponseRecord>& records) {
        const auto parsed = juce::JSON::parse (juce::String (json));
        return lyr::readImpulseResponseRecords (*parsed.getArray(), blockSize, records);
    };

    std::vector<lyr::ImpulseResponseRecord> records;
    // One stereo record spanning 800 bytes. The crc32 is the largest uint32 value, and the sample
    // rate is non-integral; both are read as given.
    const char* stereo = R"([{"id": "s", "displayName": "S", "sourceSampleRate": 48000.5, "channels": 2, "frames": 100,
        "payloadOffset": 0, "payloadBytes": 800, "crc32": 4294967295, "sourceUri": "", "licenseSpdx": "",
        "copyrightNotice": ""}])";

    ASSERT_EQ (read (stereo, 800, records), "");
    ASSERT_EQ (records.size(), 1u);
    EXPECT_EQ (records[0].crc32, 4294967295u);
    EXPECT_EQ (records[0].sourceSampleRate, 48000.5);
    EXPECT_EQ (records[0].payloadBytes, 800u);

    // The records must cover the block exactly. Four spare bytes are refused, and a record longer
    // than the block fails its payloadBytes range.
    EXPECT_EQ (read (stereo, 804, records), prefixed ("IR records do not cover the payload exactly"));
    EXPECT_EQ (read (stereo, 799, records), prefixed ("payloadBytes is outside its integer range"));
    // No records cover only an empty block, and `records` is then cleared.
    EXPECT_EQ (read ("[]", 0, records), "");
    EXPECT_TRUE (records.empty());
    EXPECT_EQ (read ("[]", 4, records), prefixed ("IR records do not cover the payload exactly"));
}

TEST (ProjectImpulseResponseRecords, speakerIndexRule)
{
    // Duplicate "near" ids show which match is taken.
    std::vector<lyr::ImpulseResponseRecord> records (3);
    records[0].id = "near";
    records[1].id = "far";
    records[2].id = "near";

    // "identity" is always 0, even with no records. A named record returns its position plus one,
    // taking the first match ("near" → 1, "far" → 2). Matching is case-sensitive, and an unknown
    // or empty id gives -1.
    EXPECT_EQ (lyr::indexOfSpeakerIrRecord ({}, "identity"), 0);
    EXPECT_EQ (lyr::indexOfSpeakerIrRecord (records, "identity"), 0);
    EXPECT_EQ (lyr::indexOfSpeakerIrRecord (records, "near"), 1);
    EXPECT_EQ (lyr::indexOfSpeakerIrRecord (records, "far"), 2);
    EXPECT_EQ (lyr::indexOfSpeakerIrRecord (records, "Near"), -1);
    EXPECT_EQ (lyr::indexOfSpeakerIrRecord (records, ""), -1);
}
} // namespace
