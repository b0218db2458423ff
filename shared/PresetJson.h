#pragma once

#include "shared/Preset.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace lyr
{
// Readers and writers of the preset object, the "sampleMapping" object, the region
// object and the "audio" object as juce::var trees. None of them keeps state or
// takes a lock: they run on whichever thread calls them (the message thread in the
// plug-in). Every fallible function returns an empty text on success, else the
// message of its first failure, and leaves its output untouched on failure.

// Typed property reads. An absent or null property gives the default; otherwise
// the value's numeric (or truth) conversion. No type error is reported: an integer
// that is fractional, non-finite or outside 32 bits lands on the nearest int32
// limit so that the validators reject it.
int32_t readJsonInt (const juce::DynamicObject& object, const juce::Identifier& key, int32_t defaultValue);
float readJsonFloat (const juce::DynamicObject& object, const juce::Identifier& key, float defaultValue);
bool readJsonBool (const juce::DynamicObject& object, const juce::Identifier& key, bool defaultValue);

// Reads one preset object and validates it.
[[nodiscard]] juce::String readPresetJson (const juce::var& json, Preset& preset);

// Reads one sample-mapping object without validating it.
[[nodiscard]] juce::String readSampleMappingJson (const juce::var& json, SampleMapping& mapping);

// A new "audio" object: the sixty-six tone keys in parameter order, with the
// interpolation mode written in its canonical form.
juce::var toneParametersToVar (const ToneParameters& tone);
} // namespace lyr
