#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace lyr
{
// Draws one line of `text` in `font` inside `area`, placed by `justification`.
// Fonts made from the embedded faces cannot be restyled (JUCE would swap in a system
// font), so bold is drawn from the glyph outlines, filled and then stroked by 4 % of
// the font's height (about a twentieth of the em), and italic by shearing them; plain text is drawn as JUCE
// draws it. Uses the graphics context's current colour. Message thread.
void drawUiText (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Rectangle<float> area,
                 juce::Justification justification, bool bold = false, bool italic = false);

// Draws laid-out glyphs of `font` in the current colour, with the same synthetic bold
// and italic as drawUiText; plain glyphs are drawn as JUCE draws them.
void drawUiGlyphs (juce::Graphics& g, juce::GlyphArrangement& glyphs, const juce::Font& font, bool bold,
                   bool italic);
} // namespace lyr
