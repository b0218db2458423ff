#include "editor/text/TextFitting.h"

#include <algorithm>

namespace lyr
{
namespace
{
const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);

// Marks that belong to the character before them: a cut must not fall before one.
bool attachesToPrevious (juce::juce_wchar c) noexcept
{
    return (c >= 0x0300 && c <= 0x036f) // combining diacritics
        || (c >= 0x3099 && c <= 0x309a) // combining kana voicing marks
        || (c >= 0xfe00 && c <= 0xfe0f) // variation selectors
        || c == 0x200d;                 // zero-width joiner
}

// What reads badly right before an ellipsis.
bool droppedBeforeEllipsis (juce::juce_wchar c) noexcept
{
    return juce::CharacterFunctions::isWhitespace (c) || c == 0x00b7 || c == 0x30fb || c == 0xff65;
}

float widthOf (const juce::Font& font, const juce::String& text)
{
    return font.getStringWidthFloat (text);
}
} // namespace

FittedLine fitLineToWidth (const juce::String& text, const juce::Font& font, TextFit fit)
{
    FittedLine line { text, 1.0f, false };
    const float width = widthOf (font, text);

    if (width <= fit.maxWidth || width <= 0.0f)
        return line;

    const float minimumScale = std::clamp (fit.minimumScale, 0.01f, 1.0f);
    line.scale = std::max (fit.maxWidth / width, minimumScale);

    if (width * line.scale <= fit.maxWidth * 1.0001f)
        return line;

    // Cut at the smallest size: the longest start of the text that fits with the
    // ellipsis after it.
    line.scale = minimumScale;
    line.cut = true;
    const auto small = font.withHeight (font.getHeight() * minimumScale);
    const int length = text.length();

    for (int end = length - 1; end >= 0; --end)
    {
        if (attachesToPrevious (text[end]))
            continue;

        int kept = end;
        while (kept > 0 && droppedBeforeEllipsis (text[kept - 1]))
            --kept;

        const auto candidate = text.substring (0, kept) + ellipsis;

        if (kept == 0 || widthOf (small, candidate) <= fit.maxWidth)
        {
            line.text = candidate;
            return line;
        }
    }

    line.text = ellipsis;
    return line;
}
} // namespace lyr
