/*
 * Scans a project catalog byte by byte with a small state machine before JSON parsing.
 * CatalogPreflight tracks being inside a string or just after a backslash, a stack of expected
 * closing brackets, and whether the root object has opened and closed, while a
 * JsonNumberLiteralGuard watches bytes inside the root. accept reports the first bad byte, and
 * isComplete checks the state at the end. preflightProjectCatalog feeds every byte in order and
 * prefixes the first failure.
 */
#include "library/ProjectCatalogPreflight.h"

#include "library/JsonNumberLiteralGuard.h"
#include "library/ProjectFormat.h"

#include <array>

namespace lyr
{
namespace
{
// Lengths above this bound are refused before any byte is read.
constexpr uint64_t maxCatalogPreflightBytes = 0x7fffffff;
// Size of the closer stack; an opening bracket at this depth is refused, so at most 64 brackets
// are open at once.
constexpr int maxOpenBrackets = 64;

bool isJsonWhitespace (uint8_t c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

class CatalogPreflight
{
public:
    // Returns the failure text (without prefix), or null while the text is acceptable.
    const char* accept (uint8_t c) noexcept
    {
        if (c == 0)
            return "catalog contains NUL";

        // Bytes inside a string never reach the number guard, so digits in strings are not taken
        // for number literals.
        if (insideString)
            return acceptInString (c);

        // Only the root object reaches the parser's number reading.
        if (rootOpened && ! rootClosed && numbers.accept (c) != JsonNumberLiteralGuard::Verdict::ok)
            return "catalog has a malformed or oversized number literal";

        // Every byte outside strings reaches this switch, including bytes before the root; those
        // fall to default and pass, because rootClosed is still false.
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

                // Only the first bracket meets rootOpened false, so this refuses an array root
                // while still letting nested arrays pass.
                if (! rootOpened && c != '{')
                    return "catalog root must be an object";

                // Pushes the matching closer for later checking; depth is below 64 here, so the
                // index stays in range.
                closers[(size_t) depth++] = c == '{' ? '}' : ']';
                rootOpened = true;
                return nullptr;

            case '}':
            case ']':
                if (! rootOpened)
                    return "catalog root must be an object";

                // Example: in '{[}', the closers '}' and then ']' are pushed, and the '}' meets
                // ']' on top, so the text fails here.
                if (depth == 0 || closers[(size_t) depth - 1] != c)
                    return "catalog has mismatched brackets";

                // Reaching depth zero marks the root closed; any later bracket, quote or
                // non-whitespace byte is then refused.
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
        // Text that ends inside a string, after a lone backslash, before the first bracket or with
        // brackets still open fails here.
        return ! insideString && ! escapePending && rootOpened && rootClosed && depth == 0;
    }

private:
    const char* acceptInString (uint8_t c) noexcept
    {
        // The byte after a backslash is never examined.
        if (escapePending || c == '\\')
        {
            // A backslash sets the flag and the next byte, whatever it is, clears it, so an
            // escaped quote does not end the string and two backslashes cancel each other.
            escapePending = ! escapePending;
            return nullptr;
        }

        if (c == '"')
        {
            insideString = false;
            return nullptr;
        }

        // Bytes 0x01 to 0x1F are refused; NUL was already caught in accept, and bytes of 0x80 and
        // above pass unchecked.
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
    JsonNumberLiteralGuard numbers;
};
} // namespace

juce::String preflightProjectCatalog (const void* bytes, uint64_t length)
{
    if (bytes == nullptr || length == 0 || length > maxCatalogPreflightBytes)
        return prefixProjectError ("catalog size is invalid");

    const auto* text = static_cast<const uint8_t*> (bytes);
    CatalogPreflight machine;

    // Stops at the first failing byte; the bytes after it are never examined.
    for (uint64_t i = 0; i < length; ++i)
        if (const auto* failure = machine.accept (text[i]))
            return prefixProjectError (failure);

    if (! machine.isComplete())
        return prefixProjectError ("catalog JSON is incomplete");

    return {};
}
} // namespace lyr
