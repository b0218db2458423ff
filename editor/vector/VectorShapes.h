#pragma once

#include "editor/vector/VectorRenderOptions.h"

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

// Boxes that hold everything a slider or a knob draws, whatever its value: where its
// track, thumb or dial may reach, strokes included.
juce::Rectangle<float> sliderReach (const ElementFrame& frame);
juce::Rectangle<float> knobReach (const ElementFrame& frame);

// The drawn controls and text of a vector document. Message thread only.
void drawSliderElement (juce::Graphics& g, const ElementFrame& frame, const VectorRenderOptions& options);
void drawKnobElement (juce::Graphics& g, const ElementFrame& frame, const VectorRenderOptions& options);
void drawTextElement (juce::Graphics& g, const ElementFrame& frame, const LyrLookAndFeel& lookAndFeel,
                      const VectorRenderOptions& options);
} // namespace lyr
