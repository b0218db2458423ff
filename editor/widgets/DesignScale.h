#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace lyr
{
// Marks `root` as a design space `designWidth` units wide: whatever is drawn inside it
// scales with its width, texts and their limits included, so that the window at any
// size shows the picture of the design size scaled.
void markDesignSpace (juce::Component& root, float designWidth);

// Pixels per design unit where `component` is drawn: the width of the nearest marked
// component it lies in (itself included) over that one's design width; 1 when it lies
// in none (a widget on its own is drawn at the design size). Message thread.
float designScaleOf (const juce::Component& component);
} // namespace lyr
