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
// value and the exponent digits in an int, without overflow checks. After a minus it
// takes whatever character follows as the first digit: a quote there makes it read
// on past what this pass takes for the start of a string, and the brackets inside
// would nest without limit. Valid JSON has neither, so this follows the number
// tokens and refuses a minus not followed by a digit (blanks between are tolerated,
// as by the parser) and a literal whose digits could overflow.
//
// Any digit outside a string is taken to begin a number; that can only refuse text
// the parser would reject anyway.
class NumberLiteralGuard
{
public:
    // Called for each byte inside the root object and outside strings (the quote that
    // opens one included). Returns false when the literal being read cannot be parsed
    // safely.
    bool accept (uint8_t c) noexcept
    {
        switch (state)
        {
            case State::idle:
                return begin (c);

            case State::afterMinus:
                if (isParserBlank (c))
                    return true;

                if (! isDigit (c))
                    return false;

                state = State::integerDigits;
                magnitude = static_cast<uint64_t> (c - '0');
                return true;

            case State::integerDigits:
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

                return acceptExponentMarkOrEnd (c);

            case State::fractionDigits:
                return isDigit (c) || acceptExponentMarkOrEnd (c);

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
                    return begin (c);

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
        afterMinus,
        integerDigits,
        fractionDigits,
        exponentStart,
        exponentSign,
        exponentDigits
    };

    static constexpr uint64_t largestMagnitude = 0x7fffffffffffffffull;
    // Far beyond any double's exponent, and far below the int the parser sums it in.
    static constexpr uint64_t maxExponent = 999999999;

    // The parser also skips vertical tab and form feed between a minus and its digits.
    static bool isParserBlank (uint8_t c) noexcept
    {
        return isJsonWhitespace (c) || c == '\v' || c == '\f';
    }

    // A byte that ends the previous token may begin the next.
    bool begin (uint8_t c) noexcept
    {
        state = State::idle;
        magnitude = 0;
        exponent = 0;

        if (c == '-')
            state = State::afterMinus;
        else if (isDigit (c))
        {
            state = State::integerDigits;
            magnitude = static_cast<uint64_t> (c - '0');
        }

        return true;
    }

    bool acceptExponentMarkOrEnd (uint8_t c) noexcept
    {
        if (c == 'e' || c == 'E')
        {
            state = State::exponentStart;
            return true;
        }

        return begin (c);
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

        if (insideString)
            return acceptInString (c);

        // Only the root object reaches the parser's number reading.
        if (rootOpened && ! rootClosed && ! numbers.accept (c))
            return "catalog has a malformed or oversized number literal";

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
