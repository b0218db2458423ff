// Line breaking of the editor's paragraphs: Chinese and Japanese wrap between
// characters with the punctuation rules, Latin text at spaces.

#include "editor/text/TextLineBreaker.h"
#include "editor/text/LyrLookAndFeel.h"
#include "editor/text/UiTranslations.h"

#include <gtest/gtest.h>

namespace
{
juce::String utf8 (const char* text)
{
    // Decodes the byte strings below as UTF-8.
    return juce::String (juce::CharPointer_UTF8 (text));
}

juce::String textOf (const juce::String& text, const lyr::BrokenLine& line)
{
    // A line holds a character range into the text, not a string of its own; this reads that range
    // back.
    return text.substring (line.characters.getStart(), line.characters.getEnd());
}

class TextLineBreaker : public ::testing::Test
{
protected:
    TextLineBreaker()
    {
        lookAndFeel.currentLanguage = lyr::UiLanguage::SimplifiedChinese;
        // Both fonts come at 20 points from one look and feel, whose language is switched between
        // the two calls.
        cjk = lookAndFeel.getUiFont (0, 20.0f, false, false);
        lookAndFeel.currentLanguage = lyr::UiLanguage::English;
        latin = lookAndFeel.getUiFont (0, 20.0f, false, false);
        // The width of one ideograph is the column unit in which these tests give their widths.
        ideograph = cjk.getStringWidthFloat (utf8 ("\xe4\xb8\x80")); // 一
    }

    // The lines cover the text in order; what lies between two lines is only the
    // spaces or the line feed the text broke at.
    static void expectLinesCoverTheText (const juce::String& text, const std::vector<lyr::BrokenLine>& lines)
    {
        int position = 0;

        for (const auto& line : lines)
        {
            // The text between one line's end and the next line's start must trim to nothing, so
            // any dropped character fails here.
            const auto gap = text.substring (position, line.characters.getStart());
            EXPECT_TRUE (gap.trim().isEmpty()) << "lost '" << gap << "'";
            position = line.characters.getEnd();
        }

        // After the last line only whitespace may remain.
        EXPECT_TRUE (text.substring (position).trim().isEmpty());
    }

    lyr::LyrLookAndFeel lookAndFeel;
    juce::Font cjk, latin;
    float ideograph = 0.0f;
};
} // namespace

TEST_F (TextLineBreaker, chineseAndJapaneseParagraphsWrapBetweenCharactersInsideTheWidth)
{
    for (auto language : { lyr::UiLanguage::SimplifiedChinese, lyr::UiLanguage::Japanese })
    {
        juce::String text;

        // Four translated sentences joined give a paragraph long enough to wrap at every width
        // tried.
        for (const char* english : { "Velocity curve and sensitivity stay linked to Basic.", "Control how each new note starts.",
                                     "Source and output transitions are independent.", "Soft notes scale the complete cutoff envelope." })
            text << lyr::translateUiText (english, language);

        for (float columns : { 5.0f, 9.0f, 14.0f })
        {
            // Half a point over whole columns, so rounding in measured widths cannot push an exact
            // fit over: at 5 columns, five ideographs fit and a sixth does not.
            const float width = ideograph * columns + 0.5f;
            const auto lines = lyr::breakTextIntoLines (text, cjk, width);
            SCOPED_TRACE ((int) columns);

            ASSERT_GT (lines.size(), 1u);
            expectLinesCoverTheText (text, lines);

            for (size_t i = 0; i < lines.size(); ++i)
            {
                const auto lineText = textOf (text, lines[i]);
                EXPECT_LE (lines[i].width, width) << lineText;

                if (i > 0)
                {
                    // A line after the first may not start with a character the breaker's rules
                    // forbid at a start, and a line before the last may not end with one forbidden
                    // at an end.
                    EXPECT_FALSE (lyr::mayNotStartLine (lineText[0])) << lineText;
                }

                if (i + 1 < lines.size())
                {
                    EXPECT_FALSE (lyr::mayNotEndLine (lineText.getLastCharacter())) << lineText;
                }
            }
        }
    }
}

