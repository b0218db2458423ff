/*
 * Breaks a text into lines no wider than a given width and builds a juce::TextLayout from them.
 * breakTextIntoLines sums each character's width and remembers the last place isBreakBefore lets a
 * line start. Once the sum passes the width, it ends the line there, or before the overflowing
 * character when no break was found. layoutWrappedText lays out each resulting character range
 * from its glyph positions, aligns it and splits it into runs at the recoloured ranges' edges.
 */
#include "editor/text/TextLineBreaker.h"

#include <algorithm>

namespace lyr
{
namespace
{
bool isSpace (juce::juce_wchar c) noexcept
{
    return c == ' ' || c == '\t' || c == 0x3000; // the ideographic space breaks like a space
}

bool isIn (juce::juce_wchar c, const wchar_t* set) noexcept
{
    for (; *set != 0; ++set)
        if ((juce::juce_wchar) *set == c)
            return true;

    return false;
}

// May a line start at `index` (between characters index - 1 and index)?
bool isBreakBefore (const juce::Array<juce::juce_wchar>& chars, int index) noexcept
{
    // The caller passes only an index above the line's start, so index - 1 is at least 0.
    const auto previous = chars.getUnchecked (index - 1);
    const auto next = chars.getUnchecked (index);

    if (isSpace (next))
        return false;

    if (isSpace (previous))
        return true;

    // Between two non-spaces a break needs a CJK character on either side, so two Latin letters
    // never part; it is also barred before a closing mark and after an opening one.
    return (isCjkCharacter (previous) || isCjkCharacter (next)) && ! mayNotStartLine (next)
        && ! mayNotEndLine (previous);
}

BrokenLine lineOf (const juce::Array<juce::juce_wchar>& chars, const std::vector<float>& advances, int start, int end)
{
    // Trailing spaces are dropped from both the range and the width, so the space a line broke at
    // belongs to neither line.
    while (end > start && isSpace (chars.getUnchecked (end - 1)))
        --end;

    float width = 0.0f;

    for (int i = start; i < end; ++i)
        width += advances[(size_t) i];

    return { { start, end }, width };
}

juce::Colour colourAt (int character, juce::Colour colour, const std::vector<ColouredRange>& recoloured) noexcept
{
    // A later matching range overwrites an earlier one, so the last range holding the character
    // wins; with no match the colour stays as passed.
    for (const auto& range : recoloured)
        if (range.characters.contains (character))
            colour = range.colour;

    return colour;
}

// Where the runs of a line split: its ends and every recoloured range's ends inside it.
std::vector<int> runBoundaries (juce::Range<int> line, const std::vector<ColouredRange>& recoloured)
{
    std::vector<int> boundaries { line.getStart(), line.getEnd() };

    if (line.isEmpty())
        return boundaries; // an empty line still gets its one, empty, run

    // Example: line [10, 20) with ranges [12, 15) and [18, 30) gives cuts 10, 12, 15, 18, 20 after
    // sorting; 30 lies outside the line and is dropped.
    for (const auto& range : recoloured)
        for (int edge : { range.characters.getStart(), range.characters.getEnd() })
            if (edge > line.getStart() && edge < line.getEnd())
                boundaries.push_back (edge);

    std::sort (boundaries.begin(), boundaries.end());
    boundaries.erase (std::unique (boundaries.begin(), boundaries.end()), boundaries.end());
    return boundaries;
}
} // namespace

bool isCjkCharacter (juce::juce_wchar c) noexcept
{
    return (c >= 0x2E80 && c <= 0x9FFF)    // radicals, CJK punctuation, kana, ideographs
        || (c >= 0xF900 && c <= 0xFAFF)    // compatibility ideographs
        || (c >= 0xFE30 && c <= 0xFE4F)    // compatibility forms
        || (c >= 0xFF00 && c <= 0xFFEF)    // full-width and half-width forms
        || (c >= 0x20000 && c <= 0x3FFFF); // supplementary ideographs
}

bool mayNotStartLine (juce::juce_wchar c) noexcept
{
    return isIn (c, L"、。，．：；！？）」』】〕〉》〗〙〛’”・ー々〻ゝゞヽヾぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶ"
                    L"，．：；！？）］｝｣･ｰ,.:;!?)]}%")
        || c == 0x2026 || c == 0x2025; // ellipses
}

bool mayNotEndLine (juce::juce_wchar c) noexcept
{
    return isIn (c, L"（「『【〔〈《〖〘〚‘“（［｛｢([{");
}

std::vector<BrokenLine> breakTextIntoLines (const juce::String& text, const juce::Font& font, float maxWidth)
{
    juce::Array<juce::juce_wchar> chars;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        chars.add (p.getAndAdvance());

    // Each character is measured alone and a line feed counts as zero, so a line's width is the
    // sum of its characters' own widths.
    std::vector<float> advances ((size_t) chars.size(), 0.0f);

    for (int i = 0; i < chars.size(); ++i)
        if (chars.getUnchecked (i) != '\n')
            advances[(size_t) i] = font.getStringWidthFloat (juce::String::charToString (chars.getUnchecked (i)));

    std::vector<BrokenLine> lines;
    int start = 0, lastBreak = -1;
    float width = 0.0f;

    for (int i = 0; i < chars.size(); ++i)
    {
        const auto c = chars.getUnchecked (i);

        if (c == '\n')
        {
            lines.push_back (lineOf (chars, advances, start, i));
            start = i + 1;
            lastBreak = -1;
            width = 0.0f;
            continue;
        }

        if (i > start && isBreakBefore (chars, i))
            lastBreak = i;

        width += advances[(size_t) i];

        // Spaces may hang past the edge; anything else that does not fit moves on.
        if (width <= maxWidth || isSpace (c) || i == start)
            continue;

        // Example, with advances of 10 and maxWidth 35: in "ab cd" the 'c' at 3 follows a space,
        // so lastBreak is 3. Adding it brings the width to 40, so line [0, 3) is trimmed to [0, 2)
        // and the next line starts at 3. With no break the overflowing character starts the next
        // line, and the i == start test keeps a too-wide character on a line of its own.
        const int next = lastBreak > start ? lastBreak : i;
        lines.push_back (lineOf (chars, advances, start, next));
        start = next;
        lastBreak = -1;
        width = 0.0f;

        // The width restarts as the sum from the new start through i, because those characters
        // have already been passed.
        for (int k = start; k <= i; ++k)
            width += advances[(size_t) k];
    }

    // An empty text still gives one empty line, and a text ending in a line feed gets an empty
    // last line.
    if (start < chars.size() || lines.empty() || (! chars.isEmpty() && chars.getLast() == '\n'))
        lines.push_back (lineOf (chars, advances, start, chars.size()));

    return lines;
}

juce::TextLayout layoutWrappedText (const juce::String& text, const juce::Font& font, juce::Colour colour,
                                    float maxWidth, juce::Justification horizontal,
                                    const std::vector<ColouredRange>& recoloured)
{
    juce::TextLayout layout;
    const auto lines = breakTextIntoLines (text, font, maxWidth);
    layout.ensureStorageAllocated ((int) lines.size());
    const float ascent = font.getAscent(), descent = font.getDescent();
    float baseline = ascent;

    for (const auto& broken : lines)
    {
        const auto lineText = text.substring (broken.characters.getStart(), broken.characters.getEnd());
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        font.getGlyphPositions (lineText, glyphs, offsets);
        // The offsets hold one entry more than the glyphs, so the width runs from the first
        // glyph's left edge to the last glyph's right edge.
        const float lineWidth = glyphs.isEmpty() ? 0.0f : offsets[glyphs.size()] - offsets[0];

        float x = 0.0f;

        if (horizontal.testFlags (juce::Justification::horizontallyCentred))
            x = (maxWidth - lineWidth) * 0.5f;
        else if (horizontal.testFlags (juce::Justification::right))
            x = maxWidth - lineWidth;

        // Glyph i is character i of the line, as the typeface gives one glyph per
        // character; should that ever not hold, the line stays one run.
        const auto boundaries = glyphs.size() == broken.characters.getLength()
            ? runBoundaries (broken.characters, recoloured)
            : std::vector<int> { broken.characters.getStart(), broken.characters.getEnd() };

        auto line = std::make_unique<juce::TextLayout::Line> (broken.characters, juce::Point<float> (x, baseline), ascent,
                                                              descent, 0.0f, (int) boundaries.size() - 1);

        for (size_t b = 0; b + 1 < boundaries.size(); ++b)
        {
            const juce::Range<int> characters (boundaries[b], boundaries[b + 1]);
            const bool wholeLine = characters == broken.characters;
            // Glyph indices count from the line's start. A whole-line run takes every glyph, so a
            // line whose glyph count differs from its character count still draws all of them.
            const int first = wholeLine ? 0 : characters.getStart() - broken.characters.getStart();
            const int last = wholeLine ? glyphs.size() : characters.getEnd() - broken.characters.getStart();

            auto run = std::make_unique<juce::TextLayout::Run> (characters, last - first);
            run->font = font;
            run->colour = colourAt (characters.getStart(), colour, recoloured);

            for (int g = first; g < last; ++g)
                run->glyphs.add (juce::TextLayout::Glyph (glyphs.getUnchecked (g), { offsets.getUnchecked (g), 0.0f },
                                                          offsets.getUnchecked (g + 1) - offsets.getUnchecked (g)));

            line->runs.add (run.release());
        }

        layout.addLine (std::move (line));
        // The first baseline lies one ascent down, and each later one a full line height below the
        // one before.
        baseline += ascent + descent;
    }

    layout.recalculateSize();
    return layout;
}
} // namespace lyr
