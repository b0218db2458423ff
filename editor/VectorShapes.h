#pragma once

#include "editor/VectorRenderOptions.h"

#include <juce_graphics/juce_graphics.h>

namespace lyr
{
class LyrLookAndFeel;

// What every drawn element but a group reads before it draws: its box, its own
// opacity and the opacity of its ancestors.
struct ElementFrame
{
    const juce::var& element;
    juce::Rectangle<float> geometry;
    float elementOpacity = 1.0f;
    float inheritedOpacity = 1.0f;
};

// The drawn controls and text of a vector document. Message thread only.
void drawSliderElement (juce::Graphics& g, const ElementFrame& frame, const VectorRenderOptions& options);
void drawKnobElement (juce::Graphics& g, const ElementFrame& frame, const VectorRenderOptions& options);
void drawTextElement (juce::Graphics& g, const ElementFrame& frame, const LyrLookAndFeel& lookAndFeel,
                      const VectorRenderOptions& options);
} // namespace lyr
