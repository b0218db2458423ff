#include "editor/vector/PlainJsonReader.h"

#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_map>

namespace lyr
{
namespace
{
// Each step mirrors the step of JUCE's JSONParser (juce_JSON.cpp) it stands for, so
// that a text both read is read alike: the same errors, the same value types.
class PlainJsonParser
{
public:
    PlainJsonParser (const char* utf8, size_t size) : position (utf8), end (utf8 + size) {}

    std::optional<juce::var> parseTopLevel()
    {
        skipWhitespace();
        juce::var result;

        if (matchIf ('{'))
            result = parseObject();
        else if (matchIf ('['))
            result = parseArray();
        else if (peek() != 0)
            failed = true;

        if (handOver)
            return std::nullopt;

        return failed ? juce::var() : result;
    }

private:
    bool stopped() const noexcept { return failed || handOver; }

    // The end of the text reads as a zero, as the end of a juce::String does.
    char peek() const noexcept { return position < end ? *position : '\0'; }

    char readChar() noexcept { return position < end ? *position++ : '\0'; }

    bool matchIf (char c) noexcept
    {
        if (peek() != c || c == 0)
            return false;

        ++position;
        return true;
    }

    bool matchString (const char* text) noexcept
    {
        for (; *text != 0; ++text)
            if (! matchIf (*text))
                return false;

        return true;
    }

    static bool isWhitespace (char c) noexcept { return c == ' ' || (c >= 9 && c <= 13); }

    void skipWhitespace() noexcept
    {
        while (position < end && isWhitespace (*position))
            ++position;
    }

    // The characters up to the closing quote; the text has no escapes.
    std::string_view readStringBytes()
    {
        const auto* start = position;
        const auto* quote = static_cast<const char*> (std::memchr (position, '"', (size_t) (end - position)));

        if (quote == nullptr)
        {
            failed = true;
            position = end;
            return {};
        }

        position = quote + 1;
        return { start, (size_t) (quote - start) };
    }

    juce::var parseString()
    {
        const auto bytes = readStringBytes();

        if (failed)
            return {};

        auto [entry, added] = strings.try_emplace (bytes);

        if (added)
            entry->second = juce::String::fromUTF8 (bytes.data(), (int) bytes.size());

        return entry->second;
    }

    juce::var parseAny()
    {
        skipWhitespace();

        switch (readChar())
        {
            case '{':
                return parseObject();
            case '[':
                return parseArray();
            case '"':
                return parseString();
            case '-':
                skipWhitespace();

                // JUCE's parser takes whatever follows for a digit; leave such texts to it.
                if (peek() < '0' || peek() > '9')
                {
                    handOver = true;
                    return {};
                }

                return parseNumber (true);
            case '0':
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7':
            case '8':
            case '9':
                --position;
                return parseNumber (false);
            case 't':
                if (matchString ("rue"))
                    return true;
                break;
            case 'f':
                if (matchString ("alse"))
                    return false;
                break;
            case 'n':
                if (matchString ("ull"))
                    return {};
                break;
            default:
                break;
        }

        failed = true;
        return {};
    }

    juce::var parseNumber (bool isNegative)
    {
        const auto* start = position;
        // Unsigned, so that a run of digits too long wraps around without undefined
        // behaviour, as JUCE's 64-bit sum does in practice.
        uint64_t value = (uint64_t) (readChar() - '0');

        for (;;)
        {
            const char c = peek();

            if (c >= '0' && c <= '9')
            {
                value = value * 10u + (uint64_t) (c - '0');
                ++position;
                continue;
            }

            if (c == 'e' || c == 'E' || c == '.')
                return parseDouble (start, isNegative);

            if (isWhitespace (c) || c == ',' || c == '}' || c == ']' || c == 0)
                break;

            // JUCE's parser asks the C library whether other characters are white space.
            if ((unsigned char) c >= 0x80)
                handOver = true;
            else
                failed = true;

            return {};
        }

        const auto magnitude = (juce::int64) value;
        const auto corrected = isNegative ? (juce::int64) (0u - value) : magnitude;
        return (magnitude >> 31) != 0 ? juce::var (corrected) : juce::var ((int) corrected);
    }

    juce::var parseDouble (const char* start, bool isNegative)
    {
        // JUCE's own reader, on the same characters; it reads on until a character that
        // cannot belong to a number, which must come before the end of this text.
        const auto* last = start;

        while (last < end && (juce::CharacterFunctions::isDigit (*last) || std::strchr (".eE+-", *last) != nullptr))
            ++last;

        if (last == end)
        {
            handOver = true;
            return {};
        }

        juce::CharPointer_UTF8 text (start);
        const double value = juce::CharacterFunctions::readDoubleValue (text);
        position = text.getAddress();
        return isNegative ? -value : value;
    }

    juce::var parseObject()
    {
        auto* object = new juce::DynamicObject();
        juce::var result (object);
        auto& properties = object->getProperties();

        for (;;)
        {
            skipWhitespace();
            const char c = readChar();

            if (c == '}')
                break;

            if (c != '"')
            {
                failed = true;
                return {};
            }

            const auto name = readStringBytes();

            if (failed || name.empty())
            {
                failed = true;
                return {};
            }

            skipWhitespace();

            if (readChar() != ':')
            {
                failed = true;
                return {};
            }

            auto value = parseAny();

            if (stopped())
                return {};

            properties.set (identifierFor (name), std::move (value));

            if (! readSeparator ('}'))
                break;
        }

        return failed ? juce::var() : result;
    }

    juce::var parseArray()
    {
        juce::var result { juce::Array<juce::var>() };
        auto& elements = *result.getArray();

        for (;;)
        {
            skipWhitespace();

            if (matchIf (']'))
                break;

            if (peek() == 0)
            {
                failed = true;
                return {};
            }

            auto element = parseAny();

            if (stopped())
                return {};

            elements.add (std::move (element));

            if (! readSeparator (']'))
                break;
        }

        return failed ? juce::var() : result;
    }

    // After a member of a container: true at a comma, false at the container's closing
    // character, and an error at anything else.
    bool readSeparator (char closing)
    {
        skipWhitespace();

        if (matchIf (','))
            return true;

        if (! matchIf (closing))
            failed = true;

        return false;
    }

    const juce::Identifier& identifierFor (std::string_view name)
    {
        auto [entry, added] = identifiers.try_emplace (name);

        if (added)
            entry->second = juce::Identifier (juce::String::fromUTF8 (name.data(), (int) name.size()));

        return entry->second;
    }

    const char* position;
    const char* const end;
    bool failed = false;
    bool handOver = false;
    std::unordered_map<std::string_view, juce::Identifier> identifiers;
    std::unordered_map<std::string_view, juce::String> strings;
};

// What JUCE's parser could read differently from the bytes as they stand.
bool isPlainText (const char* utf8, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return false;

    for (size_t i = 0; i < size; ++i)
        if (const char c = utf8[i]; c == 0 || c == '\\' || c == '\'')
            return false;

    return juce::CharPointer_UTF8::isValidString (utf8, (int) size);
}
} // namespace

std::optional<juce::var> readPlainJson (const char* utf8, size_t size)
{
    if (utf8 == nullptr || ! isPlainText (utf8, size))
        return std::nullopt;

    return PlainJsonParser (utf8, size).parseTopLevel();
}
} // namespace lyr
