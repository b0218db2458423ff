#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace lyr
{
// Reads a JSON text into the very tree juce::JSON::parse makes of it (the same value
// types, property order and doubles, trailing commas and trailing text accepted as it
// accepts them), in a fraction of its time: JUCE's parser looks every property name up
// in the process's string pool, under its lock, once per occurrence, where this reader
// looks each distinct name up once per text, and the vector documents repeat a few
// dozen names thousands of times.
//
// It reads only plain texts: valid UTF-8 without zero bytes, strings between double
// quotes without escapes, a minus sign only right before a digit. For any other text
// it returns nothing, and the caller has JUCE's parser read it. A text it reads that
// JUCE's parser rejects gives void, as does an empty one.
//
// The nesting depth is the caller's to bound beforehand: the reader recurses once per
// level. Any thread.
std::optional<juce::var> readPlainJson (const char* utf8, size_t size);
} // namespace lyr
