/*
 * Tests the preset JSON layer. Preset and SampleMapping are written by toVar and
 * toneParametersToVar, read back by readPresetJson, readSampleMappingJson and the typed readers
 * readJsonInt, readJsonFloat and readJsonBool, and checked by validate. Most tests start from the
 * document of makeRichPreset. They pass it through juce::var alone, or also through JSON text via
 * throughText, and compare the record read back or the message returned. The error tests change
 * one property of an otherwise valid document through objectOf, audioOf, mappingOf and regionOf
 * and expect one whole message. expectedParameters supplies each audio key's id, kind and range,
 * in parameter order.
 */
#include "shared/PresetJson.h"
#include "support/ExpectedParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace
{
using lyr::Preset;
using lyr::SampleMapping;
using lyr::SampleMappingRegion;
using lyr::test::expectedParameters;

// Returns the DynamicObject held by a var and records a test failure when the var holds none.
// Callers pass vars they have just built or parsed as objects.
juce::DynamicObject& objectOf (const juce::var& value)
{
    auto* object = value.getDynamicObject();
    EXPECT_NE (object, nullptr);
    return *object;
}

juce::DynamicObject& mappingOf (juce::DynamicObject& preset)
{
    return objectOf (preset.getProperty ("sampleMapping"));
}

juce::DynamicObject& audioOf (juce::DynamicObject& preset)
{
    return objectOf (preset.getProperty ("audio"));
}

// Reaches the region at index in sampleMapping.regions without a bounds check. The rich preset has
// two regions, so callers use index 0 or 1.
juce::DynamicObject& regionOf (juce::DynamicObject& preset, int index = 0)
{
    return objectOf (mappingOf (preset).getProperty ("regions").getArray()->getReference (index));
}

// Builds a region whose every field is inside the ranges validate enforces but away from its
// default. It includes floats such as -3.3333333 and 1/3 that have no short decimal form, so a
// text round trip must carry full float precision.
SampleMappingRegion makeRegion (const char* objectId)
{
    SampleMappingRegion r;
    r.encryptedObjectId = objectId;
    r.keyLow = 21;
    r.keyHigh = 64;
    r.velocityLow = 10;
    r.velocityHigh = 100;
    r.rootMidiNote = 48;
    r.coarseTuneSemitones = -12;
    r.tuneCents = -3.3333333f;
    r.gainDb = -7.1f;
    r.loopEnabled = true;
    r.loopStartFrame = 1000;
    r.loopEndFrame = 9000;
    r.loopCrossfadeFrames = 128;
    r.volumeEnvelopeAttackMultiplier = 0.1f;
    r.volumeEnvelopeDecayMultiplier = 2.5f;
    r.volumeEnvelopeSustainMultiplier = 0.75f;
    r.volumeEnvelopeReleaseMultiplier = 9.99f;
    r.filterEnvelopeAttackMultiplier = 0.0f;
    r.filterEnvelopeDecayMultiplier = 10.0f;
    r.filterEnvelopeSustainMultiplier = 1.0f / 3.0f;
    r.filterEnvelopeReleaseMultiplier = 3.14159265f;
    return r;
}

// A valid preset in which every tone value differs from its default, so a key that is
// dropped or crossed with another on the way through JSON cannot go unnoticed.
Preset makeRichPreset()
{
    Preset p;
    p.id = "user.rich";
    // A name with two- and three-byte UTF-8 characters, so the JSON text path must carry non-ASCII
    // unchanged.
    p.displayName = juce::String::fromUTF8 (u8"Rich \u00e9 \u7ecf\u5178");
    p.origin = Preset::originUser;
    p.speakerIrId = "near.cabinet";
    p.farSpeakerIrId = "far.hall";
    p.reducerSampleRateFollowsHost = true;
    p.sampleMapping.encryptedBankId = "bank.rich";
    p.sampleMapping.regions.push_back (makeRegion ("obj-a"));
    p.sampleMapping.regions.push_back (makeRegion ("obj-b"));
    // The second region turns its loop off and takes the keys above the first region's keys, so
    // the two regions differ in more than their object id and a swapped order shows.
    p.sampleMapping.regions[1].loopEnabled = false;
    p.sampleMapping.regions[1].keyLow = 65;
    p.sampleMapping.regions[1].keyHigh = 127;

    // Several tone values sit where the reading tests put a range's top, for example
    // reducerSampleRateHz 192000 and sampleFirOrder 32. A clamp or an off-by-one in a range would
    // change them on the way through.
    auto& t = p.audio;
    t.masterGainDb = -11.25f;
    t.polyphony = 200;
    t.standardPitchInputMode = 2;
    t.standardPitchCents = -37.0f;
    t.standardPitchA4Hz = 442.5f;
    t.standardPitchCrystalKHz = 31999.123f;
    t.attackMs = 0.1f;
    t.decayMs = 20000.0f;
    t.sustain = 0.33f;
    t.releaseMs = 1.0f;
    t.envelopeCurve = 0;
    t.envelopeDecayCurve = 0;
    t.envelopeReleaseCurve = 0;
    t.envelopeReleaseMinimumLevel = 0.02f;
    t.envelopeQuantizationLevels = 512;
    t.retriggerCutoffEnabled = true;
    t.retriggerCutoffMs = 12.5f;
    t.triggerDelayMs = 3.75f;
    t.lfoEnabled = false;
    t.lfoWaveform = 1;
    t.lfoPitchQuantizationCents = 1200;
    t.lfoRateHz = 0.01f;
    t.lfoDelayMs = 10000.0f;
    t.lfoPmdCents = 2400.0f;
    t.lfoAmd = 0.123456789f;
    t.filterEnabled = false;
    t.filterType = 3;
    t.filterCutoffHz = 40.0f;
    t.filterVelocityMinimumPercent = 12.0f;
    t.filterVelocityMode = 1;
    t.filterQ = 0.2f;
    t.filterEnvelopeAmountOctaves = -10.0f;
    t.filterEnvelopeAttackMs = 0.0f;
    t.filterEnvelopeDecayMs = 777.7f;
    t.filterEnvelopeSustain = 0.6f;
    t.filterEnvelopeReleaseMs = 19999.9f;
    t.filterEnvelopeCurve = 0;
    t.filterEnvelopeDecayCurve = 0;
    t.filterEnvelopeReleaseCurve = 0;
    t.velocityCurve = 2;
    t.velocitySensitivity = 0.05f;
    t.reverbEnabled = true;
    t.reverbDryWet = 0.91f;
    t.reverbRoomSize = 0.01f;
    t.reverbDamping = 0.99f;
    t.reverbWidth = 0.0f;
    t.reverbFreeze = true;
    t.irIndex = 15;
    t.farIrIndex = 7;
    t.irDistanceMix = 0.4f;
    t.irWet = 1.0f;
    t.irEnabled = false;
    t.sampleBitDepth = 4;
    t.sampleInterpolationMode = 3;
    t.sampleFirOrder = 32;
    t.reducerEnabled = false;
    t.reducerSampleRateHz = 192000.0f;
    t.reducerBitDepth = 16;
    t.reducerMode = 2;
    t.reducerPostFilterEnabled = true;
    t.reducerPostFilterCutoffPercent = 400.0f;
    t.reducerPostFilterSlope = 3;
    t.saturationEnabled = false;
    t.saturationDriveDb = 29.5f;
    t.saturationMix = 0.0f;
    t.saturationOutputDb = -24.0f;
    return p;
}

juce::var validPresetVar()
{
    return makeRichPreset().toVar();
}

// Writes the var as JSON text and parses it back. A value then survives only if the writer keeps
// its type and enough digits to give back the same number. A parse error fails the test with the
// parser's message.
juce::var throughText (const juce::var& value)
{
    juce::var parsed;
    const auto result = juce::JSON::parse (juce::JSON::toString (value, true), parsed);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    return parsed;
}

// Lists property names in the object's stored order, which for juce::DynamicObject is the order
// they were set in. The key-order tests compare against that.
juce::StringArray keysOf (juce::DynamicObject& object)
{
    juce::StringArray keys;

    for (const auto& property : object.getProperties())
        keys.add (property.name.toString());

    return keys;
}

// Concatenates count copies of a UTF-8 unit. With the three-byte character, 86 copies are 258
// bytes but only 86 characters, which is how the limit tests tell bytes from characters.
juce::String repeated (const char* unit, int count)
{
    juce::String text;

    for (int i = 0; i < count; ++i)
        text += juce::String::fromUTF8 (unit);

    return text;
}
} // namespace

