#include "library/ProjectCatalogPreflight.h"

#include "library/ProjectFormat.h"

#include <array>

namespace lyr
{
namespace
{
constexpr uint64_t maxCatalogPreflightBytes = 0x7fffffff;
constexpr int maxOpenBrackets = 64;

bool isJsonWhitespace (uint8_t c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit (uint8_t c) noexcept
{
    return c >= '0' && c <= '9';
}

// JUCE's JSON parser accumulates the integer digits of a number in a signed 64-bit
// value and the exponent digits in an int, without overflow checks; a long literal
// in a hostile catalog would make that arithmetic undefined. This follows number
// tokens as that parser sees them and reports one whose digits could overflow.
//
// A number begins at the first byte after ':', ',' or '[' (and blanks) that is a
// digit or a minus. After a minus the parser takes the next character, whatever it
// is, as the first digit, so the bound then starts at the largest code point.
class NumberLiteralGuard
{
public:
    // Returns false when the literal being read can no longer be parsed safely.
    bool accept (uint8_t c, bool outsideString) noexcept
    {
        switch (state)
        {
            case State::idle:
                return startIfValueFollows (c, outsideString);

            case State::expectValue:
                if (isParserWhitespace (c))
                    return true;

                if (c == '-')
                {
                    state = State::afterMinus;
                    return true;
                }

                if (isDigit (c))
                    return beginDigits (static_cast<uint64_t> (c - '0'));

                state = State::idle;
                return startIfValueFollows (c, outsideString);

            case State::afterMinus:
                if (isParserWhitespace (c))
                    return true;

                if (isDigit (c))
                    return beginDigits (static_cast<uint64_t> (c - '0'));

                // Any other character becomes the first "digit", up to the largest code point.
                state = c >= 0xc0 ? State::firstCharacterTail : State::integerDigits;
                magnitude = largestCodePoint;
                return true;

            case State::firstCharacterTail:
                if (c >= 0x80 && c < 0xc0)
                    return true;

                state = State::integerDigits;
                return acceptInInteger (c, outsideString);

            case State::integerDigits:
                return acceptInInteger (c, outsideString);

            case State::fractionDigits:
                if (isDigit (c))
                    return true;

                if (c == 'e' || c == 'E')
                {
                    state = State::exponentStart;
                    return true;
                }

                return endToken (c, outsideString);

            case State::exponentStart:
                if (c == '+' || c == '-')
                {
                    state = State::exponentSign;
                    return true;
                }

                [[fallthrough]];

            case State::exponentSign:
            case State::exponentDigits:
                if (! isDigit (c))
                    return endToken (c, outsideString);

                state = State::exponentDigits;
                exponent = exponent * 10 + static_cast<uint64_t> (c - '0');
                return exponent <= maxExponent;
        }

        return true;
    }

private:
    enum class State : uint8_t
    {
        idle,
        expectValue,
        afterMinus,
        firstCharacterTail,
        integerDigits,
        fractionDigits,
        exponentStart,
        exponentSign,
        exponentDigits
    };

    static constexpr uint64_t largestMagnitude = 0x7fffffffffffffffull;
    static constexpr uint64_t largestCodePoint = 0x10ffff;
    // Far beyond any double's exponent, and far below the int the parser sums it in.
    static constexpr uint64_t maxExponent = 999999999;

    // The parser's notion of white space between tokens also covers vertical tab and form feed.
    static bool isParserWhitespace (uint8_t c) noexcept
    {
        return isJsonWhitespace (c) || c == '\v' || c == '\f';
    }

    bool startIfValueFollows (uint8_t c, bool outsideString) noexcept
    {
        if (outsideString && (c == ':' || c == ',' || c == '['))
            state = State::expectValue;

        return true;
    }

    bool beginDigits (uint64_t digit) noexcept
    {
        state = State::integerDigits;
        magnitude = digit;
        exponent = 0;
        return true;
    }

    bool acceptInInteger (uint8_t c, bool outsideString) noexcept
    {
        if (isDigit (c))
        {
            const auto digit = static_cast<uint64_t> (c - '0');

            if (magnitude > (largestMagnitude - digit) / 10)
                return false;

            magnitude = magnitude * 10 + digit;
            return true;
        }

        if (c == '.')
        {
            state = State::fractionDigits;
            return true;
        }

        if (c == 'e' || c == 'E')
        {
            state = State::exponentStart;
            return true;
        }

        return endToken (c, outsideString);
    }

    bool endToken (uint8_t c, bool outsideString) noexcept
    {
        state = State::idle;
        exponent = 0;
        return startIfValueFollows (c, outsideString);
    }

    State state = State::idle;
    uint64_t magnitude = 0;
    uint64_t exponent = 0;
};

class CatalogPreflight
{
public:
    // Returns the failure text (without prefix), or null while the text is acceptable.
    const char* accept (uint8_t c) noexcept
    {
        if (c == 0)
            return "catalog contains NUL";

        const bool outsideString = ! insideString;

        if (! numbers.accept (c, outsideString))
            return "catalog has a number literal outside the supported range";

        if (insideString)
            return acceptInString (c);

        switch (c)
        {
            case '"':
                if (rootClosed)
                    return "catalog has content after its root object";

                insideString = true;
                return nullptr;

            case '\'':
                return "catalog uses a non-JSON single-quoted string";

            case '{':
            case '[':
                if (rootClosed || depth == maxOpenBrackets)
                    return "catalog nesting is invalid or exceeds 64 levels";

                if (! rootOpened && c != '{')
                    return "catalog root must be an object";

                closers[(size_t) depth++] = c == '{' ? '}' : ']';
                rootOpened = true;
                return nullptr;

            case '}':
            case ']':
                if (! rootOpened)
                    return "catalog root must be an object";

                if (depth == 0 || closers[(size_t) depth - 1] != c)
                    return "catalog has mismatched brackets";

                if (--depth == 0)
                    rootClosed = true;

                return nullptr;

            default:
                if (rootClosed && ! isJsonWhitespace (c))
                    return "catalog has trailing non-whitespace data";

                return nullptr;
        }
    }

    bool isComplete() const noexcept
    {
        return ! insideString && ! escapePending && rootOpened && rootClosed && depth == 0;
    }

private:
    const char* acceptInString (uint8_t c) noexcept
    {
        // The byte after a backslash is never examined.
        if (escapePending || c == '\\')
        {
            escapePending = ! escapePending;
            return nullptr;
        }

        if (c == '"')
        {
            insideString = false;
            return nullptr;
        }

        if (c < 0x20)
            return "catalog contains an unescaped control character";

        return nullptr;
    }

    std::array<uint8_t, maxOpenBrackets> closers {};
    int depth = 0;
    bool insideString = false;
    bool escapePending = false;
    bool rootOpened = false;
    bool rootClosed = false;
    NumberLiteralGuard numbers;
};
} // namespace

juce::String preflightProjectCatalog (const void* bytes, uint64_t length)
{
    if (bytes == nullptr || length == 0 || length > maxCatalogPreflightBytes)
        return prefixProjectError ("catalog size is invalid");

    const auto* text = static_cast<const uint8_t*> (bytes);
    CatalogPreflight machine;

    for (uint64_t i = 0; i < length; ++i)
        if (const auto* failure = machine.accept (text[i]))
            return prefixProjectError (failure);

    if (! machine.isComplete())
        return prefixProjectError ("catalog JSON is incomplete");

    return {};
}
} // namespace lyr
