#pragma once

#include <juce_graphics/juce_graphics.h>

namespace lyr
{
// How a line of text is made to fit a width: first drawn smaller, down to
// `minimumScale` of its size, then cut at the end with an ellipsis.
struct TextFit
{
    float maxWidth = 0.0f;
    float minimumScale = 1.0f;
};

// A line as it is to be drawn: its text (cut, with an ellipsis, when `cut`) and the
// factor to scale its font by.
struct FittedLine
{
    juce::String text;
    float scale = 1.0f;
    bool cut = false;
};

// Fits one line of `text` in `font` into `fit.maxWidth` (advance widths, the units of
// the font's height). A cut falls between characters, so Chinese and Japanese text,
// which has no spaces, is cut like any other; it never separates a character from a
// combining mark after it, and blanks and middle dots before the ellipsis go. The
// ellipsis is U+2026, which every embedded face has. Any thread.
FittedLine fitLineToWidth (const juce::String& text, const juce::Font& font, TextFit fit);
} // namespace lyr