TEST (PresetJsonRoundTrip, richPresetSurvivesObjectAndTextUnchanged)
{
    const auto original = makeRichPreset();
    ASSERT_EQ (original.validate(), juce::String());

    // The same preset is read once straight from the var and once after JSON text. A fault in the
    // object mapping shows in both passes; a fault in number formatting shows only in the second.
    for (const bool viaText : { false, true })
    {
        SCOPED_TRACE (viaText ? "via JSON text" : "via juce::var");
        auto value = original.toVar();

        if (viaText)
            value = throughText (value);

        Preset read;
        ASSERT_EQ (lyr::readPresetJson (value, read), juce::String());
        // Preset equality covers every field, including both regions. The region count and the
        // non-ASCII name are then checked on their own so a failure names them directly.
        EXPECT_TRUE (read == original);
        EXPECT_EQ (read.sampleMapping.regions.size(), 2u);
        EXPECT_EQ (read.displayName, original.displayName);
    }
}

// Every one of the sixty-six keys is written in parameter order, read back under its own
// name, and written again with the same value: a key crossed with another, dropped or
// typed wrongly shows up here even when the code's own table is at fault.
TEST (PresetJsonRoundTrip, everyAudioKeyCarriesItsOwnValue)
{
    auto presetVar = validPresetVar();
    auto& audio = audioOf (objectOf (presetVar));

    const auto written = keysOf (audio);
    // The audio object must hold exactly expectedParameterCount keys, and the loop below checks
    // that each key sits at its own position in that table.
    ASSERT_EQ (written.size(), lyr::test::expectedParameterCount);

    for (int i = 0; i < written.size(); ++i)
        EXPECT_EQ (written[i], juce::String (expectedParameters[i].id)) << "position " << i;

    // Distinct values per key, each inside its range and unlike its neighbours.
    for (int i = 0; i < lyr::test::expectedParameterCount; ++i)
    {
        const auto& p = expectedParameters[i];
        const juce::Identifier key (p.id);

        // Booleans alternate by position. Floats take min + (max − min)·(0.01 + i/97), which grows
        // with i and stays below the maximum for i under 96 (i = 10 gives 11.3% of the way up);
        // the value is cast through float so the later exact comparison is fair. Integers step
        // from the minimum by i modulo the range width, so each stays in range.
        if (std::strcmp (p.kind, "bool") == 0)
            audio.setProperty (key, (i % 2) == 0);
        else if (std::strcmp (p.kind, "float") == 0)
            audio.setProperty (key, (double) (float) (p.minimum + (p.maximum - p.minimum) * (0.01 + i / 97.0)));
        else
            audio.setProperty (key, (int) p.minimum + (i % (int) (p.maximum - p.minimum + 1)));
    }

    Preset read;
    // The edited document goes through JSON text before it is read, so every value must also
    // survive formatting.
    ASSERT_EQ (lyr::readPresetJson (throughText (presetVar), read), juce::String());

    // Writing the read tone again and comparing key by key shows whether each value came back
    // under its own name. Two crossed keys would swap values even though both keys exist.
    auto rewritten = lyr::toneParametersToVar (read.audio);
    auto& again = objectOf (rewritten);

    for (int i = 0; i < lyr::test::expectedParameterCount; ++i)
    {
        const juce::Identifier key (expectedParameters[i].id);
        const auto& before = audio.getProperty (key);
        const auto& after = again.getProperty (key);

        // The type is checked as well as the value, so a bool written as 0 or 1, or an integer
        // written as a double, fails here.
        if (std::strcmp (expectedParameters[i].kind, "bool") == 0)
        {
            EXPECT_TRUE (after.isBool()) << key.toString();
            EXPECT_EQ ((bool) after, (bool) before) << key.toString();
        }
        else if (std::strcmp (expectedParameters[i].kind, "float") == 0
                 || key == juce::Identifier ("reducerSampleRateHz")) // an integer parameter held as a float
        {
            // reducerSampleRateHz has an integer range but is held as a float, so it comes back as
            // a double. The whole number set for it above must come back as the same value.
            EXPECT_TRUE (after.isDouble()) << key.toString();
            EXPECT_EQ ((double) after, (double) before) << key.toString();
        }
        else
        {
            EXPECT_TRUE (after.isInt()) << key.toString();
            EXPECT_EQ ((int) after, (int) before) << key.toString();
        }
    }
}

