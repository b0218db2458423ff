#pragma once

#include "shared/Preset.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace lyr
{
// JSON texts every instance of a process writes again for the same values: a library
// preset's text (published by each activation), that text with the tone the parameters
// hold (in each saved state) and a sample mapping's text (in each saved state). The
// instances of a session write the same few, and writing one costs millions of
// instructions, so the last few of each kind are kept for the whole process. A text is
// reused only for a value equal to the one it was written for bit for bit (0 and -0
// differ, a NaN matches the same NaN), so it is always the text writing would give.
//
// Threads: any thread; one lock, a leaf, held while the kept texts are searched or
// changed, never while a text is written.
namespace writtenJson
{
// JSON::toString (preset.toVar(), false, 15).
juce::String presetText (const Preset& preset);

// The text `write` makes of a preset text and a tone: the text parsed, its "audio" set
// to the tone's object and written again with JSON::toString (…, false, 15); `write`
// must depend on nothing else. Reused when an earlier call had the same text and the
// same tone parameters; for a text presetText gave, written directly from its preset
// when that gives the same bytes.
juce::String presetTextWithTone (const juce::String& presetJson, const ToneParameters& tone,
                                 const std::function<juce::String()>& write);

// JSON::toString (mapping.toVar(), false, 15).
juce::String mappingText (const SampleMapping& mapping);
} // namespace writtenJson
} // namespace lyr
