#pragma once

#include "editor/text/LyrLookAndFeel.h"
#include "editor/text/UiText.h"
#include "editor/text/UiTranslations.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace lyr::test
{
// One line of the font specimen: a role in a language, where it was drawn.
struct SpecimenLine
{
    int role = 0;
    UiLanguage language = UiLanguage::English;
    bool bold = false;
    juce::String text;
    juce::Rectangle<int> box; // the row the text must stay inside
};

// The texts a specimen line shows: UI words through the translation table, digits,
// units and punctuation, so every script the editor mixes appears in one line.
inline juce::String specimenText (UiLanguage language)
{
    juce::String text;

    for (const char* english : { "Presets", "Continuous", "Voices" })
        text << translateUiText (english, language) << "  ";

    return text + "120.0 ms  -6.0 dB  9000 Hz  (A4 = 440)";
}

// Roles 0 to 4 in English, Chinese and Japanese, plus synthetic bold, one per row, at
// `fontHeight`, on a light panel. The lines are returned with where each was drawn.
inline juce::Image renderFontSpecimen (std::vector<SpecimenLine>& lines, float fontHeight = 22.0f)
{
    LyrLookAndFeel lookAndFeel;
    const int rowHeight = (int) std::ceil (fontHeight * 2.0f);
    const int labelWidth = 150;
    const int width = 1100;

    for (auto language : { UiLanguage::English, UiLanguage::SimplifiedChinese, UiLanguage::Japanese })
    {
        // Role 3 is the platform's own font in every language; this system's documents
        // use it for Latin text only (a Linux machine need have no CJK font at all).
        for (int role = 0; role <= 4; ++role)
            lines.push_back ({ role, language, false, specimenText (role == 3 ? UiLanguage::English : language), {} });

        lines.push_back ({ 0, language, true, specimenText (language), {} });
    }

    juce::Image image (juce::Image::RGB, width, rowHeight * (int) lines.size(), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xfff4f1ea));

    static const char* const languageNames[] = { "en", "zh", "ja" };

    for (size_t i = 0; i < lines.size(); ++i)
    {
        auto& line = lines[i];
        const juce::Rectangle<int> row (0, (int) i * rowHeight, width, rowHeight);
        line.box = row.withTrimmedLeft (labelWidth);

        g.setColour (i % 2 == 0 ? juce::Colour (0xffe9e4d8) : juce::Colour (0xfff4f1ea));
        g.fillRect (row);
        g.setColour (juce::Colour (0xff8a8170));
        g.setFont (juce::Font (13.0f));
        g.drawText ("role " + juce::String (line.role) + "  " + languageNames[(int) line.language]
                        + (line.bold ? "  bold" : ""),
                    row.withWidth (labelWidth).reduced (8, 0), juce::Justification::centredLeft, false);

        lookAndFeel.currentLanguage = line.language;
        g.setColour (juce::Colour (0xff1d1b17));
        drawUiText (g, line.text, lookAndFeel.getUiFont (line.role, fontHeight, line.bold, false),
                    line.box.toFloat().reduced (4.0f, 0.0f), juce::Justification::centredLeft, line.bold);
    }

    return image;
}
} // namespace lyr::test