TEST (PresetJsonRoundTrip, mappingSurvivesTextWithAwkwardFloats)
{
    // Floats at the edges of float32 and with long decimal expansions: the JSON writer's
    // digits must be enough to give back the same float32.
    const float awkward[] = { 0.1f, 1.0f / 3.0f, -2.0f / 3.0f, 16777217.0f, 123456.789f, 1.0e-5f, 9.99999e-6f,
                              1.0e6f, 1.0e-30f, 3.4028235e38f, -3.4028235e38f,
                              std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(),
                              std::nextafter (1.0f, 2.0f), std::nextafter (0.7f, 0.0f), -0.0f };

    SampleMapping mapping;
    mapping.encryptedBankId = "bank";

    // Each awkward value goes into three float fields, also negated and halved. Many of these
    // values, such as ±3.4e38 in tuneCents, lie far outside the region ranges.
    // readSampleMappingJson still accepts them, which shows that reading a mapping does not check
    // region ranges.
    for (float value : awkward)
    {
        auto region = makeRegion ("obj");
        region.tuneCents = value;
        region.gainDb = -value;
        region.filterEnvelopeReleaseMultiplier = value * 0.5f;
        mapping.regions.push_back (region);
    }

    SampleMapping read;
    ASSERT_EQ (lyr::readSampleMappingJson (throughText (mapping.toVar()), read), juce::String());
    ASSERT_EQ (read.regions.size(), mapping.regions.size());

    for (size_t i = 0; i < read.regions.size(); ++i)
    {
        EXPECT_EQ (read.regions[i].tuneCents, mapping.regions[i].tuneCents) << i;
        EXPECT_EQ (read.regions[i].gainDb, mapping.regions[i].gainDb) << i;
        EXPECT_EQ (read.regions[i].filterEnvelopeReleaseMultiplier, mapping.regions[i].filterEnvelopeReleaseMultiplier) << i;
    }

    EXPECT_TRUE (read == mapping);
}

// Four things change on the way out or back. Mode 4 is written as mode 1 and, because the order is
// 0, as FIR order 3. releaseObjectId is written empty. standardPitchOffsetCents is left out, so it
// reads back as 0. reducerSampleRateHz 44100.5 reads back rounded to 44101.
TEST (PresetJsonRoundTrip, writingCanonicalisesFourThings)
{
    auto original = makeRichPreset();
    original.sampleMapping.regions[0].releaseObjectId = "release-a";
    original.audio.sampleInterpolationMode = 4;
    original.audio.sampleFirOrder = 0;
    original.audio.reducerSampleRateHz = 44100.5f;
    original.audio.standardPitchOffsetCents = 12.0f;
    ASSERT_EQ (original.validate(), juce::String());

    const auto written = original.toVar();
    EXPECT_EQ (original.audio.sampleInterpolationMode, 4) << "writing leaves the record alone";

    auto& audio = audioOf (objectOf (written));
    EXPECT_EQ ((int) audio.getProperty ("sampleInterpolationMode"), 1);
    EXPECT_EQ ((int) audio.getProperty ("sampleFirOrder"), 3);
    EXPECT_FALSE (audio.hasProperty ("standardPitchOffsetCents"));
    // The region's release object id is written as an empty string rather than dropped, so the
    // key-order test still finds it in its place.
    EXPECT_EQ (regionOf (objectOf (written)).getProperty ("releaseObjectId").toString(), juce::String());

    Preset read;
    ASSERT_EQ (lyr::readPresetJson (throughText (written), read), juce::String());
    EXPECT_EQ (read.sampleMapping.regions[0].releaseObjectId, juce::String());
    EXPECT_EQ (read.audio.sampleInterpolationMode, 1);
    EXPECT_EQ (read.audio.sampleFirOrder, 3);
    // 44100.5 rounds half up to 44101. The rounding-on-read test shows 44100.4 going down to
    // 44100.
    EXPECT_EQ (read.audio.reducerSampleRateHz, 44101.0f);
    EXPECT_EQ (read.audio.standardPitchOffsetCents, 0.0f);

    auto expected = original;
    expected.sampleMapping.regions[0].releaseObjectId = {};
    expected.audio.sampleInterpolationMode = 1;
    expected.audio.sampleFirOrder = 3;
    expected.audio.reducerSampleRateHz = 44101.0f;
    expected.audio.standardPitchOffsetCents = 0.0f;
    EXPECT_TRUE (read == expected);
}

TEST (PresetJsonWriting, keysComeInTheirFixedOrder)
{
    const auto written = validPresetVar();
    auto& preset = objectOf (written);

    EXPECT_EQ (keysOf (preset).joinIntoString (","),
               "schemaVersion,id,displayName,origin,speakerIrId,farSpeakerIrId,reducerSampleRateFollowsHost,"
               "sampleMapping,audio");
    EXPECT_EQ (keysOf (mappingOf (preset)).joinIntoString (","), "encryptedBankId,regions");
    EXPECT_EQ (keysOf (regionOf (preset)).joinIntoString (","),
               "encryptedObjectId,releaseObjectId,keyLow,keyHigh,velocityLow,velocityHigh,rootMidiNote,"
               "coarseTuneSemitones,tuneCents,gainDb,volumeEnvelopeAttackMultiplier,volumeEnvelopeDecayMultiplier,"
               "volumeEnvelopeSustainMultiplier,volumeEnvelopeReleaseMultiplier,filterEnvelopeAttackMultiplier,"
               "filterEnvelopeDecayMultiplier,filterEnvelopeSustainMultiplier,filterEnvelopeReleaseMultiplier,"
               "loopEnabled,loopStartFrame,loopEndFrame,loopCrossfadeFrames");

    // Origin is written as the text "user" or "builtIn", never as a number; the reading tests
    // reject any other spelling or case.
    EXPECT_EQ (preset.getProperty ("origin").toString(), "user");
    EXPECT_TRUE (preset.getProperty ("schemaVersion").isInt());
    EXPECT_TRUE (preset.getProperty ("reducerSampleRateFollowsHost").isBool());

    auto& region = regionOf (preset);
    EXPECT_TRUE (region.getProperty ("keyLow").isInt());
    EXPECT_TRUE (region.getProperty ("tuneCents").isDouble());
    EXPECT_TRUE (region.getProperty ("loopEnabled").isBool());

    Preset builtIn = makeRichPreset();
    builtIn.origin = Preset::originBuiltIn;
    EXPECT_EQ (objectOf (builtIn.toVar()).getProperty ("origin").toString(), "builtIn");
}

