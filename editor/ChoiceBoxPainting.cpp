/*
 * Paints a closed choice box: a dark rounded box inset 2 px, its text centred between side
 * margins, and a chevron near the right edge.
 */
#include "editor/ChoiceBoxPainting.h"

namespace lyr
{
void paintChoiceBox (juce::Graphics& g, const LyrLookAndFeel& lookAndFeel, int width, int height,
                     const juce::String& text, float minimumHorizontalScale)
{
    // Box height after the 2 px inset top and bottom, never negative.
    const int d = juce::jmax (height - 4, 0);
    const juce::Rectangle<float> box (2.0f, 2.0f, (float) juce::jmax (width - 4, 0), (float) d);
    g.setColour (juce::Colour (0xff15191e));
    g.fillRoundedRectangle (box, 2.5f);
    g.setColour (juce::Colour (0xff3b4149));
    g.drawRoundedRectangle (box, 2.5f, 1.0f);

    // Font height grows with the box: a 20 px tall control gives d 16 and 7.4, raised to the 11
    // minimum; 14 is reached at d 32.5.
    const float fontHeight = juce::jlimit (11.0f, 14.0f, 0.4f * (float) d + 1.0f);
    g.setColour (juce::Colour (0xfff3f1ec));
    g.setFont (lookAndFeel.getUiFont ((int) UiFontRole::arimo, fontHeight, false, false));
    // The 19 px margins keep the text clear of the chevron, which spans 15.5 to 8.5 px from the
    // right edge.
    g.drawFittedText (text, { 19, 2, juce::jmax (width - 38, 0), d }, juce::Justification::centred, 1,
                      minimumHorizontalScale);

    const float w = (float) width, middle = (float) height / 2.0f;
    juce::Path chevron;
    chevron.startNewSubPath (w - 15.5f, middle - 2.0f);
    chevron.lineTo (w - 12.0f, middle + 2.0f);
    chevron.lineTo (w - 8.5f, middle - 2.0f);
    g.setColour (juce::Colour (0xffaeb5bd));
    g.strokePath (chevron, juce::PathStrokeType (1.1f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
} // namespace lyr
