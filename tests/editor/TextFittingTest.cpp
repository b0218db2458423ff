// Fitting one line into a width: whole when it fits, smaller down to a limit, then cut
// with an ellipsis between characters, in the faces each language is drawn in.

#include "editor/text/TextFitting.h"
#include "editor/text/LyrLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
using lyr::UiLanguage;

// The ellipsis, given by its code point; in every cut result below it is the last character.
const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);

juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// Sets the shared look and feel's language before asking for the font, so the face depends on the
// language set last.
juce::Font fontFor (lyr::LyrLookAndFeel& lookAndFeel, UiLanguage language)
{
    lookAndFeel.currentLanguage = language;
    return lookAndFeel.getUiFontAtEmSize (0, 14.0f);
}

// The code points treated here as combining marks; a cut must never fall just before one of them.
bool isCombining (juce::juce_wchar c)
{
    return (c >= 0x0300 && c <= 0x036f) || c == 0x3099 || c == 0x309a;
}

struct Named
{
    UiLanguage language;
    const char* text;
};

// For each language one name starts in Latin and one ends in it, so cuts land in both scripts.
const Named names[] = {
    { UiLanguage::English, "Dizazir Oraz Idada J" },
    { UiLanguage::English, "Rarod I Short Videos" },
    { UiLanguage::SimplifiedChinese, "Rarod I 磁吸钢琴" },
    { UiLanguage::SimplifiedChinese, "经典机架钢琴 J" },
    { UiLanguage::Japanese, "Rarod I マグネット式ピアノ" },
    { UiLanguage::Japanese, "クラシック・ラックピアノ J" },
};
} // namespace

TEST (TextFitting, aLineThatFitsStaysWholeAtItsSize)
{
    lyr::LyrLookAndFeel lookAndFeel;

    for (const auto& n : names)
    {
        const auto font = fontFor (lookAndFeel, n.language);
        const auto text = utf8 (n.text);
        const float width = font.getStringWidthFloat (text);
        SCOPED_TRACE (text);

        // Exactly the width, half a point more, and far more must all come back untouched at scale
        // 1.
        for (const float room : { width, width + 0.5f, 1000.0f })
        {
            const auto fitted = lyr::fitLineToWidth (text, font, { room, 0.8f });
            EXPECT_EQ (fitted.text, text);
            EXPECT_EQ (fitted.scale, 1.0f);
            EXPECT_FALSE (fitted.cut);
        }
    }
}

TEST (TextFitting, aLineALittleTooLongShrinksToFitExactly)
{
    lyr::LyrLookAndFeel lookAndFeel;

    for (const auto& n : names)
    {
        const auto font = fontFor (lookAndFeel, n.language);
        const auto text = utf8 (n.text);
        const float width = font.getStringWidthFloat (text);
        SCOPED_TRACE (text);

        // Width scales with height, so a room of 0.85 of the width needs a scale of about 0.85;
        // 0.8, the lowest scale allowed, still fits the whole line.
        for (const float share : { 0.95f, 0.85f, 0.8f })
        {
            const auto fitted = lyr::fitLineToWidth (text, font, { width * share, 0.8f });
            EXPECT_EQ (fitted.text, text);
            EXPECT_FALSE (fitted.cut);
            EXPECT_NEAR (fitted.scale, share, 1.0e-4f);
            EXPECT_LE (font.withHeight (font.getHeight() * fitted.scale).getStringWidthFloat (text), width * share * 1.001f);
        }
    }
}

TEST (TextFitting, aLineTooLongAtTheSmallestSizeIsCutBetweenCharactersWithAnEllipsis)
{
    lyr::LyrLookAndFeel lookAndFeel;

    for (const auto& n : names)
    {
        const auto font = fontFor (lookAndFeel, n.language);
        // The font at the lowest scale, the size that any cut text is measured at.
        const auto small = font.withHeight (font.getHeight() * 0.8f);
        const auto text = utf8 (n.text);
        const float width = font.getStringWidthFloat (text);

        // Each share is below the 0.8 limit, so even the smallest size overflows. At 0.75, the
        // whole line at scale 0.8 needs 0.8 of the width, more than the 0.75 there is.
        for (const float share : { 0.75f, 0.6f, 0.45f, 0.3f })
        {
            SCOPED_TRACE (text + " at " + juce::String (share));
            const float room = width * share;
            const auto fitted = lyr::fitLineToWidth (text, font, { room, 0.8f });

            ASSERT_TRUE (fitted.cut);
            EXPECT_EQ (fitted.scale, 0.8f);
            ASSERT_TRUE (fitted.text.endsWith (ellipsis));
            EXPECT_LE (small.getStringWidthFloat (fitted.text), room);

            // What is kept is the start of the name, and one character more would not fit.
            const auto kept = fitted.text.dropLastCharacters (1);
            EXPECT_TRUE (text.startsWith (kept));
            EXPECT_FALSE (kept.endsWithChar (' '));
            EXPECT_FALSE (kept.endsWithChar ((juce::juce_wchar) 0x30fb));
            // Spaces and 0x30fb after the kept part are skipped, because a cut never ends on them;
            // adding the next character after them, plus the ellipsis, must overflow the room.
            int next = kept.length();
            while (next < text.length() && (text[next] == ' ' || text[next] == 0x30fb))
                ++next;
            EXPECT_GT (small.getStringWidthFloat (text.substring (0, next + 1) + ellipsis), room);
        }
    }
}

TEST (TextFitting, neitherACutNorAnEllipsisSeparatesAMarkFromItsCharacter)
{
    lyr::LyrLookAndFeel lookAndFeel;
    const auto font = fontFor (lookAndFeel, UiLanguage::Japanese);

    // Kana written with the combining voicing mark, and Latin with a combining accent.
    const juce::String texts[] = { utf8 ("\xe3\x81\x8b\xe3\x82\x99\xe3\x81\x8b\xe3\x82\x99\xe3\x81\x8b\xe3\x82\x99\xe3\x81\x8b\xe3\x82\x99"),
                                   utf8 ("Cafe\xcc\x81 Cafe\xcc\x81 Cafe\xcc\x81") };

    for (const auto& text : texts)
    {
        const float width = font.getStringWidthFloat (text);

        // Steps the room by half a point up to the full width, so cuts fall at many positions in
        // each text.
        for (float room = 1.0f; room < width; room += 0.5f)
        {
            const auto fitted = lyr::fitLineToWidth (text, font, { room, 0.8f });
            // A result that is not cut has no ellipsis to drop; if it is whole, the length check
            // below skips it.
            const auto kept = fitted.text.dropLastCharacters (fitted.cut ? 1 : 0);
            ASSERT_TRUE (text.startsWith (kept));
            if (kept.length() < text.length())
            {
                EXPECT_FALSE (isCombining (text[kept.length()])) << "cut at " << kept.length() << " with room " << room;
            }
        }
    }
}

TEST (TextFitting, withNoRoomAtAllOnlyTheEllipsisIsLeft)
{
    lyr::LyrLookAndFeel lookAndFeel;
    const auto font = fontFor (lookAndFeel, UiLanguage::English);
    // A room of 0 fits no character at any scale, so only the ellipsis is left, flagged as cut.
    const auto fitted = lyr::fitLineToWidth ("Rarod I Player", font, { 0.0f, 0.8f });
    EXPECT_TRUE (fitted.cut);
    EXPECT_EQ (fitted.text, ellipsis);
}