// Mode 4 is always written as 1. The FIR order is replaced by 3 only when it is 0, so a stored 8
// is kept, and a mode other than 4 keeps order 0 as it is.
TEST (PresetJsonWriting, interpolationModeFourKeepsAStoredOrder)
{
    lyr::ToneParameters tone;
    tone.sampleInterpolationMode = 4;
    tone.sampleFirOrder = 8;
    auto written = lyr::toneParametersToVar (tone);
    EXPECT_EQ ((int) objectOf (written).getProperty ("sampleInterpolationMode"), 1);
    EXPECT_EQ ((int) objectOf (written).getProperty ("sampleFirOrder"), 8);

    tone.sampleInterpolationMode = 2;
    tone.sampleFirOrder = 0;
    written = lyr::toneParametersToVar (tone);
    EXPECT_EQ ((int) objectOf (written).getProperty ("sampleInterpolationMode"), 2);
    EXPECT_EQ ((int) objectOf (written).getProperty ("sampleFirOrder"), 0);
}

// readJsonInt gives the fallback for null or absent values. Whole numbers, numeric text and true
// (as 1) convert. Anything else saturates by sign instead of wrapping: a fraction, NaN, +inf or a
// too-large value gives the int32 maximum, and a negative fraction, -inf or a too-small value
// gives the minimum.
TEST (PresetJsonTypedReads, integerConversion)
{
    constexpr auto maxInt = std::numeric_limits<int32_t>::max();
    constexpr auto minInt = std::numeric_limits<int32_t>::min();

    struct Case
    {
        const char* name;
        juce::var value;
        int32_t expected;
    };

    // The int32 ends as doubles convert exactly, while 2147483648 and -2147483649, one beyond each
    // end, clamp to that end; 2^40 given as int64 clamps too.
    const Case cases[] = {
        { "null", juce::var(), 77 },
        { "whole int", 5, 5 },
        { "whole double", 5.0, 5 },
        { "negative whole", -12.0, -12 },
        { "fraction", 1.5, maxInt },
        { "negative fraction", -1.5, minInt },
        { "numeric text", "42", 42 },
        { "true", true, 1 },
        { "lowest int32", (double) minInt, minInt },
        { "highest int32", (double) maxInt, maxInt },
        { "just above int32", 2147483648.0, maxInt },
        { "just below int32", -2147483649.0, minInt },
        { "int64", (juce::int64) 1 << 40, maxInt },
        { "NaN", std::numeric_limits<double>::quiet_NaN(), maxInt },
        { "-inf", -std::numeric_limits<double>::infinity(), minInt },
        { "+inf", std::numeric_limits<double>::infinity(), maxInt },
    };

    for (const auto& c : cases)
    {
        // Each case gets a fresh object holding only "k". The fallback 77 is expected only in the
        // null case, so a fallback taken wrongly anywhere else shows.
        juce::DynamicObject object;
        object.setProperty ("k", c.value);
        EXPECT_EQ (lyr::readJsonInt (object, "k", 77), c.expected) << c.name;
    }

    // With the key absent, each reader returns its own fallback.
    juce::DynamicObject empty;
    EXPECT_EQ (lyr::readJsonInt (empty, "k", 77), 77);
    EXPECT_EQ (lyr::readJsonFloat (empty, "k", 2.5f), 2.5f);
    EXPECT_TRUE (lyr::readJsonBool (empty, "k", true));
}

TEST (PresetJsonTypedReads, floatAndBoolConversion)
{
    juce::DynamicObject object;
    object.setProperty ("text", "0.25");
    object.setProperty ("huge", 1.0e300);
    object.setProperty ("hugeNegative", -1.0e300);
    object.setProperty ("justAboveMax", 3.4028235e38 * (1.0 + 1.0e-12));
    object.setProperty ("zero", 0);
    object.setProperty ("one", 1);
    object.setProperty ("null", juce::var());

    EXPECT_EQ (lyr::readJsonFloat (object, "text", 9.0f), 0.25f);
    EXPECT_EQ (lyr::readJsonFloat (object, "huge", 9.0f), std::numeric_limits<float>::infinity());
    EXPECT_EQ (lyr::readJsonFloat (object, "hugeNegative", 9.0f), -std::numeric_limits<float>::infinity());
    // Reading a float follows float rounding. 1e300 becomes ±infinity, but 3.4028235e38·(1 +
    // 1e-12) is within half a float step of the largest float and rounds down to it.
    EXPECT_EQ (lyr::readJsonFloat (object, "justAboveMax", 9.0f), std::numeric_limits<float>::max());
    EXPECT_EQ (lyr::readJsonFloat (object, "null", 9.0f), 9.0f);
    // Integer 0 reads as false and 1 as true, while null reads as the fallback, true here, rather
    // than as false.
    EXPECT_FALSE (lyr::readJsonBool (object, "zero", true));
    EXPECT_TRUE (lyr::readJsonBool (object, "one", false));
    EXPECT_TRUE (lyr::readJsonBool (object, "null", true));
}

