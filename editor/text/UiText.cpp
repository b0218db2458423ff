/*
 * Draws one line of text, or glyphs already laid out, with bold and italic faked from glyph
 * outlines. drawUiText hands plain text to Graphics::drawText. Otherwise it lays the line out at
 * the origin, justifies it into the area and passes it to drawUiGlyphs, which fills the outline
 * path, sheared for italic and stroked for bold.
 */
#include "editor/text/UiText.h"

namespace lyr
{
void drawUiText (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Rectangle<float> area,
                 juce::Justification justification, bool bold, bool italic)
{
    if (text.isEmpty())
        return;

    if (! bold && ! italic)
    {
        g.setFont (font);
        g.drawText (text, area, justification, false);
        return;
    }

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                          justification);
    drawUiGlyphs (g, glyphs, font, bold, italic);
}

void drawUiGlyphs (juce::Graphics& g, juce::GlyphArrangement& glyphs, const juce::Font& font, bool bold,
                   bool italic)
{
    if (! bold && ! italic)
    {
        glyphs.draw (g);
        return;
    }

    juce::Path outline;
    glyphs.createPath (outline);

    if (italic && glyphs.getNumGlyphs() > 0)
    {
        // Lean about 11 degrees about the baseline, as an oblique face does.
        const float baseline = glyphs.getGlyph (0).getBaselineY();
        // Moving the baseline to y = 0 before shearing keeps it in place, while each unit above it
        // shifts 0.2 to the right.
        outline.applyTransform (juce::AffineTransform::translation (0.0f, -baseline)
                                    .sheared (-0.2f, 0.0f)
                                    .translated (0.0f, baseline));
    }

    g.fillPath (outline);

    if (bold)
        g.strokePath (outline, juce::PathStrokeType (font.getHeight() * 0.04f, juce::PathStrokeType::mitered));
}
} // namespace lyr
