// The texts written without a juce::var tree are the ones juce::JSON::toString writes
// from the tree, byte for byte.

#include "shared/DirectJsonText.h"
#include "presets/BuiltInPresets.h"
#include "shared/PresetJson.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstring>
#include <limits>

namespace
{
// Reference text comes from juce::JSON::toString with allOnOneLine false and at most 15 decimal
// places, so the direct writers must match that exact layout and number format.
juce::String fromTree (const lyr::Preset& preset)
{
    return juce::JSON::toString (preset.toVar(), false, 15);
}

juce::String fromTree (const lyr::SampleMapping& mapping)
{
    return juce::JSON::toString (mapping.toVar(), false, 15);
}

juce::String fromTree (const lyr::ToneParameters& tone)
{
    // toneParametersToVar builds the tone's tree, the same one the preset tree nests under
    // "audio".
    return juce::JSON::toString (lyr::toneParametersToVar (tone), false, 15);
}

// The byte count is asserted first, so memcmp never reads past the shorter text. On a mismatch
// both texts are printed with a separator.
void expectSameBytes (const juce::String& direct, const juce::String& tree)
{
    ASSERT_EQ (direct.getNumBytesAsUTF8(), tree.getNumBytesAsUTF8()) << direct << "\n----\n"
                                                                     << tree;
    EXPECT_EQ (0, std::memcmp (direct.toRawUTF8(), tree.toRawUTF8(), tree.getNumBytesAsUTF8())) << direct;
}

// Checks all three direct writers for one preset: the whole preset, its mapping alone and its tone
// alone.
void expectSameTexts (const lyr::Preset& preset)
{
    expectSameBytes (lyr::presetJsonText (preset), fromTree (preset));
    expectSameBytes (lyr::sampleMappingJsonText (preset.sampleMapping), fromTree (preset.sampleMapping));
    expectSameBytes (lyr::toneParametersJsonText (preset.audio), fromTree (preset.audio));
}

// Covers signed zero, values near 1e-5 and 1e6, the float limits and the smallest denormal, values
// at 2^31 and near 2^24, short decimals that float cannot hold exactly, and infinities and NaN.
// Note that 16777217.0f already rounds to 16777216 as a float.
const float edgeFloats[] = {
    0.0f,
    -0.0f,
    1.0f,
    -1.0f,
    0.1f,
    -0.1f,
    1.0e-5f,
    9.99999e-6f,
    1.0e-6f,
    1.0e6f,
    999999.9f,
    -1.0e6f,
    123456.789f,
    3.14159265f,
    FLT_MIN,
    -FLT_MIN,
    std::numeric_limits<float>::denorm_min(),
    FLT_MAX,
    -FLT_MAX,
    2147483648.0f,
    -2147483648.0f,
    16777217.0f,
    0.001f,
    0.01f,
    0.0001f,
    12.5f,
    99.99f,
    1000.001f,
    std::numeric_limits<float>::infinity(),
    -std::numeric_limits<float>::infinity(),
    std::numeric_limits<float>::quiet_NaN(),
};

// Both int limits, plus values on either side of 127/128 and 65535.
const int edgeInts[] = { 0, -1, 1, 127, 128, -128, 65535, INT_MAX, INT_MIN, -2147483647 };

// Strings that need JSON escapes (quote, backslash, control characters, DEL), punctuation that
// JSON uses as structure, and non-ASCII UTF-8 sequences of different lengths.
const char* const edgeTexts[] = {
    "",
    "plain-id_01",
    "quote \" and backslash \\",
    "tab\tline\nreturn\rbell\aback\bfeed\f",
    "control \x01\x1f and del \x7f",
    "/slash/ {braces} [brackets]: ,",
    "caf\xc3\xa9 \xe2\x82\xac",
    "pile \xf0\x9f\x8e\xb9 of keys",
    "\xe6\x97\xa5\xe6\x9c\xac",
};
} // namespace

TEST (DirectJsonText, factoryPresetsAndMappingsMatchTheTreeText)
{
    const auto presets = lyr::makeBuiltInPresets();
    ASSERT_FALSE (presets.empty());

    for (const auto& preset : presets)
    {
        SCOPED_TRACE (preset.id);
        expectSameTexts (preset);
    }
}

TEST (DirectJsonText, edgeFloatsMatchTheTreeText)
{
    // base is a copy of the first factory preset. Each pass edits a fresh copy of it, so one edge
    // value never carries into the next case.
    const auto base = lyr::makeBuiltInPresets().front();
    ASSERT_FALSE (base.sampleMapping.regions.empty());

    for (const float value : edgeFloats)
    {
        SCOPED_TRACE (value);
        auto preset = base;
        auto& region = preset.sampleMapping.regions.front();
        // The same value goes into region fields and tone fields, so float text is checked in the
        // mapping writer and the tone writer at once.
        region.tuneCents = value;
        region.gainDb = value;
        region.filterEnvelopeReleaseMultiplier = value;
        preset.audio.triggerDelayMs = value;
        preset.audio.lfoAmd = value;
        expectSameTexts (preset);
    }
}