// One row per message, each made by breaking one thing in an otherwise valid document.
TEST (PresetJsonReading, badDocumentsGiveTheirMessage)
{
    using Edit = std::function<void (juce::DynamicObject&)>;

    struct Case
    {
        const char* name;
        Edit edit;
        const char* message;
    };

    // Each helper returns an edit that captures its key and value, so the table's cases can each
    // run later against a fresh valid document.
    const auto setTop = [] (const char* key, juce::var value) -> Edit {
        return [key, value] (juce::DynamicObject& p) { p.setProperty (key, value); };
    };
    const auto removeTop = [] (const char* key) -> Edit {
        return [key] (juce::DynamicObject& p) { p.removeProperty (key); };
    };
    const auto setAudio = [] (const char* key, juce::var value) -> Edit {
        return [key, value] (juce::DynamicObject& p) { audioOf (p).setProperty (key, value); };
    };
    const auto setRegion = [] (const char* key, juce::var value) -> Edit {
        return [key, value] (juce::DynamicObject& p) { regionOf (p).setProperty (key, value); };
    };
    // Turns the loop on so the loop rules apply; without that, region 0's loop stays on with the
    // rich preset's values and these frames would not be the ones checked.
    const auto setLoop = [] (int start, int end, int crossfade) -> Edit {
        return [=] (juce::DynamicObject& p) {
            auto& r = regionOf (p);
            r.setProperty ("loopEnabled", true);
            r.setProperty ("loopStartFrame", start);
            r.setProperty ("loopEndFrame", end);
            r.setProperty ("loopCrossfadeFrames", crossfade);
        };
    };
    // Replaces the regions array with count copies of one element. 4097 nulls give the count
    // message, not the one about objects, so the count is checked before any element.
    const auto regionsOf = [] (int count, juce::var element) -> Edit {
        return [=] (juce::DynamicObject& p) {
            juce::Array<juce::var> regions;

            for (int i = 0; i < count; ++i)
                regions.add (element);

            mappingOf (p).setProperty ("regions", regions);
        };
    };

    // Messages are compared whole, so rewording one fails every case that uses it.
    constexpr const char* schema = "Unsupported preset schema version";
    constexpr const char* origin = "Preset origin must be builtIn or user";
    constexpr const char* objects = "Preset requires sampleMapping and audio objects";
    constexpr const char* mappingObject = "Sample mapping JSON must be an object";
    constexpr const char* texts = "Preset id, displayName, and near/far speaker IR ids are required";
    constexpr const char* bankId = "sampleMapping.encryptedBankId is required";
    // Every region failure returns this one message, whether the cause is an object id, key,
    // velocity, root, tuning, gain, multiplier or loop rule.
    constexpr const char* region = "sampleMapping contains an invalid region";
    constexpr const char* range = "Preset audio values are out of range";
    const auto inf = std::numeric_limits<double>::infinity();
    // NaN compares false with both ends of a range, so these cases require that non-finite values
    // are still reported out of range.
    const auto nan = std::numeric_limits<double>::quiet_NaN();

    // sampleMapping absent gives its own message, while audio absent gives the shared one. Text
    // limits count untrimmed bytes: 256 a's plus a space fail, and 86 three-byte characters are
    // 258 bytes. Velocity starts at 1 and keys at 0. A loop needs two frames, and its crossfade
    // must stay under half the loop: 900 frames refuse 450. 1100000000 doubled passes int32 and
    // must still fail. A negative loop end fails even with the loop off. 192000.5 rounds to
    // 192001, out of range.
    const Case cases[] = {
        { "no schemaVersion", removeTop ("schemaVersion"), schema },
        { "schemaVersion 2", setTop ("schemaVersion", 2), schema },
        { "schemaVersion as text", setTop ("schemaVersion", "one"), schema },
        { "origin in other case", setTop ("origin", "BuiltIn"), origin },
        { "origin a number", setTop ("origin", 0), origin },
        { "origin absent", removeTop ("origin"), origin },
        { "audio an array", setTop ("audio", juce::Array<juce::var>()), objects },
        { "audio absent", removeTop ("audio"), objects },
        { "audio a string", setTop ("audio", "{}"), objects },
        { "sampleMapping absent", removeTop ("sampleMapping"), mappingObject },
        { "sampleMapping an array", setTop ("sampleMapping", juce::Array<juce::var>()), mappingObject },
        { "4097 regions", regionsOf (4097, juce::var()), "Sample mapping contains too many regions" },
        { "region not an object", regionsOf (1, 3), "sampleMapping.regions must contain objects" },
        { "region an array", regionsOf (1, juce::Array<juce::var>()), "sampleMapping.regions must contain objects" },
        { "speakerIrId a number", setTop ("speakerIrId", 5), "Preset speakerIrId must be a string when present" },
        { "speakerIrId an object", setTop ("speakerIrId", juce::var (new juce::DynamicObject())),
          "Preset speakerIrId must be a string when present" },
        { "farSpeakerIrId a bool", setTop ("farSpeakerIrId", true), "Preset farSpeakerIrId must be a string when present" },
        { "id absent", removeTop ("id"), texts },
        { "id spaces only", setTop ("id", "   "), texts },
        { "id 257 bytes", setTop ("id", repeated ("a", 257)), texts },
        { "id 256 bytes plus a leading space", setTop ("id", " " + repeated ("a", 256)), texts },
        { "id 86 three-byte characters", setTop ("id", repeated (u8"\u7ecf", 86)), texts },
        { "displayName empty", setTop ("displayName", ""), texts },
        { "displayName 1025 bytes", setTop ("displayName", repeated ("b", 1025)), texts },
        { "displayName 342 three-byte characters", setTop ("displayName", repeated (u8"\u7ecf", 342)), texts },
        { "speakerIrId empty", setTop ("speakerIrId", ""), texts },
        { "farSpeakerIrId blank", setTop ("farSpeakerIrId", " \t\n"), texts },
        { "farSpeakerIrId 257 bytes", setTop ("farSpeakerIrId", repeated ("f", 257)), texts },
        { "bank id absent", [] (juce::DynamicObject& p) { mappingOf (p).removeProperty ("encryptedBankId"); }, bankId },
        { "bank id blank", [] (juce::DynamicObject& p) { mappingOf (p).setProperty ("encryptedBankId", "  "); }, bankId },
        { "bank id 257 bytes",
          [] (juce::DynamicObject& p) { mappingOf (p).setProperty ("encryptedBankId", repeated ("k", 257)); }, bankId },
        { "object id empty", setRegion ("encryptedObjectId", ""), region },
        { "object id absent", [] (juce::DynamicObject& p) { regionOf (p).removeProperty ("encryptedObjectId"); }, region },
        { "object id 257 bytes", setRegion ("encryptedObjectId", repeated ("o", 257)), region },
        { "keyLow fractional", setRegion ("keyLow", 1.5), region },
        { "keyLow negative", setRegion ("keyLow", -1), region },
        { "keyLow above keyHigh", setRegion ("keyLow", 65), region },
        { "keyHigh 128", setRegion ("keyHigh", 128), region },
        { "velocityLow 0", setRegion ("velocityLow", 0), region },
        { "velocityLow above velocityHigh", setRegion ("velocityLow", 101), region },
        { "velocityHigh 128", setRegion ("velocityHigh", 128), region },
        { "rootMidiNote 128", setRegion ("rootMidiNote", 128), region },
        { "rootMidiNote -1", setRegion ("rootMidiNote", -1), region },
        { "coarse tune 49", setRegion ("coarseTuneSemitones", 49), region },
        { "coarse tune -49", setRegion ("coarseTuneSemitones", -49), region },
        { "tuneCents 1200.5", setRegion ("tuneCents", 1200.5), region },
        { "tuneCents NaN", setRegion ("tuneCents", nan), region },
        { "gainDb 24.01", setRegion ("gainDb", 24.01), region },
        { "gainDb -120.01", setRegion ("gainDb", -120.01), region },
        { "gainDb infinite", setRegion ("gainDb", -inf), region },
        { "multiplier above 10", setRegion ("volumeEnvelopeReleaseMultiplier", 10.001), region },
        { "multiplier negative", setRegion ("filterEnvelopeSustainMultiplier", -0.001), region },
        { "multiplier infinite", setRegion ("filterEnvelopeAttackMultiplier", inf), region },
        { "loop start negative", setRegion ("loopStartFrame", -1), region },
        { "loop end negative while off",
          [] (juce::DynamicObject& p) { regionOf (p, 1).setProperty ("loopEndFrame", -5); }, region },
        { "crossfade negative", setRegion ("loopCrossfadeFrames", -1), region },
        { "loop of one frame", setLoop (100, 101, 0), region },
        { "loop end before start", setLoop (500, 100, 0), region },
        { "crossfade half the loop", setLoop (100, 1000, 450), region },
        { "crossfade beyond 32 bits when doubled", setLoop (0, 2147483647, 1100000000), region },
        { "polyphony -1", setAudio ("polyphony", -1), range },
        { "polyphony fractional", setAudio ("polyphony", 2.5), range },
        { "masterGainDb infinite", setAudio ("masterGainDb", inf), range },
        { "masterGainDb NaN", setAudio ("masterGainDb", nan), range },
        { "sampleFirOrder 33", setAudio ("sampleFirOrder", 33), range },
        { "reducerSampleRateHz rounds above range", setAudio ("reducerSampleRateHz", 192000.5), range },
    };

    for (const auto& c : cases)
    {
        auto document = validPresetVar();
        c.edit (objectOf (document));

        Preset preset;
        preset.id = "untouched";
        // The target's id is set first, so each case also shows that a failed read leaves the
        // preset unchanged rather than partly filled.
        EXPECT_EQ (lyr::readPresetJson (document, preset), juce::String (c.message)) << c.name;
        EXPECT_EQ (preset.id, "untouched") << c.name;
    }

    Preset preset;
    // Arrays, text and void at the root are all refused before any key is looked at.
    EXPECT_EQ (lyr::readPresetJson (juce::Array<juce::var>(), preset), "Preset JSON root must be an object");
    EXPECT_EQ (lyr::readPresetJson ("text", preset), "Preset JSON root must be an object");
    EXPECT_EQ (lyr::readPresetJson (juce::var(), preset), "Preset JSON root must be an object");
}

