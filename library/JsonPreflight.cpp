/*
 * Checks a JSON text byte by byte against a strict shape before any parser reads it.
 * preflightStrictJson walks the text in 4096-byte blocks and polls the cancel flag before each
 * one. It drives one PreflightMachine, which tracks the stack of expected closers, the string and
 * escape state and whether the root has opened or closed. The machine hands each byte outside
 * strings to a JsonNumberLiteralGuard. The first failure text ends the pass, and a root still open
 * at the end fails as truncated.
 */
#include "library/JsonPreflight.h"

#include "library/JsonNumberLiteralGuard.h"

#include <array>

namespace lyr
{
// These texts are matched to fields by position, so their order must follow the field order of
// StrictJsonMessages.
const StrictJsonMessages wmcCatalogJsonMessages {
    "Cancelled while preflighting WMC/EWMC catalog",
    "WMC/EWMC catalog contains an embedded NUL byte",
    "WMC/EWMC catalog has data after the root object",
    "WMC/EWMC catalog root must be a strict JSON object",
    "WMC/EWMC catalog must use double-quoted JSON strings",
    "WMC/EWMC catalog exceeds the JSON nesting-depth limit",
    "WMC/EWMC catalog has mismatched JSON delimiters",
    "WMC/EWMC catalog is truncated or has unbalanced JSON",
    "WMC/EWMC catalog has an integer literal outside the signed 64-bit range",
    "WMC/EWMC catalog has a malformed or oversized number literal"
};

namespace
{
enum class ByteClass : uint8_t
{
    other,
    // Vertical tab and form feed are not whitespace here: before the root they fail as a
    // non-object root, and after it as trailing data.
    whitespace, // space, tab, line feed, carriage return
    doubleQuote,
    singleQuote,
    backslash,
    openBrace,
    openBracket,
    closeBrace,
    closeBracket,
    nul
};

constexpr std::array<ByteClass, 256> makeByteClasses() noexcept
{
    std::array<ByteClass, 256> classes {};

    for (auto& c : classes)
        c = ByteClass::other;

    classes[' '] = classes['\t'] = classes['\n'] = classes['\r'] = ByteClass::whitespace;
    classes['"'] = ByteClass::doubleQuote;
    classes['\''] = ByteClass::singleQuote;
    classes['\\'] = ByteClass::backslash;
    classes['{'] = ByteClass::openBrace;
    classes['['] = ByteClass::openBracket;
    classes['}'] = ByteClass::closeBrace;
    classes[']'] = ByteClass::closeBracket;
    classes[0] = ByteClass::nul;
    return classes;
}

constexpr std::array<ByteClass, 256> byteClasses = makeByteClasses();

// These bytes stop the fast scan inside a string: the quote that may close it, the backslash that
// escapes, and NUL, which step must refuse.
constexpr std::array<bool, 256> makeStringRunEnds() noexcept
{
    std::array<bool, 256> ends {};
    ends['"'] = ends['\\'] = ends[0] = true;
    return ends;
}

constexpr std::array<bool, 256> endsStringRun = makeStringRunEnds();

class PreflightMachine
{
public:
    explicit PreflightMachine (const StrictJsonMessages& m) noexcept : messages (m) {}

