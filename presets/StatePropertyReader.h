#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace lyr
{
// An integer property of a restored state tree, `fallback` when the property is
// missing. juce::var's own int conversion casts a double straight to int, which is
// undefined for NaN and for values outside the int range, and a restored blob can
// hold any double: here doubles are truncated toward zero and clamped into the int
// range, NaN reads as 0, 64-bit integers are clamped, and every other type converts
// as juce::var does (bool 0 or 1, text by its leading digits, void 0). Pure.
int readStateIntProperty (const juce::ValueTree& tree, const juce::Identifier& name, int fallback);
} // namespace lyr