// Boundaries of every tone range: both ends pass, one step beyond either end fails.
TEST (PresetJsonReading, toneRangesAreInclusiveAndEnforced)
{
    for (const auto& p : expectedParameters)
    {
        if (std::strcmp (p.kind, "bool") == 0)
            continue;

        const bool isFloat = std::strcmp (p.kind, "float") == 0;
        // The interpolation mode accepts one value beyond its choices.
        const double maximum = std::strcmp (p.id, "sampleInterpolationMode") == 0 ? 4.0 : p.maximum;

        // Floats step one float32 step outward with nextafter, so a top of 1.0 is probed with
        // 1.00000012; integers step by 1.
        const auto stepDown = [&] (double v) { return isFloat ? (double) std::nextafter ((float) v, -1.0e9f) : v - 1.0; };
        const auto stepUp = [&] (double v) { return isFloat ? (double) std::nextafter ((float) v, 1.0e9f) : v + 1.0; };

        struct Probe
        {
            double value;
            bool valid;
        };

        // The ends are cast through float so that each valid probe is the float the parameter
        // actually holds; a double end such as 0.1 would otherwise sit between floats.
        const Probe probes[] = {
            { isFloat ? (double) (float) p.minimum : p.minimum, true },
            { isFloat ? (double) (float) maximum : maximum, true },
            { stepDown (p.minimum), false },
            { stepUp (maximum), false },
        };

        for (const auto& probe : probes)
        {
            auto document = validPresetVar();
            auto& audio = audioOf (objectOf (document));
            // juce::var compares doubles within an epsilon, so a set that looks like
            // no change would be dropped: remove first.
            audio.removeProperty (p.id);
            audio.setProperty (p.id, probe.value);

            // Keep the mode's partner inside its own range while the mode is probed.
            if (std::strcmp (p.id, "sampleInterpolationMode") == 0)
                audio.setProperty ("sampleFirOrder", 8);

            Preset preset;
            const auto message = lyr::readPresetJson (document, preset);

            if (probe.valid)
                EXPECT_EQ (message, juce::String()) << p.id << " = " << probe.value;
            else
                EXPECT_EQ (message, "Preset audio values are out of range") << p.id << " = " << probe.value;
        }
    }
}

// A document with only the required keys reads without error. Absent speaker ids become
// "identity", absent regions give none, and an empty audio object gives the default tone.
TEST (PresetJsonReading, absentKeysTakeTheirDefaults)
{
    juce::var parsed;
    ASSERT_TRUE (juce::JSON::parse (R"({ "schemaVersion": 1, "id": "p", "displayName": "P", "origin": "builtIn",
        "sampleMapping": { "encryptedBankId": "bank" }, "audio": {} })",
                                    parsed)
                     .wasOk());

    Preset preset;
    ASSERT_EQ (lyr::readPresetJson (parsed, preset), juce::String());

    const Preset defaults;
    EXPECT_EQ (preset.origin, Preset::originBuiltIn);
    EXPECT_EQ (preset.speakerIrId, "identity");
    EXPECT_EQ (preset.farSpeakerIrId, "identity");
    EXPECT_FALSE (preset.reducerSampleRateFollowsHost);
    EXPECT_TRUE (preset.sampleMapping.regions.empty());
    // sameToneValues compares the audio values alone, so the check ignores any other field of the
    // default preset.
    EXPECT_TRUE (lyr::sameToneValues (preset.audio, defaults.audio));

    juce::var regionParsed;
    ASSERT_TRUE (juce::JSON::parse (R"({ "encryptedBankId": 12, "regions": [ {} ] })", regionParsed).wasOk());
    SampleMapping mapping;
    ASSERT_EQ (lyr::readSampleMappingJson (regionParsed, mapping), juce::String());
    EXPECT_EQ (mapping.encryptedBankId, "12") << "a number's text is taken";
    ASSERT_EQ (mapping.regions.size(), 1u);
    // Reading accepts a region with no object id and fills every field with its default; only
    // validate rejects it, so reading and validating are separate steps.
    EXPECT_TRUE (mapping.regions[0] == SampleMappingRegion()) << "region defaults";
    EXPECT_EQ (mapping.validate(), "sampleMapping contains an invalid region") << "no object id";
}