TEST_F (TextLineBreaker, punctuationMovesItsNeighbourAcrossTheBreak)
{
    struct Case
    {
        const char* text;
        float columns;
        std::vector<const char*> lines;
    };

    const Case cases[] = {
        // Six ideographs fit; the full stop may not start a line, so the sixth goes with it.
        { "\xe4\xb8\x80\xe4\xba\x8c\xe4\xb8\x89\xe5\x9b\x9b\xe4\xba\x94\xe5\x85\xad\xe3\x80\x82", 6.2f, { "\xe4\xb8\x80\xe4\xba\x8c\xe4\xb8\x89\xe5\x9b\x9b\xe4\xba\x94", "\xe5\x85\xad\xe3\x80\x82" } },
        // An opening bracket may not end a line: it moves down with what it opens.
        { "\xe4\xb8\x80\xe4\xba\x8c\xe4\xb8\x89\xe5\x9b\x9b\xe4\xba\x94\xe3\x80\x8c\xe5\x85\xad\xe3\x80\x8d", 6.2f, { "\xe4\xb8\x80\xe4\xba\x8c\xe4\xb8\x89\xe5\x9b\x9b\xe4\xba\x94", "\xe3\x80\x8c\xe5\x85\xad\xe3\x80\x8d" } },
        // Small kana and the prolonged-sound mark stay with the character before them.
        { "\xe3\x83\x97\xe3\x83\xaa\xe3\x82\xbb\xe3\x83\x83\xe3\x83\x88", 3.2f, { "\xe3\x83\x97\xe3\x83\xaa", "\xe3\x82\xbb\xe3\x83\x83\xe3\x83\x88" } },
        // A line feed always breaks.
        { "\xe4\xb8\x80\n\xe4\xba\x8c", 10.0f, { "\xe4\xb8\x80", "\xe4\xba\x8c" } },
    };

    for (const auto& c : cases)
    {
        const auto text = utf8 (c.text);
        // Each column count is a whole number plus at least a fifth of a column, so whole
        // characters fit without depending on rounding.
        const auto lines = lyr::breakTextIntoLines (text, cjk, ideograph * c.columns);
        ASSERT_EQ (lines.size(), c.lines.size()) << text;

        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ (textOf (text, lines[i]), utf8 (c.lines[i])) << text;
    }
}

TEST_F (TextLineBreaker, latinTextBreaksAtSpacesAndOnlyAnOverlongWordInside)
{
    const juce::String text ("Source and output transitions are independent of each other.");
    // The width ends two letters into the fourth word, so the breaker must move that whole word to
    // the next line instead of splitting it.
    const float width = latin.getStringWidthFloat ("Source and output tr");
    const auto lines = lyr::breakTextIntoLines (text, latin, width);
    ASSERT_GT (lines.size(), 2u);
    expectLinesCoverTheText (text, lines);

    for (const auto& line : lines)
    {
        EXPECT_LE (line.width, width);
        const int end = line.characters.getEnd();
        // A line must end at the end of the text or just before a space; the space itself lies
        // between the lines.
        EXPECT_TRUE (end == text.length() || text[end] == ' ') << "a word was split: " << textOf (text, line);
    }

    const juce::String word ("Supercalifragilisticexpialidocious");
    // One word wider than the room is the only case split inside a word; at the width of its first
    // nine letters it needs more than two pieces.
    const auto pieces = lyr::breakTextIntoLines (word, latin, latin.getStringWidthFloat ("Supercali"));
    ASSERT_GT (pieces.size(), 2u);
    expectLinesCoverTheText (word, pieces);

    for (const auto& piece : pieces)
        EXPECT_LE (piece.width, latin.getStringWidthFloat ("Supercali"));
}

