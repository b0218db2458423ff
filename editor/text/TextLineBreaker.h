#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace lyr
{
// Line breaking for the editor's paragraphs in English, Chinese and Japanese. JUCE 7's
// TextLayout breaks only at white space, so a Chinese or Japanese paragraph would
// never wrap. Here a line may break at a space, and between two characters when
// either is CJK (ideographs, kana, CJK and full-width punctuation), except before
// closing punctuation, small kana and the prolonged-sound mark, and after opening
// punctuation. A word wider than the whole line breaks between its characters.
// Message thread (fonts are measured).

// One line: the characters [start, end) of the text, without the spaces it broke
// at, and their width in the font.
struct BrokenLine
{
    juce::Range<int> characters;
    float width = 0.0f;
};

bool isCjkCharacter (juce::juce_wchar c) noexcept;
bool mayNotStartLine (juce::juce_wchar c) noexcept;
bool mayNotEndLine (juce::juce_wchar c) noexcept;

// The lines of `text` in `font` no wider than `maxWidth` (a line feed always breaks).
std::vector<BrokenLine> breakTextIntoLines (const juce::String& text, const juce::Font& font, float maxWidth);

// Characters [start, end) of a text drawn in a colour of their own (a link's words).
struct ColouredRange
{
    juce::Range<int> characters;
    juce::Colour colour;
};

// A TextLayout of those lines, built through TextLayout's own Line, Run and Glyph
// records so that its runs keep the text's character ranges (for hit areas of links);
// lines are aligned to one another by `horizontal` (left, centred or right), one line
// height (ascent plus descent) apart. As TextLayout does, the layout is as wide as its
// widest line, so a caller centres or right-aligns the whole layout in its box.
// A line is one run in `colour`, split wherever a range of `recoloured` starts or
// ends, so each such range gets runs of its own, in its colour (the last range that
// holds a character wins), as JUCE's own layout of an attributed text would.
juce::TextLayout layoutWrappedText (const juce::String& text, const juce::Font& font, juce::Colour colour,
                                    float maxWidth, juce::Justification horizontal = juce::Justification::left,
                                    const std::vector<ColouredRange>& recoloured = {});
} // namespace lyr