TEST (DirectJsonText, edgeIntegersAndBooleansMatchTheTreeText)
{
    const auto base = lyr::makeBuiltInPresets().front();

    for (const int value : edgeInts)
    {
        SCOPED_TRACE (value);
        auto preset = base;
        preset.schemaVersion = value;
        // Fields get values no valid preset holds; only the text form is compared, not validity.
        preset.origin = value;
        // The two booleans use opposite parity tests, so each pass sets one true and one false.
        preset.reducerSampleRateFollowsHost = (value & 1) != 0;
        auto& region = preset.sampleMapping.regions.front();
        region.keyLow = value;
        region.rootMidiNote = value;
        region.loopStartFrame = value;
        region.loopCrossfadeFrames = value;
        region.loopEnabled = (value & 1) == 0;
        preset.audio.sampleFirOrder = value;
        expectSameTexts (preset);
    }
}

TEST (DirectJsonText, escapedAndNonAsciiTextsMatchTheTreeText)
{
    const auto base = lyr::makeBuiltInPresets().front();

    for (const char* text : edgeTexts)
    {
        SCOPED_TRACE (text);
        const auto value = juce::String::fromUTF8 (text);
        auto preset = base;
        preset.id = value;
        preset.displayName = value;
        preset.speakerIrId = value;
        preset.farSpeakerIrId = value;
        preset.sampleMapping.encryptedBankId = value;
        preset.sampleMapping.regions.front().encryptedObjectId = value;
        // front and back are the same region here, because the factory preset has exactly one.
        preset.sampleMapping.regions.back().releaseObjectId = value;
        expectSameTexts (preset);
    }
}

TEST (DirectJsonText, emptyAndSingleRegionMappingsMatchTheTreeText)
{
    auto preset = lyr::makeBuiltInPresets().front();
    // Keeps a single region first, then checks an empty regions array. A default-constructed
    // Preset covers default strings and numbers everywhere.
    preset.sampleMapping.regions.resize (1);
    expectSameTexts (preset);

    preset.sampleMapping.regions.clear();
    expectSameTexts (preset);

    expectSameTexts (lyr::Preset {});
}

namespace
{
// What a saved state held before: the preset text parsed, its tone replaced, written again.
juce::String rewrittenWithTone (const lyr::Preset& preset, const lyr::ToneParameters& tone)
{
    // The tree text is parsed back, so "audio" is replaced on a parsed var, as in a saved state,
    // before writing again.
    auto parsed = juce::JSON::parse (juce::JSON::toString (preset.toVar(), false, 15));
    parsed.getDynamicObject()->setProperty ("audio", lyr::toneParametersToVar (tone));
    return juce::JSON::toString (parsed, false, 15);
}

void expectSameOrDeclined (const lyr::Preset& preset, const lyr::ToneParameters& tone)
{
    // presetJsonTextWithTone may return an empty String to decline; only a non-empty result is
    // held to the rewritten text.
    const auto direct = lyr::presetJsonTextWithTone (preset, tone);

    if (direct.isNotEmpty())
        expectSameBytes (direct, rewrittenWithTone (preset, tone));
}
} // namespace

TEST (DirectJsonText, factoryPresetsWithAnotherToneMatchTheRewrittenText)
{
    const auto presets = lyr::makeBuiltInPresets();

    for (const auto& preset : presets)
    {
        SCOPED_TRACE (preset.id);

        for (const auto& other : presets)
        {
            // Any factory preset combined with any factory tone must never be declined.
            EXPECT_TRUE (lyr::presetJsonTextWithTone (preset, other.audio).isNotEmpty());
            expectSameOrDeclined (preset, other.audio);
        }
    }
}

TEST (DirectJsonText, edgeValuesWithToneMatchTheRewrittenTextOrAreDeclined)
{
    const auto base = lyr::makeBuiltInPresets().front();

    for (const float value : edgeFloats)
    {
        SCOPED_TRACE (value);
        auto preset = base;
        preset.sampleMapping.regions.front().gainDb = value;
        auto tone = base.audio;
        tone.triggerDelayMs = value;
        expectSameOrDeclined (preset, tone);
    }

    for (const int value : edgeInts)
    {
        SCOPED_TRACE (value);
        auto preset = base;
        preset.schemaVersion = value;
        preset.sampleMapping.regions.front().loopEndFrame = value;
        // Integer changes alone must never cause a decline, unlike the float and text cases, which
        // only need to match when they are accepted.
        EXPECT_TRUE (lyr::presetJsonTextWithTone (preset, base.audio).isNotEmpty());
        expectSameOrDeclined (preset, base.audio);
    }

    for (const char* text : edgeTexts)
    {
        SCOPED_TRACE (text);
        auto preset = base;
        preset.displayName = juce::String::fromUTF8 (text);
        preset.sampleMapping.regions.front().encryptedObjectId = preset.displayName;
        expectSameOrDeclined (preset, base.audio);
    }
}
