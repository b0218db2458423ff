/*
 * Checks the three presets returned by lyr::makeBuiltInPresets against fixed tables. identities
 * gives each preset's id, UTF-8 display name, bank id and object id, and toneRows gives each
 * preset's tone values; both are matched to the returned list by index n. The first test compares
 * the in-memory records. The second compares the JSON tree from toVar against expectedAudio and
 * reads it back through readPresetJson. The third shows that edits to one returned list do not
 * reach a later call.
 */
#include "presets/BuiltInPresets.h"
#include "shared/PresetJson.h"
#include "support/ExpectedParameters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace
{
// One preset's expected identity, matched by index to the list makeBuiltInPresets returns.
struct Identity
{
    const char* id;
    const char* displayName; // UTF-8
    const char* bankId;
    const char* objectId;
};

// Order matters: row n is checked against presets[n], so the builder's order and this table must
// move together.
const Identity identities[] = {
    { "builtin.classic-plastic", u8"经典塑料电子琴", "factory.classic-toy.v1", "classic-key-c4" },
    { "builtin.entry-keyboard", u8"入门电子琴", "factory.entry-keyboard.v1", "entry-key-c4" },
    { "builtin.modern-online", u8"现代网络电子琴", "factory.modern-online.v1", "modern-key-c4" },
};

// The tone values that differ from the defaults (or are stated), per preset; every
// other key must hold its default.
struct ToneRow
{
    const char* key;
    // One value each for presets 0, 1 and 2 in that order; expectedAudio picks values[n].
    double values[3];
};

// Whole-number entries such as lfoWaveform or velocityCurve are kept as doubles here and go
// through the same float narrowing as the fractional ones, which leaves small whole numbers
// unchanged.
const ToneRow toneRows[] = {
    { "attackMs", { 2, 5, 8 } },
    { "decayMs", { 90, 180, 240 } },
    { "sustain", { 0.72, 0.82, 0.88 } },
    { "releaseMs", { 110, 360, 520 } },
    { "envelopeQuantizationLevels", { 16, 32, 0 } },
    { "lfoWaveform", { 0, 1, 0 } },
    { "lfoPitchQuantizationCents", { 25, 0, 0 } },
    { "lfoRateHz", { 5.5, 5, 5 } },
    { "lfoDelayMs", { 180, 250, 0 } },
    { "lfoPmdCents", { 12, 5, 0 } },
    { "lfoAmd", { 0.05, 0.03, 0 } },
    { "filterCutoffHz", { 6200, 9800, 13200 } },
    { "filterQ", { 0.65, 0.65, 0.65 } },
    { "velocityCurve", { 3, 0, 0 } },
    { "velocitySensitivity", { 0.15, 0.65, 0.85 } },
    { "irWet", { 0.72, 0.48, 0.3 } },
    { "reducerSampleRateHz", { 16000, 32000, 44100 } },
    { "reducerBitDepth", { 8, 12, 16 } },
    { "saturationDriveDb", { 10, 5, 2.5 } },
    { "saturationMix", { 0.7, 0.35, 0.2 } },
    { "irIndex", { 0, 0, 0 } },
    { "farIrIndex", { 0, 0, 0 } },
};

// The value each key must hold in the written "audio" object of preset n, as the JSON
// writer widens it: fractional values are the nearest float32 of the decimal.
std::map<std::string, double> expectedAudio (int n)
{
    // Built in two passes: first every parameter's default, then the tone rows overwrite their
    // keys, so a key in both ends up with the tone value.
    std::map<std::string, double> expected;

    // Only kinds named "float" are narrowed to float32 and widened back; other kinds keep the
    // default exactly. For example 0.1 stays 0.1 for a non-float key but becomes
    // 0.10000000149011612 for a float key.
    for (const auto& p : lyr::test::expectedParameters)
        expected[p.id] = std::strcmp (p.kind, "float") == 0 ? (double) (float) p.defaultValue : p.defaultValue;

    // Every tone row is narrowed whatever its kind. For example, preset 0's sustain is compared as
    // the double nearest to float32 0.72, not as 0.72 itself.
    for (const auto& row : toneRows)
        expected[row.key] = (double) (float) row.values[n];

    return expected;
}
} // namespace

