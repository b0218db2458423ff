#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace lyr
{
// One pass over a project catalog's bytes before any JSON parser sees them: one
// object of at most 64 nested brackets, double-quoted strings without raw control
// characters, no NUL, nothing but white space after the root. Bytes before the
// first bracket are passed over (the parser refuses them afterwards); the first
// bracket must open an object. Number literals that JUCE's JSON parser cannot read
// safely (digits that overflow its arithmetic, a minus without digits) are refused
// here as well.
//
// Returns an empty text, or the failure message with the "LYR project: " prefix.
// Allocates nothing but that text; keeps no state; any thread.
[[nodiscard]] juce::String preflightProjectCatalog (const void* bytes, uint64_t length);
} // namespace lyr
