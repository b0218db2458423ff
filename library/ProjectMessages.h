#pragma once

#include <juce_core/juce_core.h>

namespace lyr
{
// Messages of project reading, decoding, validation and writing begin with
// "LYR project: " exactly once, however many layers hand them on. These helpers are
// pure functions of their arguments: any thread.

// `message` with the prefix in front, unless it already begins with it; an empty text
// (success) stays empty.
[[nodiscard]] juce::String ensureProjectPrefix (const juce::String& message);

// `message` without a leading prefix, for quoting it inside another message.
juce::String withoutProjectPrefix (const juce::String& message);

// One prefixed message made of `context` followed by `inner`, whose own prefix (if
// any) is dropped: "LYR project: <context><inner>".
juce::String nestProjectMessage (const juce::String& context, const juce::String& inner);
} // namespace lyr
