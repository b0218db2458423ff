#pragma once

#include <juce_graphics/juce_graphics.h>

namespace lyr
{
// Type-strict readers of the values of a vector document. A value of the wrong JSON
// type reads as the default, so "visible": 0 does not hide and "opacity": "0.5" is 1.
// Any thread; they read a tree that nobody changes.

// The property when it is an integer, a 64-bit integer or a double; else `fallback`.
float readNumber (const juce::var& object, const juce::Identifier& key, float fallback);

// The property when it is a JSON boolean; else `fallback`.
bool readBool (const juce::var& object, const juce::Identifier& key, bool fallback);

// The property's dynamic object, or null when it is not an object.
juce::DynamicObject* readObject (const juce::var& object, const juce::Identifier& key);

// The property through the value's text conversion: a number 60 reads as "60".
juce::String readText (const juce::var& object, const juce::Identifier& key);

// A colour text: trimmed, one leading "#" dropped, six digits made opaque, then read
// as ARGB hex; an empty text gives `fallback`. "fff" is 0x00000FFF, not white.
juce::Colour colourFromText (const juce::String& text, juce::Colour fallback);
juce::Colour readColour (const juce::var& object, const juce::Identifier& key, juce::Colour fallback);

// The element's "geometry" x, y, width, height (defaults 0, 0, 1, 1); empty when the
// element or its geometry is not an object.
juce::Rectangle<float> readGeometry (const juce::var& element);

// `colour` with its alpha multiplied by `factor`, rounded half to even and limited to
// 0..255.
juce::Colour withAlphaFactor (juce::Colour colour, float factor);
} // namespace lyr
