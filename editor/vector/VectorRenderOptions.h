#pragma once

#include "editor/text/TextFitting.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

namespace lyr
{
// Where a tinted solid fill is pulled.
enum class TintMode : std::uint8_t
{
    whiteOrBlack = 0, // towards white for a positive amount, towards black for a negative one
    lamp = 1          // towards the status lamp's green 0xFFA1E66A
};

// How one element of a vector document is drawn. A group hands its children a copy
// without `textOverride`, `textFit` and `controlValue`: those address the named
// element only.
// Message thread, like the drawing it steers.
struct VectorRenderOptions
{
    bool forceVisible = false;                // draw even when "visible" is false
    std::optional<juce::String> textOverride; // replaces a "text" element's "content"
    std::optional<TextFit> textFit;           // how each line of a "text" element fits a width
    std::optional<float> controlValue;        // replaces a slider's or knob's "defaultValue"
    float tintAmount = 0.0f;                  // 0 draws solid fills as stored
    TintMode tintMode = TintMode::whiteOrBlack;
    bool skipKeyboardParts = false; // leave out the document's keyboard layers

    VectorRenderOptions forChildren() const
    {
        VectorRenderOptions copy = *this;
        copy.textOverride.reset();
        copy.textFit.reset();
        copy.controlValue.reset();
        return copy;
    }
};

// The key under a point and how hard it is struck: note -1 and velocity 0 for none.
struct KeyHit
{
    int note = -1;
    int velocity = 0;
};
} // namespace lyr