TEST_F (TextLineBreaker, theLayoutKeepsEachLinesCharactersAndPlacesItInTheBox)
{
    const auto text = lyr::translateUiText ("Velocity curve and sensitivity stay linked to Basic.", lyr::UiLanguage::Japanese);
    const float width = ideograph * 7.2f;
    // The plain breaks are the reference the layout must reproduce.
    const auto lines = lyr::breakTextIntoLines (text, cjk, width);

    for (auto justification : { juce::Justification::left, juce::Justification::horizontallyCentred })
    {
        const auto layout = lyr::layoutWrappedText (text, cjk, juce::Colours::white, width, justification);
        ASSERT_EQ (layout.getNumLines(), (int) lines.size());
        // Lines stack with no extra leading: the height is the line count times ascent plus
        // descent.
        EXPECT_NEAR (layout.getHeight(), (float) lines.size() * (cjk.getAscent() + cjk.getDescent()), 0.01f);
        EXPECT_LE (layout.getWidth(), width);

        for (int i = 0; i < layout.getNumLines(); ++i)
        {
            const auto& line = layout.getLine (i);
            ASSERT_EQ (line.runs.size(), 1);
            EXPECT_EQ (line.stringRange, lines[(size_t) i].characters);
            EXPECT_EQ (line.runs[0]->stringRange, lines[(size_t) i].characters);
            // One glyph per character, so a run's glyphs line up with its string range.
            EXPECT_EQ (line.runs[0]->glyphs.size(), lines[(size_t) i].characters.getLength());

            const float lineWidth = line.getLineBoundsX().getLength();
            // Left-justified lines start at 0; centred ones are shifted by half of the width the
            // line leaves free in the layout.
            const float expectedX = justification == juce::Justification::left ? 0.0f : (layout.getWidth() - lineWidth) * 0.5f;
            EXPECT_NEAR (line.lineOrigin.x, expectedX, 0.5f) << "line " << i;
            EXPECT_LE (lineWidth, width + 0.5f);
        }
    }
}

TEST_F (TextLineBreaker, recolouredRangesGetRunsOfTheirOwnInTheirColourOnEveryLine)
{
    const juce::String text ("Videos: Opal Keys Demos, Tonecraft Sessions and more.");
    // Characters 8 to 23 and 25 to 43, checked just below; a comma and a space separate the two
    // ranges.
    const juce::Range<int> demos (8, 23), sessions (25, 43);
    ASSERT_EQ (text.substring (demos.getStart(), demos.getEnd()), "Opal Keys Demos");
    ASSERT_EQ (text.substring (sessions.getStart(), sessions.getEnd()), "Tonecraft Sessions");
    const auto base = juce::Colours::grey, link = juce::Colours::white;
    const std::vector<lyr::ColouredRange> links { { demos, link }, { sessions, link } };

    // One line: runs split at every range edge, even between two ranges of one colour,
    // and the glyphs stay where the plain layout puts them.
    {
        const auto plain = lyr::layoutWrappedText (text, latin, base, 10000.0f);
        // Left justification is passed explicitly because the ranges argument comes after it.
        const auto layout = lyr::layoutWrappedText (text, latin, base, 10000.0f, juce::Justification::left, links);
        ASSERT_EQ (layout.getNumLines(), 1);
        const auto& runs = layout.getLine (0).runs;
        // Base text, first range, the two characters between, second range, then the rest; both
        // ranges are white, yet they stay separate runs.
        const juce::Range<int> expected[] = { { 0, 8 }, demos, { 23, 25 }, sessions, { 43, text.length() } };
        ASSERT_EQ (runs.size(), 5);

        int glyph = 0;

        for (int r = 0; r < runs.size(); ++r)
        {
            EXPECT_EQ (runs[r]->stringRange, expected[r]);
            EXPECT_EQ (runs[r]->colour, r == 1 || r == 3 ? link : base) << r;
            ASSERT_EQ (runs[r]->glyphs.size(), expected[r].getLength());

            // Colouring must not move glyphs: each anchor equals the glyph at the same index in
            // the plain layout's single run.
            for (const auto& g : runs[r]->glyphs)
                EXPECT_EQ (g.anchor, plain.getLine (0).runs[0]->glyphs.getReference (glyph++).anchor);
        }
    }

    // Broken inside a range: each line has its own part of it.
    {
        // Room for "Videos: Opal Keys" plus one point, so the break falls at the space at index
        // 17, inside the first range.
        const float width = latin.getStringWidthFloat ("Videos: Opal Keys") + 1.0f;
        const auto layout = lyr::layoutWrappedText (text, latin, base, width, juce::Justification::left, links);
        ASSERT_GE (layout.getNumLines(), 2);
        EXPECT_EQ (layout.getLine (0).runs.getLast()->stringRange, juce::Range<int> (8, 17));
        EXPECT_EQ (layout.getLine (0).runs.getLast()->colour, link);
        EXPECT_EQ (layout.getLine (1).runs.getFirst()->stringRange, juce::Range<int> (18, 23));
        EXPECT_EQ (layout.getLine (1).runs.getFirst()->colour, link);
    }
}
