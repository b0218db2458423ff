// The font specimen drawn offscreen: every line has ink, and none is clipped by its
// row (the em-size rule keeps the CJK lines inside the height the Latin ones take).

#include "support/FontSpecimen.h"

#include <gtest/gtest.h>

namespace
{
// The bounds of the pixels darker than the panel inside `area`.
juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Rectangle<int> area)
{
    int left = area.getRight(), right = area.getX() - 1, top = area.getBottom(), bottom = area.getY() - 1;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getBrightness() < 0.5f)
            {
                left = std::min (left, x);
                right = std::max (right, x);
                top = std::min (top, y);
                bottom = std::max (bottom, y);
            }

    return right < left ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
}
} // namespace

TEST (FontSpecimen, everyRoleAndLanguageDrawsInkInsideItsRow)
{
    std::vector<lyr::test::SpecimenLine> lines;
    const auto image = lyr::test::renderFontSpecimen (lines);
    ASSERT_EQ (lines.size(), 18u);

    for (const auto& line : lines)
    {
        SCOPED_TRACE ("role " + std::to_string (line.role) + " language " + std::to_string ((int) line.language)
                      + (line.bold ? " bold" : ""));
        const auto ink = inkBounds (image, line.box);
        ASSERT_FALSE (ink.isEmpty());

        // Nothing touches the row's top or bottom edge, and the text is wide enough
        // to be the whole line rather than a few stray glyphs.
        EXPECT_GT (ink.getY(), line.box.getY());
        EXPECT_LT (ink.getBottom(), line.box.getBottom());
        EXPECT_GT (ink.getWidth(), 300);
    }
}
