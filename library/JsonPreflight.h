#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

namespace lyr
{
// The failure texts of one strict-JSON dialect's reader. Each format that runs the
// preflight supplies its own table so that its users see its own words.
struct StrictJsonMessages
{
    const char* cancelled;
    const char* embeddedNul;
    const char* dataAfterRoot;
    const char* rootNotObject;
    const char* singleQuotedString;
    const char* nestingTooDeep;
    const char* mismatchedDelimiters;
    const char* truncatedOrUnbalanced;
    const char* integerOutOfRange;
    const char* malformedNumber;
};

// The words of a WMC/EWMC container catalog.
extern const StrictJsonMessages wmcCatalogJsonMessages;

// The most brackets that may be open at once, the root object included.
constexpr int strictJsonMaxDepth = 64;

// Bytes between two polls of the cancel flag.
constexpr uint64_t strictJsonCancelInterval = 4096;

// One pass over a JSON text that refuses, before any parser sees it, everything that
// is not a single object of bounded nesting written with double-quoted strings: a
// NUL byte, a non-object root, single-quoted strings, unbalanced or mismatched
// brackets, more than 64 open brackets, data after the root, integer literals outside
// the signed 64-bit range, and the number literals JUCE's parser cannot read safely:
// a minus without digits, integer digits that overflow its accumulator, an exponent
// of more than nine digits (JsonNumberLiteralGuard.h says why). Other tokens are left
// to the parser.
//
// Reads each byte once and allocates nothing but the failure text. Runs on the
// reading thread; `cancelFlag` (may be null) is set to non-zero by any other thread
// and polled every 4096 bytes.
[[nodiscard]] juce::Result preflightStrictJson (const void* bytes, uint64_t length,
                                                const std::atomic<uint8_t>* cancelFlag,
                                                const StrictJsonMessages& messages);

// The container catalog's preflight, with the container's words.
[[nodiscard]] juce::Result preflightWmcCatalog (const void* bytes, uint64_t length,
                                                const std::atomic<uint8_t>* cancelFlag = nullptr);
} // namespace lyr
