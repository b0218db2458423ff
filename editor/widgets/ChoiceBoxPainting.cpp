/*
 * Draws the closed choice box in one pass (frame, fitted label, chevron), with every length, width
 * and limit multiplied by the clamped scale so the whole picture grows with it.
 */
#include "editor/widgets/ChoiceBoxPainting.h"

#include <cmath>

namespace lyr
{
void paintChoiceBox (juce::Graphics& g, const LyrLookAndFeel& lookAndFeel, int width, int height,
                     const juce::String& text, float minimumHorizontalScale, float scale)
{
    // A zero or negative scale falls back to 1, so no size collapses to nothing or flips sign.
    const float s = scale > 0.0f ? scale : 1.0f;
    const float inset = 2.0f * s;
    // The box height is the height less both insets, floored at 0 so a very small box draws empty
    // instead of inverted.
    const float d = juce::jmax ((float) height - 2.0f * inset, 0.0f);
    const juce::Rectangle<float> box (inset, inset, juce::jmax ((float) width - 2.0f * inset, 0.0f), d);
    g.setColour (juce::Colour (0xff15191e));
    g.fillRoundedRectangle (box, 2.5f * s);
    g.setColour (juce::Colour (0xff3b4149));
    g.drawRoundedRectangle (box, 2.5f * s, s);

    // The font follows the box height within 11 to 14 units: at scale 1 a 30-pixel box gives d =
    // 26 and 0.4 * 26 + 1 = 11.4.
    const float fontHeight = juce::jlimit (11.0f * s, 14.0f * s, 0.4f * d + s);
    const float margin = 19.0f * s;
    g.setColour (juce::Colour (0xfff3f1ec));
    g.setFont (lookAndFeel.getUiFont ((int) UiFontRole::arimo, fontHeight, false, false));
    g.drawFittedText (text,
                      { (int) std::lround (margin), (int) std::lround (inset),
                        juce::jmax ((int) std::lround ((float) width - 2.0f * margin), 0), (int) std::lround (d) },
                      juce::Justification::centred, 1, minimumHorizontalScale);

    // The chevron is a V 7 units wide and 4 tall, centred 12 units from the right edge, inside the
    // 19-unit margin the text keeps clear.
    const float w = (float) width, middle = (float) height / 2.0f;
    juce::Path chevron;
    chevron.startNewSubPath (w - 15.5f * s, middle - 2.0f * s);
    chevron.lineTo (w - 12.0f * s, middle + 2.0f * s);
    chevron.lineTo (w - 8.5f * s, middle - 2.0f * s);
    g.setColour (juce::Colour (0xffaeb5bd));
    g.strokePath (chevron, juce::PathStrokeType (1.1f * s, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
} // namespace lyr
