#pragma once

#include "editor/text/LyrLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace lyr
{
// The closed choice box of the control panel, `width` x `height` pixels: a dark
// rounded box, `text` (already translated) centred on one line, squeezed down to
// `minimumHorizontalScale` before it is cut, and a chevron at the right. `scale` is
// the pixels per design unit where the box is drawn (see DesignScale.h): the margins,
// the chevron and the limits of the text's size are design units, so the box at twice
// the scale is the same picture twice as large. Message thread.
void paintChoiceBox (juce::Graphics& g, const LyrLookAndFeel& lookAndFeel, int width, int height,
                     const juce::String& text, float minimumHorizontalScale, float scale = 1.0f);
} // namespace lyr
