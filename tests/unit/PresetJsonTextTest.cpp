/*
 * Checks that presets and sample mappings survive a round trip through JSON text, and that each
 * kind of malformed text produces its own message. The checks run in a fixed order: a size check
 * first, then a strict preflight of the raw bytes, then the JSON parser, then the object reader.
 * makePreset builds a user preset whose name and float values are hard to write and read back
 * exactly. nested builds text of a chosen nesting depth to probe the depth limit from both sides.
 */
#include "presets/PresetJsonText.h"
#include "presets/BuiltInPresets.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The name mixes accented and CJK characters, testing UTF-8 in and out. Values such as 1/7 and
// 0.0123456789 have no short decimal form, so a read-back copy only compares equal if the writer
// keeps every bit of each float.
lyr::Preset makePreset()
{
    lyr::Preset preset;
    preset.id = "user.text";
    preset.displayName = juce::String::fromUTF8 (u8"Texte \u00e9t\u00e9 \u7535\u5b50\u7434");
    preset.sampleMapping.encryptedBankId = "bank";

    lyr::SampleMappingRegion region;
    region.encryptedObjectId = "obj";
    region.tuneCents = 1.0f / 7.0f;
    region.gainDb = -0.1f;
    preset.sampleMapping.regions.push_back (region);

    preset.audio.lfoRateHz = 0.0123456789f;
    preset.audio.standardPitchCrystalKHz = 32767.999f;
    preset.audio.masterGainDb = -35.999996f;
    return preset;
}

// Opens one object and then depth - 1 arrays around a single 1. For example, nested (3) adds
// "{\"a\":", "[", "[", then "1", then "]", "]", "}", which gives {"a":[[1]]} at depth 3.
std::string nested (int depth)
{
    std::string text;

    for (int i = 0; i < depth; ++i)
        text += i == 0 ? "{\"a\":" : "[";

    text += "1";

    for (int i = depth - 1; i >= 0; --i)
        text += i == 0 ? "}" : "]";

    return text;
}
} // namespace

// Each built-in preset and the custom one goes through presetToJsonText and back and is compared
// with ==. Its sample mapping alone goes through the mapping writer and reader the same way.
TEST (PresetJsonText, presetsAndMappingsSurviveText)
{
    auto presets = lyr::makeBuiltInPresets();
    presets.push_back (makePreset());

    for (const auto& original : presets)
    {
        const auto text = lyr::presetToJsonText (original);
        lyr::Preset read;
        // An empty juce::String from a reader means success, and any other value is the error
        // text.
        ASSERT_EQ (lyr::readPresetJsonText (text, read), juce::String()) << original.id;
        EXPECT_TRUE (read == original) << original.id;

        lyr::SampleMapping mapping;
        ASSERT_EQ (lyr::readSampleMappingJsonText (lyr::sampleMappingToJsonText (original.sampleMapping), mapping),
                   juce::String());
        EXPECT_TRUE (mapping == original.sampleMapping);
    }
}

// Outside text meets the strict preflight first, then the parser, then the object reader.
TEST (PresetJsonText, hostileTextGivesItsMessage)
{
    struct Case
    {
        const char* name;
        std::string text;
        const char* message;
    };

    // The 65 and 64 cases bracket the depth limit. Depth 64 passes the preflight and the parser
    // and fails only in the reader, like "{}", because neither text has an origin.
    const Case cases[] = {
        { "empty", "", "Presets JSON is truncated or has unbalanced JSON" },
        { "embedded NUL", std::string ("{\"id\":\"a\0b\"}", 12), "Presets JSON contains an embedded NUL byte" },
        { "array root", "[1]", "Presets JSON root must be a strict JSON object" },
        { "byte-order mark", "\xEF\xBB\xBF{}", "Presets JSON root must be a strict JSON object" },
        { "single quotes", "{'id': 1}", "Presets JSON must use double-quoted JSON strings" },
        { "trailing data", "{} x", "Presets JSON has data after the root object" },
        { "two roots", "{}{}", "Presets JSON has data after the root object" },
        { "65 levels", nested (65), "Presets JSON exceeds the JSON nesting-depth limit" },
        { "mismatched", "{\"a\":[}", "Presets JSON has mismatched JSON delimiters" },
        { "truncated", "{\"a\":", "Presets JSON is truncated or has unbalanced JSON" },
        { "unterminated string", "{\"a\":\"}", "Presets JSON is truncated or has unbalanced JSON" },
        { "integer beyond 64 bits", "{\"schemaVersion\": 18446744073709551617}",
          "Presets JSON has an integer literal outside the signed 64-bit range" },
        { "invalid UTF-8", "{\"id\":\"\xC3\x28\"}", "Presets JSON is not valid UTF-8" },
        { "64 levels reach the reader", nested (64), "Preset origin must be builtIn or user" },
        { "empty object reaches the reader", "{}", "Preset origin must be builtIn or user" },
    };

    for (const auto& c : cases)
    {
        lyr::Preset preset;
        preset.id = "untouched";
        // The pointer-and-length overload lets the embedded NUL reach the preflight; the 12-byte
        // std::string keeps it. The id check shows that a failed read leaves the target preset
        // unchanged.
        EXPECT_EQ (lyr::readPresetJsonText (c.text.data(), c.text.size(), preset), juce::String (c.message)) << c.name;
        EXPECT_EQ (preset.id, "untouched") << c.name;
    }

    lyr::Preset preset;
    // The text is balanced and double-quoted, so it passes the preflight. The missing colon is
    // caught only by the parser, whose own message follows the fixed prefix.
    const auto parseFailure = lyr::readPresetJsonText (juce::String ("{\"a\" 1}"), preset);
    EXPECT_TRUE (parseFailure.startsWith ("Presets JSON could not be parsed: ")) << parseFailure;

    lyr::SampleMapping mapping;
    // The mapping reader shares the same preflight, so its message also begins with "Presets
    // JSON". The second text parses, but the reader rejects a region that is not an object.
    EXPECT_EQ (lyr::readSampleMappingJsonText (juce::String ("{\"regions\": 'x'}"), mapping),
               "Presets JSON must use double-quoted JSON strings");
    EXPECT_EQ (lyr::readSampleMappingJsonText (juce::String ("{\"regions\": [1]}"), mapping),
               "sampleMapping.regions must contain objects");
}

TEST (PresetJsonText, sizeIsCheckedBeforeReading)
{
    // White space around an empty object: everything but its size is acceptable.
    std::string text (lyr::maxPresetJsonBytes + 1, ' ');
    // The text is "{}" padded with spaces to one byte over maxPresetJsonBytes.
    text[0] = '{';
    text[1] = '}';

    lyr::Preset preset;
    EXPECT_EQ (lyr::readPresetJsonText (text.data(), text.size(), preset), "Presets JSON exceeds its size limit");

    // At exactly maxPresetJsonBytes the text passes the size check and fails only in the reader,
    // so the limit is inclusive.
    text.pop_back();
    EXPECT_EQ (lyr::readPresetJsonText (text.data(), text.size(), preset), "Preset origin must be builtIn or user");
}
