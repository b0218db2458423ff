#pragma once

#include <juce_core/juce_core.h>

namespace lyr
{
// Limits on a JSON text taken from a file that may have been tampered with: JUCE's
// parser recurses once per nesting level and allocates an object per container, so
// both are bounded before it runs.
struct JsonTextLimits
{
    size_t maxBytes = 0;
    int maxDepth = 0;
    int maxContainers = 0;
};

// The parsed text, or void when the text exceeds a limit or does not parse. Any
// thread.
juce::var parseBoundedJson (const char* utf8, size_t size, const JsonTextLimits& limits);
} // namespace lyr
