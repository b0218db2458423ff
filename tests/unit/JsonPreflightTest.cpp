/*
 * Tests the strict-JSON preflight that runs over catalog and preset text before JUCE's parser sees
 * it. The tests cover the catalog's fixed message words, which structures, NUL bytes, nesting
 * depths and number literals are refused or let through, and how the cancel flag is polled. They
 * also show that preflightStrictJson reports through whatever message set it is given. Each case
 * table pairs an input with the exact message expected, where an empty string means the text
 * passes. The last test shows readPresetJsonText refusing the same literals in the preset words
 * and leaving the preset unchanged when it refuses.
 */
#include "library/JsonPreflight.h"
#include "presets/PresetJsonText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Messages = lyr::StrictJsonMessages;
const Messages& wmc = lyr::wmcCatalogJsonMessages;

// Turning the Result into its message, or into an empty string on success, lets every table
// compare one string per case.
std::string preflight (const std::string& text, const std::atomic<uint8_t>* cancel = nullptr)
{
    const auto result = lyr::preflightWmcCatalog (text.data(), text.size(), cancel);
    return result.wasOk() ? std::string() : result.getErrorMessage().toStdString();
}

std::string nested (int levels)
{
    // The root object holds arrays nested inside one another.
    std::string text = "{\"a\":";
    // levels counts the root object, so nested(64) is {"a": followed by 63 '[' and 63 ']' and then
    // }.
    text += std::string ((size_t) levels - 1, '[');
    text += std::string ((size_t) levels - 1, ']');
    return text + "}";
}

struct Case
{
    const char* name;
    std::string text;
    std::string expected; // empty: passes
};

// The tables below compare against these same members, so pinning their text ties every expected
// failure to the exact wording a user sees.
TEST (WmcCatalogPreflight, messagesAreTheContainerWords)
{
    EXPECT_STREQ (wmc.cancelled, "Cancelled while preflighting WMC/EWMC catalog");
    EXPECT_STREQ (wmc.embeddedNul, "WMC/EWMC catalog contains an embedded NUL byte");
    EXPECT_STREQ (wmc.dataAfterRoot, "WMC/EWMC catalog has data after the root object");
    EXPECT_STREQ (wmc.rootNotObject, "WMC/EWMC catalog root must be a strict JSON object");
    EXPECT_STREQ (wmc.singleQuotedString, "WMC/EWMC catalog must use double-quoted JSON strings");
    EXPECT_STREQ (wmc.nestingTooDeep, "WMC/EWMC catalog exceeds the JSON nesting-depth limit");
    EXPECT_STREQ (wmc.mismatchedDelimiters, "WMC/EWMC catalog has mismatched JSON delimiters");
    EXPECT_STREQ (wmc.truncatedOrUnbalanced, "WMC/EWMC catalog is truncated or has unbalanced JSON");
    EXPECT_STREQ (wmc.integerOutOfRange, "WMC/EWMC catalog has an integer literal outside the signed 64-bit range");
    EXPECT_STREQ (wmc.malformedNumber, "WMC/EWMC catalog has a malformed or oversized number literal");
}

