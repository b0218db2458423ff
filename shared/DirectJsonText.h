#pragma once

#include "shared/Preset.h"

#include <juce_core/juce_core.h>

namespace lyr
{
// The texts juce::JSON::toString (value.toVar(), false, 15) gives, byte for byte,
// written without building the juce::var tree: a state blob carries a mapping of
// thousands of regions, and the tree costs several times the text. Doubles go through
// juce::var's own formatting (remembered per value within one text), strings through
// JUCE's escaping whenever they hold anything but plain printable ASCII, so the
// number and escape rules stay JUCE's own.
// Pure; any thread.
juce::String sampleMappingJsonText (const SampleMapping& mapping);
juce::String presetJsonText (const Preset& preset);
juce::String toneParametersJsonText (const ToneParameters& tone);

// What parsing presetJsonText (preset), setting its "audio" to the tone's object and
// writing it again with JSON::toString (…, false, 15) gives, without the parse: the
// preset's text with the tone in place of its own. Empty when that text might not read
// back unchanged (a string with a character beyond the BMP, a double whose digits read back
// as another value), so the caller parses instead.
juce::String presetJsonTextWithTone (const Preset& preset, const ToneParameters& tone);
} // namespace lyr