TEST (BuiltInPresets, threeValidPresetsInLibraryOrder)
{
    const auto presets = lyr::makeBuiltInPresets();
    // ASSERT stops the test here on a wrong count, because the loop below indexes identities with
    // the same n and identities holds only three rows.
    ASSERT_EQ (presets.size(), 3u);

    for (size_t n = 0; n < presets.size(); ++n)
    {
        const auto& preset = presets[n];
        const auto& identity = identities[n];
        SCOPED_TRACE (identity.id);

        // validate returns an empty String when it finds no problem, so any message it gives shows
        // up as the mismatch.
        EXPECT_EQ (preset.validate(), juce::String());
        EXPECT_EQ (preset.schemaVersion, 1);
        EXPECT_EQ (preset.id, identity.id);
        EXPECT_EQ (preset.displayName, juce::String::fromUTF8 (identity.displayName));
        // Checks the exact UTF-8 bytes of the stored name as well as juce::String equality.
        EXPECT_EQ (preset.displayName.toStdString(), std::string (identity.displayName)) << "UTF-8 bytes";
        EXPECT_EQ (preset.origin, lyr::Preset::originBuiltIn);
        EXPECT_EQ (preset.speakerIrId, "identity");
        EXPECT_EQ (preset.farSpeakerIrId, "identity");
        EXPECT_FALSE (preset.reducerSampleRateFollowsHost);
        EXPECT_EQ (preset.sampleMapping.encryptedBankId, identity.bankId);

        ASSERT_EQ (preset.sampleMapping.regions.size(), 1u);
        const auto& r = preset.sampleMapping.regions[0];
        // Starts from a default region and sets only the fields the builder changes, so r ==
        // expected also proves that every other field kept its default.
        lyr::SampleMappingRegion expected;
        expected.encryptedObjectId = identity.objectId;
        expected.gainDb = -3.0f;
        expected.loopEnabled = true;
        expected.loopStartFrame = 12000;
        expected.loopEndFrame = 42000;
        expected.loopCrossfadeFrames = 256;
        EXPECT_TRUE (r == expected);
        // Checked on their own too, which pins the default key range, velocity range and root note
        // that the equality above only compares against another default.
        EXPECT_EQ (r.keyLow, 0);
        EXPECT_EQ (r.keyHigh, 127);
        EXPECT_EQ (r.velocityLow, 1);
        EXPECT_EQ (r.velocityHigh, 127);
        EXPECT_EQ (r.rootMidiNote, 60);
        EXPECT_EQ (r.releaseObjectId, juce::String());
    }
}

TEST (BuiltInPresets, writtenFormCarriesTheToneTable)
{
    const auto presets = lyr::makeBuiltInPresets();

    for (int n = 0; n < 3; ++n)
    {
        SCOPED_TRACE (identities[n].id);
        // toVar gives the written tree; its top level must be a DynamicObject, or the property
        // reads below have nothing to read.
        const auto written = presets[(size_t) n].toVar();
        auto* object = written.getDynamicObject();
        ASSERT_NE (object, nullptr);

        EXPECT_EQ (object->getProperty ("origin").toString(), "builtIn");
        EXPECT_EQ (object->getProperty ("sampleMapping")["regions"].size(), 1);

        auto* audio = object->getProperty ("audio").getDynamicObject();
        ASSERT_NE (audio, nullptr);
        // The count check catches extra keys written beyond the expected list, which the per-key
        // loop below would not notice.
        ASSERT_EQ (audio->getProperties().size(), lyr::test::expectedParameterCount);

        // Values read from the tree are compared exactly with ==, so they must equal the
        // float-widened doubles from expectedAudio, not the decimals in the table.
        for (const auto& [key, value] : expectedAudio (n))
            EXPECT_EQ ((double) audio->getProperty (juce::Identifier (key)), value) << key;

        // And back: reading the written form gives the same record.
        lyr::Preset read;
        // readPresetJson returns an empty String on success and fills read; equality with the
        // source record closes the round trip.
        ASSERT_EQ (lyr::readPresetJson (written, read), juce::String());
        EXPECT_TRUE (read == presets[(size_t) n]);
    }
}

TEST (BuiltInPresets, eachCallBuildsAFreshList)
{
    auto first = lyr::makeBuiltInPresets();
    // Mutates the first list in ways a shared or cached list would expose: one tone field and one
    // region vector.
    first[0].audio.attackMs = 1000.0f;
    first[1].sampleMapping.regions.clear();

    const auto second = lyr::makeBuiltInPresets();
    // 2.0f is preset 0's attackMs from toneRows.
    EXPECT_EQ (second[0].audio.attackMs, 2.0f);
    EXPECT_EQ (second[1].sampleMapping.regions.size(), 1u);
}