// An absent decay or release curve copies its own envelope's attack curve, and a present one is
// kept. When an envelope's attack curve is absent too, its curves come out as 1.
TEST (PresetJsonReading, curvesFollowTheirAttackCurveWhenAbsent)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, int>> keys;
        int decay, release, filterDecay, filterRelease;
    };

    const Case cases[] = {
        { "only envelopeCurve 0", { { "envelopeCurve", 0 } }, 0, 0, 1, 1 },
        { "only filterEnvelopeCurve 0", { { "filterEnvelopeCurve", 0 } }, 1, 1, 0, 0 },
        { "explicit decay kept", { { "envelopeCurve", 0 }, { "envelopeDecayCurve", 1 } }, 1, 0, 1, 1 },
        { "explicit filter release kept", { { "filterEnvelopeCurve", 0 }, { "filterEnvelopeReleaseCurve", 1 } }, 1, 1, 0, 1 },
    };

    for (const auto& c : cases)
    {
        auto document = validPresetVar();
        auto& audio = audioOf (objectOf (document));

        // All six curve keys are removed first, because the rich preset writes every one of them
        // as 0 and would hide the copying.
        for (const char* key : { "envelopeCurve", "envelopeDecayCurve", "envelopeReleaseCurve", "filterEnvelopeCurve",
                                 "filterEnvelopeDecayCurve", "filterEnvelopeReleaseCurve" })
            audio.removeProperty (key);

        for (const auto& [key, value] : c.keys)
            audio.setProperty (key, value);

        Preset preset;
        ASSERT_EQ (lyr::readPresetJson (document, preset), juce::String()) << c.name;
        EXPECT_EQ (preset.audio.envelopeDecayCurve, c.decay) << c.name;
        EXPECT_EQ (preset.audio.envelopeReleaseCurve, c.release) << c.name;
        EXPECT_EQ (preset.audio.filterEnvelopeDecayCurve, c.filterDecay) << c.name;
        EXPECT_EQ (preset.audio.filterEnvelopeReleaseCurve, c.filterRelease) << c.name;
    }
}

TEST (PresetJsonReading, interpolationModeFourAndRateRoundingOnRead)
{
    struct Case
    {
        int mode, order;
        double rate;
        int expectedMode, expectedOrder;
        float expectedRate;
    };

    // Half rounds up (44100.5 to 44101, 4000.5 to 4001, 191999.5 to 192000, still in range) and
    // 44100.4 rounds down. Order 0 becomes 3 only under mode 4; under mode 3 it stays 0.
    const Case cases[] = {
        { 4, 0, 44100.5, 1, 3, 44101.0f },
        { 4, 8, 44100.4, 1, 8, 44100.0f },
        { 3, 0, 4000.5, 3, 0, 4001.0f },
        { 0, 0, 191999.5, 0, 0, 192000.0f },
    };

    for (const auto& c : cases)
    {
        auto document = validPresetVar();
        auto& audio = audioOf (objectOf (document));
        audio.setProperty ("sampleInterpolationMode", c.mode);
        audio.setProperty ("sampleFirOrder", c.order);
        audio.setProperty ("reducerSampleRateHz", c.rate);

        Preset preset;
        ASSERT_EQ (lyr::readPresetJson (document, preset), juce::String());
        EXPECT_EQ (preset.audio.sampleInterpolationMode, c.expectedMode);
        EXPECT_EQ (preset.audio.sampleFirOrder, c.expectedOrder);
        EXPECT_EQ (preset.audio.reducerSampleRateHz, c.expectedRate);
    }
}

// A speaker id that is absent or null is built from its index: 0 gives "identity" and any other n
// gives "legacy-index-n". A string that is present is taken as it is, spaces included, whatever
// the index.
TEST (PresetJsonReading, speakerIdsFromLegacyIndices)
{
    struct Case
    {
        const char* name;
        juce::var near, far;
        bool removeNear, removeFar;
        int irIndex, farIrIndex;
        const char* expectedNear;
        const char* expectedFar;
    };

    const Case cases[] = {
        { "absent with index 3", {}, {}, true, true, 3, 0, "legacy-index-3", "identity" },
        { "absent with index 0", {}, {}, true, true, 0, 12, "identity", "legacy-index-12" },
        { "null counts as absent", juce::var(), juce::var(), false, false, 15, 1, "legacy-index-15", "legacy-index-1" },
        { "strings taken unchanged", " near ", "far", false, false, 3, 3, " near ", "far" },
    };

    for (const auto& c : cases)
    {
        auto document = validPresetVar();
        auto& preset = objectOf (document);
        audioOf (preset).setProperty ("irIndex", c.irIndex);
        audioOf (preset).setProperty ("farIrIndex", c.farIrIndex);

        if (c.removeNear)
            preset.removeProperty ("speakerIrId");
        else
            preset.setProperty ("speakerIrId", c.near);

        if (c.removeFar)
            preset.removeProperty ("farSpeakerIrId");
        else
            preset.setProperty ("farSpeakerIrId", c.far);

        Preset read;
        ASSERT_EQ (lyr::readPresetJson (document, read), juce::String()) << c.name;
        EXPECT_EQ (read.speakerIrId, c.expectedNear) << c.name;
        EXPECT_EQ (read.farSpeakerIrId, c.expectedFar) << c.name;
    }
}

