#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

namespace lyr
{
// The value readers of a project catalog. Each looks `name` up in a JSON object,
// checks type and bounds, stores the value into `target` and returns true; on a
// failure it leaves `target` alone, writes the message into `error` ("LYR project: "
// followed by the key and what is wrong with it, never a position in an array) and
// returns false. Pure; any thread.

// A JSON integer or number, finite, integral and within [minimum, maximum]. A value
// of another type "must be an integer"; 1.5 is "outside its integer range".
[[nodiscard]] bool readProjectInteger (const juce::DynamicObject& object, const char* name, int64_t minimum, int64_t maximum,
                                       int64_t& target, juce::String& error);

// A JSON integer or number, finite and within [minimum, maximum].
[[nodiscard]] bool readProjectNumber (const juce::DynamicObject& object, const char* name, double minimum, double maximum,
                                      double& target, juce::String& error);

// A JSON string of at most `maxBytes` UTF-8 bytes; unless `allowEmpty`, it must be
// non-empty after trimming white space. The untrimmed text is stored.
[[nodiscard]] bool readProjectString (const juce::DynamicObject& object, const char* name, size_t maxBytes, bool allowEmpty,
                                      juce::String& target, juce::String& error);

// A JSON array; `target` points at its elements, which live as long as `object`.
[[nodiscard]] bool requireProjectArray (const juce::DynamicObject& object, const char* name,
                                        const juce::Array<juce::var>*& target, juce::String& error);

// The text rules the readers apply, for records built in memory.
bool isBoundedText (const juce::String& text, size_t maxBytes, bool allowEmpty);
} // namespace lyr