    // Returns the failure text, or null while the text is still acceptable.
    const char* step (uint8_t byte) noexcept
    {
        const auto byteClass = byteClasses[byte];

        // This runs before the string state is looked at, so a NUL is refused inside strings too.
        if (byteClass == ByteClass::nul)
            return messages.embeddedNul;

        if (insideString)
        {
            if (escapePending)
                escapePending = false;
            else if (byteClass == ByteClass::backslash)
                escapePending = true;
            else if (byteClass == ByteClass::doubleQuote)
                insideString = false;

            return nullptr;
        }

        if (rootClosed)
            return byteClass == ByteClass::whitespace ? nullptr : messages.dataAfterRoot;

        if (! rootOpened)
        {
            if (byteClass == ByteClass::whitespace)
                return nullptr;

            if (byteClass != ByteClass::openBrace)
                return messages.rootNotObject;

            rootOpened = true;
            closers[0] = '}';
            depth = 1;
            return nullptr;
        }

        // The guard sees every byte outside strings once the root is open, including the quote
        // that opens a string. So a minus followed by a quote fails as malformed before the quote
        // can start a string.
        switch (numbers.accept (byte))
        {
            case JsonNumberLiteralGuard::Verdict::ok: break;
            case JsonNumberLiteralGuard::Verdict::integerOutOfRange: return messages.integerOutOfRange;
            case JsonNumberLiteralGuard::Verdict::malformed: return messages.malformedNumber;
        }

        switch (byteClass)
        {
            case ByteClass::singleQuote:
                return messages.singleQuotedString;

            case ByteClass::doubleQuote:
                insideString = true;
                return nullptr;

            case ByteClass::openBrace:
            case ByteClass::openBracket:
                // depth counts the root, so with a limit of 64 the 64th nested bracket inside the
                // root is refused.
                if (depth >= strictJsonMaxDepth)
                    return messages.nestingTooDeep;

                closers[(size_t) depth++] = byteClass == ByteClass::openBrace ? '}' : ']';
                return nullptr;

            case ByteClass::closeBrace:
            case ByteClass::closeBracket:
                // depth is at least 1 here, because reaching 0 sets rootClosed, which returns
                // earlier. In {[} the brace meets closers[1] = ']' and fails.
                if (byte != (uint8_t) closers[(size_t) depth - 1])
                    return messages.mismatchedDelimiters;

                if (--depth == 0)
                    rootClosed = true;

                return nullptr;

            case ByteClass::other:
            case ByteClass::whitespace:
            case ByteClass::backslash:
            case ByteClass::nul:
                return nullptr;
        }

        return nullptr;
    }

    // Inside a string only three bytes matter, so a run of ordinary string bytes is
    // passed over in a tight loop. Returns the position of the next byte to step.
    uint64_t skipStringBytes (const uint8_t* data, uint64_t position, uint64_t end) const noexcept
    {
        // Right after a backslash, the escaped byte must go through step to clear escapePending,
        // so nothing is skipped.
        if (! insideString || escapePending)
            return position;

        while (position < end && ! endsStringRun[data[position]])
            ++position;

        return position;
    }

    bool isComplete() const noexcept
    {
        return rootOpened && rootClosed && ! insideString && ! escapePending && depth == 0;
    }

private:
    const StrictJsonMessages& messages;
    std::array<char, strictJsonMaxDepth> closers {};
    int depth = 0;
    bool rootOpened = false;
    bool rootClosed = false;
    bool insideString = false;
    bool escapePending = false;
    JsonNumberLiteralGuard numbers;
};
} // namespace

juce::Result preflightStrictJson (const void* bytes, uint64_t length,
                                  const std::atomic<uint8_t>* cancelFlag,
                                  const StrictJsonMessages& messages)
{
    // A null pointer reads as an empty text, which then fails as truncated because no root ever
    // opened.
    if (bytes == nullptr)
        length = 0;

    const auto* data = static_cast<const uint8_t*> (bytes);
    PreflightMachine machine (messages);

    // An empty text never polls, and a text of up to 4096 bytes polls once.
    for (uint64_t blockStart = 0; blockStart < length; blockStart += strictJsonCancelInterval)
    {
        if (cancelFlag != nullptr && cancelFlag->load (std::memory_order_relaxed) != 0)
            return juce::Result::fail (messages.cancelled);

        const uint64_t blockEnd = std::min (length, blockStart + strictJsonCancelInterval);

        // Each skip stops at blockEnd, so a string run that crosses blocks resumes in the next
        // block after the poll.
        for (uint64_t j = machine.skipStringBytes (data, blockStart, blockEnd); j < blockEnd;
             j = machine.skipStringBytes (data, j + 1, blockEnd))
        {
            if (const char* failure = machine.step (data[j]))
                return juce::Result::fail (failure);
        }
    }

    // For example, {"a":1 ends with depth 1 and fails here, while {} followed by blanks passes.
    if (! machine.isComplete())
        return juce::Result::fail (messages.truncatedOrUnbalanced);

    return juce::Result::ok();
}

juce::Result preflightWmcCatalog (const void* bytes, uint64_t length, const std::atomic<uint8_t>* cancelFlag)
{
    return preflightStrictJson (bytes, length, cancelFlag, wmcCatalogJsonMessages);
}
} // namespace lyr
