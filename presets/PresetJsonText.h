#pragma once

#include "library/JsonPreflight.h"
#include "shared/Preset.h"

#include <cstddef>

namespace lyr
{
// Presets JSON and sample-mapping JSON as text, for callers that receive it from
// outside (host state, files, the clipboard). Reading checks the size, the UTF-8
// encoding and the strict preflight before JUCE's lenient parser sees the text, then
// reads the parsed object with readPresetJson / readSampleMappingJson.
// No state and no lock: runs on the caller's thread (the message thread in the plug-in).

// The preflight's words for presets JSON.
extern const StrictJsonMessages presetJsonMessages;

// Largest text accepted: a preset with the full 4096 regions, each with ids at their
// byte limits and written with indentation, stays well below it.
constexpr size_t maxPresetJsonBytes = size_t { 16 } * 1024u * 1024u;

// Both return an empty text on success, else the first failure; the output is
// replaced only on success.
[[nodiscard]] juce::String readPresetJsonText (const void* utf8, size_t numBytes, Preset& preset);
[[nodiscard]] juce::String readPresetJsonText (const juce::String& text, Preset& preset);
[[nodiscard]] juce::String readSampleMappingJsonText (const void* utf8, size_t numBytes, SampleMapping& mapping);
[[nodiscard]] juce::String readSampleMappingJsonText (const juce::String& text, SampleMapping& mapping);

// Compact JSON text of the object forms. Every number is an int32 or a float32
// widened to double; JUCE writes at least 15 significant digits, more than the nine
// a float32 needs, so reading the text gives back the same values.
juce::String presetToJsonText (const Preset& preset);
juce::String sampleMappingToJsonText (const SampleMapping& mapping);
} // namespace lyr