TEST (WmcCatalogPreflight, structureRules)
{
    using namespace std::string_literals;

    const std::vector<Case> cases {
        { "minimal object", "{}", "" },
        { "typical catalog", R"({"bankId":"b","samples":[{"id":"s","loop":{"enabled":false}}],"regions":[]})", "" },
        { "whitespace around root", " \t\r\n{ }\r\n\t ", "" },
        { "empty input", "", wmc.truncatedOrUnbalanced },
        { "only whitespace", "  \n", wmc.truncatedOrUnbalanced },
        { "lone opening brace", "{", wmc.truncatedOrUnbalanced },
        { "unterminated string", "{\"a", wmc.truncatedOrUnbalanced },
        { "escape pending at end", "{\"a\\", wmc.truncatedOrUnbalanced },
        { "unclosed inner array", "{\"a\":[1,2}", wmc.mismatchedDelimiters },
        { "inner array left open", "{\"a\":[1,2", wmc.truncatedOrUnbalanced },
        { "array root", "[1,2]", wmc.rootNotObject },
        { "string root", "\"text\"", wmc.rootNotObject },
        { "byte-order mark before root", "\xEF\xBB\xBF{}", wmc.rootNotObject },
        { "form feed before root", "\f{}", wmc.rootNotObject },
        { "form feed after root", "{}\f", wmc.dataAfterRoot },
        { "second closing brace", "{}}", wmc.dataAfterRoot },
        { "second object", "{}{}", wmc.dataAfterRoot },
        { "letter after root", "{} x", wmc.dataAfterRoot },
        { "brace closed by bracket", "{]", wmc.mismatchedDelimiters },
        { "bracket closed by brace", "{\"a\":[}", wmc.mismatchedDelimiters },
        { "single-quoted key", "{'a':1}", wmc.singleQuotedString },
        { "single-quoted value", "{\"a\":'b'}", wmc.singleQuotedString },
        { "apostrophe inside string", "{\"a\":\"it's\"}", "" },
        { "escaped quote keeps string open", R"({"a":"x\"}"})", "" },
        { "escaped quote at end leaves string open", R"({"a":"x\"})", wmc.truncatedOrUnbalanced },
        { "two backslashes close the string", R"({"a":"x\\"})", "" },
        { "brackets inside strings are not counted", R"({"a":"]]]}}}"})", "" },
        { "openers inside strings are not counted", R"({"a":"[[[{{{"})", "" },
        { "tokens are not judged", "{,,,}", "" },
        { "control bytes outside strings are not judged", "{\x01\x7f}", "" },
        { "NUL outside string", "{\0}"s, wmc.embeddedNul },
        { "NUL inside string", "{\"a\0\"}"s, wmc.embeddedNul },
        { "NUL after escape", "{\"a\\\0\"}"s, wmc.embeddedNul },
        { "NUL after root", "{}\0"s, wmc.embeddedNul },
        { "NUL before root", "\0{}"s, wmc.embeddedNul },
        { "64 levels", nested (64), "" },
        { "65 levels", nested (65), wmc.nestingTooDeep },
        { "64 objects", std::string (64, '{') + std::string (64, '}'), "" },
        { "65 objects", std::string (65, '{') + std::string (65, '}'), wmc.nestingTooDeep },
    };

    for (const auto& c : cases)
        EXPECT_EQ (preflight (c.text), c.expected) << c.name;
}

// JUCE's parser wraps integers that overflow 64 bits, so the preflight stops them.
TEST (WmcCatalogPreflight, integerLiteralsMustFitSigned64Bits)
{
    // The limits are int64 max, 9223372036854775807, which passes, and -9223372036854775807, which
    // also passes. -9223372036854775808 is refused as malformed, not out of range. Leading zeros
    // do not count toward the size, and digits before a fraction are still summed. Digits after a
    // letter or after a minus and blanks are summed too, but digits inside strings or keys are
    // skipped.
    const std::vector<Case> cases {
        { "largest positive", "{\"a\":9223372036854775807}", "" },
        { "one above largest", "{\"a\":9223372036854775808}", wmc.integerOutOfRange },
        { "most negative overflows the parser's accumulator", "{\"a\":-9223372036854775808}", wmc.malformedNumber },
        { "one above most negative", "{\"a\":-9223372036854775807}", "" },
        { "one below most negative", "{\"a\":-9223372036854775809}", wmc.integerOutOfRange },
        { "blank between minus and digits", "{\"a\":- 9223372036854775809}", wmc.integerOutOfRange },
        { "far beyond 64 bits", "{\"a\":123456789012345678901234567890}", wmc.integerOutOfRange },
        { "2 to the 64 wraps to 0", "{\"a\":[18446744073709551616]}", wmc.integerOutOfRange },
        { "followed by white space", "{\"a\":9223372036854775808 }", wmc.integerOutOfRange },
        { "followed by comma", "{\"a\":9223372036854775808,\"b\":1}", wmc.integerOutOfRange },
        { "leading zeros do not count", "{\"a\":00000000000000000000009}", "" },
        { "long fraction is not an integer", "{\"a\":1.00000000000000000000000001}", "" },
        { "digits before fraction are accumulated too", "{\"a\":99999999999999999999.5}", wmc.integerOutOfRange },
        { "largest integer part before a fraction", "{\"a\":9223372036854775807.5}", "" },
        { "digits in a string", "{\"a\":\"99999999999999999999\"}", "" },
        { "digits in a key", "{\"99999999999999999999\":1}", "" },
        { "digits after letters", "{\"a\":x99999999999999999999}", wmc.integerOutOfRange },
    };

    for (const auto& c : cases)
        EXPECT_EQ (preflight (c.text), c.expected) << c.name;
}

// JUCE's parser takes the byte after a minus (and blanks) as a digit, whatever it is,
// and sums exponent digits in an int: both are refused before it sees them.
TEST (WmcCatalogPreflight, numberLiteralsTheParserCannotReadSafely)
{
    // After a minus and any blanks (space, tab, CR, LF, VT, FF), the next byte must be a digit. A
    // quote, bracket, brace, letter, second minus or non-ASCII byte is malformedNumber. In the
    // case that hides brackets in a string, the preflight sees a balanced string, so only this
    // rule stops it. An exponent passes with up to nine significant digits, leading zeros ignored
    // and sign allowed, and ten or more are refused.
    const std::vector<Case> cases {
        { "minus before a digit", "{\"a\":-1}", "" },
        { "minus, blanks, digit", "{\"a\":- \t\r\n\v\f7}", "" },
        { "minus before a quote", "{\"a\":-\"1\"}", wmc.malformedNumber },
        { "minus before blanks and a quote", "{\"a\":-  \"1\"}", wmc.malformedNumber },
        { "minus before a bracket", "{\"a\":[-]}", wmc.malformedNumber },
        { "minus before a letter", "{\"a\":-x1}", wmc.malformedNumber },
        { "minus before a minus", "{\"a\":--1}", wmc.malformedNumber },
        { "minus before non-ASCII", "{\"a\":-\xe9\x9f\xb3}", wmc.malformedNumber },
        { "minus before a brace", "{\"a\":-}", wmc.malformedNumber },
        { "minus hiding brackets in a string", "{\"a\":[[-\"],[[[[\"]]}", wmc.malformedNumber },
        { "nine exponent digits", "{\"a\":1e999999999}", "" },
        { "leading exponent zeros do not count", "{\"a\":1e0000000000000000001}", "" },
        { "signed exponent", "{\"a\":[2.5E-999999999,2.5e+999999999]}", "" },
        { "ten exponent digits", "{\"a\":1e1000000000}", wmc.malformedNumber },
        { "long exponent after a fraction", "{\"a\":2.5e+12345678901}", wmc.malformedNumber },
        { "long negative exponent", "{\"a\":1E-99999999999999999999}", wmc.malformedNumber },
        { "exponent mark in a key", "{\"e99999999999\":1}", "" },
        { "minus in a string", "{\"a\":\"-\"}", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (preflight (c.text), c.expected) << c.name;
}

// What passes the preflight reaches JUCE's parser unwrapped.
TEST (WmcCatalogPreflight, boundaryIntegersParseExactly)
{
    // Both edge values that pass parse to exactly int64 max and int64 min + 1. This shows the
    // accepted range reaches the parser without wrapping.
    for (const auto& [text, value] : { std::pair<std::string, juce::int64> { "{\"a\":9223372036854775807}", std::numeric_limits<juce::int64>::max() },
                                       { "{\"a\":-9223372036854775807}", std::numeric_limits<juce::int64>::min() + 1 } })
    {
        ASSERT_EQ (preflight (text), "");
        const auto parsed = juce::JSON::parse (juce::String (text));
        EXPECT_EQ (static_cast<juce::int64> (parsed["a"]), value) << text;
    }
}

TEST (WmcCatalogPreflight, cancelFlag)
{
    // A flag already set is seen at the first poll, before any byte is checked. So "{}" and a text
    // starting with NUL both report cancelled, while empty input never polls and reports
    // truncation.
    std::atomic<uint8_t> cancel { 1 };
    using namespace std::string_literals;

    EXPECT_EQ (preflight ("{}", &cancel), wmc.cancelled);
    EXPECT_EQ (preflight ("\0{}"s, &cancel), wmc.cancelled) << "the poll comes before the NUL check";
    EXPECT_EQ (preflight ("", &cancel), wmc.truncatedOrUnbalanced) << "no byte is examined";

    cancel = 0;
    // With the flag cleared, the same text passes, so only the flag's value at poll time decides.
    EXPECT_EQ (preflight ("{}", &cancel), "");

    // A text longer than one poll interval passes when nobody cancels.
    std::string longText = "{\"a\":\"" + std::string (3 * lyr::strictJsonCancelInterval, 'x') + "\"}";
    // Three poll intervals of string bytes make the poll run several times inside one string
    // without disturbing the string tracking.
    EXPECT_EQ (preflight (longText, &cancel), "");
}

TEST (WmcCatalogPreflight, nullBytesWithLengthAreTruncated)
{
    // A null pointer with length 10 is refused; only the failure is checked, not which message it
    // carries.
    EXPECT_FALSE (lyr::preflightWmcCatalog (nullptr, 10).wasOk());
}

TEST (StrictJsonPreflight, otherFormatsSeeTheirOwnWords)
{
    // These are ten one-word messages in the member order of StrictJsonMessages. Each check maps
    // one rule to its word, showing every message comes from the set passed in.
    const Messages words { "c", "nul", "after", "root", "quote", "deep", "mismatch", "truncated", "integer", "number" };
    const auto check = [&] (const std::string& text) {
        const auto result = lyr::preflightStrictJson (text.data(), text.size(), nullptr, words);
        return result.wasOk() ? std::string() : result.getErrorMessage().toStdString();
    };

    EXPECT_EQ (check ("{}"), "");
    EXPECT_EQ (check ("[]"), "root");
    EXPECT_EQ (check ("{}x"), "after");
    EXPECT_EQ (check ("{'a':1}"), "quote");
    EXPECT_EQ (check ("{]"), "mismatch");
    EXPECT_EQ (check ("{"), "truncated");
    EXPECT_EQ (check (nested (65)), "deep");
    EXPECT_EQ (check ("{\"a\":99999999999999999999}"), "integer");
    EXPECT_EQ (check ("{\"a\":-\"\"}"), "number");
    EXPECT_EQ (check (std::string ("{\0}", 3)), "nul");
}
} // namespace

namespace
{
// Presets JSON arrives from host state and files: the same literals are refused there
// in its own words, before the parser sees them.
TEST (PresetJsonPreflight, refusesNumberLiteralsTheParserCannotReadSafely)
{
    // Only the preset set's malformedNumber text is pinned; integerOutOfRange is compared through
    // the member itself.
    const auto& words = lyr::presetJsonMessages;
    EXPECT_STREQ (words.malformedNumber, "Presets JSON has a malformed or oversized number literal");

    const std::vector<Case> cases {
        { "minus before a quote", R"({"schemaVersion":-"[[[["})", words.malformedNumber },
        { "most negative integer", R"({"schemaVersion":-9223372036854775808})", words.malformedNumber },
        { "ten exponent digits", R"({"audio":{"masterGainDb":1e1000000000}})", words.malformedNumber },
        { "integer beyond 64 bits", R"({"schemaVersion":18446744073709551617})", words.integerOutOfRange },
    };

    for (const auto& c : cases)
    {
        lyr::Preset preset;
        // Giving the preset a known id first shows that a refused text leaves the preset as it
        // was, not half filled.
        preset.id = "untouched";
        // readPresetJsonText returns the error message as a String, so an empty expected value
        // would mean the text was read.
        EXPECT_EQ (lyr::readPresetJsonText (juce::String::fromUTF8 (c.text.data(), (int) c.text.size()), preset),
                   juce::String (c.expected))
            << c.name;
        EXPECT_EQ (preset.id, "untouched") << c.name;
    }
}
} // namespace