// Limits count UTF-8 bytes of the stored text before trimming. 256 and 1024 bytes pass. 85
// three-byte characters (255 bytes) pass for an id, and 341 (1023 bytes) pass for a name.
// Surrounding spaces count, but a short padded id still passes.
TEST (PresetJsonReading, textLimitsCountUtf8BytesOfTheUntrimmedText)
{
    struct Case
    {
        const char* name;
        const char* key;
        juce::String value;
        bool valid;
    };

    const Case cases[] = {
        { "id of 256 ASCII characters", "id", repeated ("a", 256), true },
        { "id of 85 three-byte characters (255 bytes)", "id", repeated (u8"\u7ecf", 85), true },
        { "id with surrounding spaces within 256 bytes", "id", "  x  ", true },
        { "displayName of 1024 bytes", "displayName", repeated ("d", 1024), true },
        { "displayName of 341 three-byte characters (1023 bytes)", "displayName", repeated (u8"\u7ecf", 341), true },
        { "speakerIrId of 256 bytes", "speakerIrId", repeated ("s", 256), true },
        { "speakerIrId of 257 bytes", "speakerIrId", repeated ("s", 257), false },
    };

    for (const auto& c : cases)
    {
        auto document = validPresetVar();
        objectOf (document).setProperty (c.key, c.value);

        Preset preset;
        const auto message = lyr::readPresetJson (document, preset);
        EXPECT_EQ (message.isEmpty(), c.valid) << c.name << ": " << message;
    }
}

TEST (SampleMappingJson, regionCountLimits)
{
    // A region with only its object id set. Its other fields keep their defaults, which validate
    // accepts, so 4096 copies pass.
    juce::var one (new juce::DynamicObject());
    objectOf (one).setProperty ("encryptedObjectId", "o");

    for (const int count : { 0, 1, 4096, 4097 })
    {
        juce::Array<juce::var> regions;

        for (int i = 0; i < count; ++i)
            regions.add (one);

        juce::var document (new juce::DynamicObject());
        objectOf (document).setProperty ("encryptedBankId", "bank");
        objectOf (document).setProperty ("regions", regions);

        SampleMapping mapping;
        mapping.encryptedBankId = "untouched";
        const auto message = lyr::readSampleMappingJson (document, mapping);

        // Up to 4096 regions read and validate. 4097 are refused before the mapping changes, so
        // the bank id stays "untouched".
        if (count <= 4096)
        {
            EXPECT_EQ (message, juce::String()) << count;
            EXPECT_EQ (mapping.regions.size(), (size_t) count);
            EXPECT_EQ (mapping.validate(), juce::String()) << count;
        }
        else
        {
            EXPECT_EQ (message, "Sample mapping contains too many regions");
            EXPECT_EQ (mapping.encryptedBankId, "untouched");
        }
    }

    SampleMapping tooMany;
    tooMany.encryptedBankId = "bank";
    tooMany.regions.resize (4097, makeRegion ("o"));
    // validate holds the same limit with its own message, which starts with a lowercase
    // "sampleMapping".
    EXPECT_EQ (tooMany.validate(), "sampleMapping contains too many regions");
}

TEST (SampleMappingJson, regionsThatAreAbsentOrNotAnArrayGiveNoRegions)
{
    for (const auto& regions : { juce::var(), juce::var ("x"), juce::var (7), juce::var (new juce::DynamicObject()) })
    {
        juce::var document (new juce::DynamicObject());
        objectOf (document).setProperty ("encryptedBankId", "bank");

        if (! regions.isVoid())
            objectOf (document).setProperty ("regions", regions);

        SampleMapping mapping;
        // A region placed here beforehand must be gone, so reading replaces the regions rather
        // than appending to them.
        mapping.regions.push_back (makeRegion ("old"));
        ASSERT_EQ (lyr::readSampleMappingJson (document, mapping), juce::String());
        EXPECT_TRUE (mapping.regions.empty());
        EXPECT_EQ (mapping.validate(), juce::String());
    }

    SampleMapping mapping;
    // "{}" here is a string, not an object. The mapping stays default, and its empty bank id then
    // fails validate.
    EXPECT_EQ (lyr::readSampleMappingJson (juce::var ("{}"), mapping), "Sample mapping JSON must be an object");
    EXPECT_EQ (mapping.validate(), "sampleMapping.encryptedBankId is required");
}

TEST (SampleMappingJson, loopRulesAtTheirEdges)
{
    struct Case
    {
        bool enabled;
        int start, end, crossfade;
        bool valid;
    };

    // An enabled loop needs end − start of at least 2, and twice the crossfade must be below that
    // length: 900 frames allow 449 but not 450. For 2147483647 frames, 1073741823 passes and
    // 1073741824 fails even though its double overflows int32. A disabled loop skips these rules.
    const Case cases[] = {
        { true, 100, 101, 0, false },
        { true, 100, 102, 0, true },
        { true, 100, 1000, 450, false },
        { true, 100, 1000, 449, true },
        { true, 0, 2147483647, 1073741823, true },
        { true, 0, 2147483647, 1073741824, false },
        { false, 500, 100, 1000, true },
        { false, 0, 0, 0, true },
    };

    for (const auto& c : cases)
    {
        SampleMapping mapping;
        mapping.encryptedBankId = "bank";
        auto region = makeRegion ("o");
        region.loopEnabled = c.enabled;
        region.loopStartFrame = c.start;
        region.loopEndFrame = c.end;
        region.loopCrossfadeFrames = c.crossfade;
        mapping.regions.push_back (region);

        EXPECT_EQ (mapping.validate().isEmpty(), c.valid)
            << c.enabled << " " << c.start << ".." << c.end << " x" << c.crossfade;
    }
}

// Validation reports the first failing check in this order: schema version, text fields, regions,
// audio ranges.
TEST (PresetValidation, checksRunInOrder)
{
    // A preset broken in several ways reports the earliest check.
    auto preset = makeRichPreset();
    // Four separate faults are set at once, then cleared one by one, so each message appears only
    // after every earlier check passes.
    preset.audio.polyphony = 0;
    preset.sampleMapping.regions[0].keyLow = 200;
    preset.id = "";
    preset.schemaVersion = 3;

    EXPECT_EQ (preset.validate(), "Unsupported preset schema version");
    preset.schemaVersion = 1;
    EXPECT_EQ (preset.validate(), "Preset id, displayName, and near/far speaker IR ids are required");
    preset.id = "x";
    EXPECT_EQ (preset.validate(), "sampleMapping contains an invalid region");
    preset.sampleMapping.regions[0].keyLow = 0;
    EXPECT_EQ (preset.validate(), "Preset audio values are out of range");
    preset.audio.polyphony = 1;
    EXPECT_EQ (preset.validate(), juce::String());

    // The derived offset and the bool fields carry no range.
    preset.audio.standardPitchOffsetCents = 1.0e9f;
    EXPECT_EQ (preset.validate(), juce::String());
}
