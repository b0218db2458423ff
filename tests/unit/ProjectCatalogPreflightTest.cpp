#include "library/ProjectCatalogPreflight.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
juce::String preflight (const std::string& text)
{
    return lyr::preflightProjectCatalog (text.data(), text.size());
}

std::string nested (int levels)
{
    return "{\"a\":" + std::string ((size_t) levels - 1, '[') + std::string ((size_t) levels - 1, ']') + "}";
}

struct PreflightCase
{
    std::string text;
    const char* message; // after the prefix; nullptr when the text passes
};

TEST (ProjectCatalogPreflight, refusesWhatIsNotOneBoundedObjectWithItsOwnMessages)
{
    using namespace std::string_literals;

    const PreflightCase cases[] = {
        { "{}", nullptr },
        { "{}\n", nullptr },
        { " \t\r\n{}\r\n\t ", nullptr },
        { "{} x", "catalog has trailing non-whitespace data" },
        { "{}\f", "catalog has trailing non-whitespace data" },
        { "{}{}", "catalog nesting is invalid or exceeds 64 levels" },
        { "{}[", "catalog nesting is invalid or exceeds 64 levels" },
        { "{}\"\"", "catalog has content after its root object" },
        { "{}'", "catalog uses a non-JSON single-quoted string" },
        { "{}}", "catalog has mismatched brackets" },
        { "[1]", "catalog root must be an object" },
        { "}{}", "catalog root must be an object" },
        { "]", "catalog root must be an object" },
        { "{", "catalog JSON is incomplete" },
        { "{\"a", "catalog JSON is incomplete" },
        { "{\"a\\", "catalog JSON is incomplete" },
        { "{[}", "catalog has mismatched brackets" },
        { "{]", "catalog has mismatched brackets" },
        { "   ", "catalog JSON is incomplete" },
        { "no brackets at all", "catalog JSON is incomplete" },
        { nested (64), nullptr },
        { nested (65), "catalog nesting is invalid or exceeds 64 levels" },

        // Strings: escapes, control characters and brackets inside them.
        { "{\"a\":\"x\ty\"}", "catalog contains an unescaped control character" },
        { "{\"a\":\"x\\ty\"}", nullptr },
        { "{\"a\":\"\x1f\"}", "catalog contains an unescaped control character" },
        { "{\"a\":\"\x7f \xc3\xa9 \xe9\x9f\xb3\"}", nullptr },
        { "{\"a\":\"\\\"}]\"}", nullptr },
        { "{\"a\":\"\\\\\"}", nullptr },
        { "{\"a\":\"\\\t\"}", nullptr }, // the byte after a backslash is never examined
        { "{\"a\":\"it's\"}", nullptr },
        { "{'a':1}", "catalog uses a non-JSON single-quoted string" },
        { "'{}", "catalog uses a non-JSON single-quoted string" },
        { "{\x01}", nullptr }, // outside strings the parser judges tokens

        // NUL anywhere.
        { "{\"a\":\"x\0y\"}"s, "catalog contains NUL" },
        { "\0{}"s, "catalog contains NUL" },
        { "{}\0"s, "catalog contains NUL" },

        // Bytes before the first bracket are passed over, strings there included.
        { "\xef\xbb\xbf{}", nullptr },
        { "garbage {}", nullptr },
        { "\"[\" {}", nullptr },

        // Number literals the parser accumulates without overflow checks.
        { "{\"a\":9223372036854775807}", nullptr },
        { "{\"a\":9223372036854775808}", "catalog has a malformed or oversized number literal" },
        { "{\"a\":-9223372036854775807}", nullptr },
        { "{\"a\":-9223372036854775808}", "catalog has a malformed or oversized number literal" },
        { "{\"a\":[1,99999999999999999999]}", "catalog has a malformed or oversized number literal" },
        { "{\"a\":- 99999999999999999999}", "catalog has a malformed or oversized number literal" },
        { "{\"a\":12345678901234567890.5}", "catalog has a malformed or oversized number literal" },
        { "{\"a\":0.30000000000000004}", nullptr },
        { "{\"a\":1.234567890123456789012345678901234567890}", nullptr },
        { "{\"a\":0000000000000000000000000001}", nullptr },
        { "{\"a\":1e999999999}", nullptr },
        { "{\"a\":1.5E-000000000000999999999}", nullptr },
        { "{\"a\":1e1000000000}", "catalog has a malformed or oversized number literal" },
        { "{\"a\":2.5e+12345678901}", "catalog has a malformed or oversized number literal" },
        { "{\"a\":\"99999999999999999999999\"}", nullptr },
        { "{\"99999999999999999999\":1}", nullptr },
        { "{\"a\":true,\"b\":null,\"c\":[1,2.5,-3e-2]}", nullptr },
        // After a minus the parser takes the next character as a digit, whatever it is;
        // a quote there would hide the brackets that follow from this pass.
        { "{\"a\":-1,\"b\":[-2.5e-3,- 4]}", nullptr },
        { "{\"a\":-x1}", "catalog has a malformed or oversized number literal" },
        { "{\"a\":-\"1\"}", "catalog has a malformed or oversized number literal" },
        { "{\"a\":[-]}", "catalog has a malformed or oversized number literal" },
        { "{\"a\":-\xe9\x9f\xb3}", "catalog has a malformed or oversized number literal" },
        { "{\"a\":[[-\"],[[[[[[[[\"]]}", "catalog has a malformed or oversized number literal" },
        // Before the root nothing is parsed, so nothing is judged there.
        { "-x {}", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (juce::CharPointer_UTF8 (c.text.c_str())).quoted());
        const auto result = preflight (c.text);

        if (c.message == nullptr)
        {
            EXPECT_EQ (result, "");
            // Whatever passes goes to JUCE's parser next; under the sanitizers this also
            // shows that the parser's arithmetic stays defined for it.
            juce::var parsed;
            (void) juce::JSON::parse (juce::String (juce::CharPointer_UTF8 (c.text.data()),
                                                    juce::CharPointer_UTF8 (c.text.data() + c.text.size())),
                                      parsed);
        }
        else
        {
            EXPECT_EQ (result, "LYR project: " + juce::String (c.message));
        }
    }
}

TEST (ProjectCatalogPreflight, lengthIsTestedBeforeAnyByte)
{
    const char text[] = "{}";
    EXPECT_EQ (lyr::preflightProjectCatalog (nullptr, 2), "LYR project: catalog size is invalid");
    EXPECT_EQ (lyr::preflightProjectCatalog (text, 0), "LYR project: catalog size is invalid");
    // The length alone decides; not one byte of the (short) buffer is read.
    EXPECT_EQ (lyr::preflightProjectCatalog (text, 0x80000000ull), "LYR project: catalog size is invalid");
    EXPECT_EQ (lyr::preflightProjectCatalog (text, 2), "");
}

TEST (ProjectCatalogPreflight, aLongCatalogOfManyStringsAndNumbersPasses)
{
    std::string text = "{\"list\":[";

    for (int i = 0; i < 20000; ++i)
        text += (i > 0 ? "," : "") + std::string ("{\"k\":\"v\\\"") + std::to_string (i) + "\",\"n\":-" + std::to_string (i) + ".25e3}";

    text += "]}";
    EXPECT_EQ (preflight (text), "");
}
} // namespace
