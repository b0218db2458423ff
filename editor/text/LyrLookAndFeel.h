#pragma once

#include "editor/text/EmbeddedFonts.h"
#include "editor/text/FontMetrics.h"
#include "editor/text/UiLanguage.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace lyr
{
// Which face a text asks for.
enum class UiFontRole : int
{
    medium = 0,        // default UI text
    light = 1,         // vector text in "Noto Sans Light"
    arimo = 2,         // vector text in "Arimo"; the about page
    systemDefault = 3, // vector text in "System Default": the platform font, any language
    cjk = 4            // the language buttons
};

// A typeface made from the embedded font file with that file name (exact name), or
// null when the resource is missing or empty. It reads the module's bytes where they
// lie and never makes JUCE list the system's font files (see EmbeddedTypeface).
juce::Typeface::Ptr createEmbeddedTypeface (const juce::String& fileName);

// One per editor: the current UI language and the four embedded typefaces (shared
// with every editor alive in the process, see EmbeddedFonts), and the one place where the editor's widgets and the vector renderer get their fonts. It
// draws nothing itself; what JUCE draws through it looks as LookAndFeel_V4 draws it,
// with the medium face as the default sans-serif face. Never install it as JUCE's
// global default look-and-feel: several instances share one process.
//
// Threads: message thread only.
class LyrLookAndFeel : public juce::LookAndFeel_V4
{
public:
    LyrLookAndFeel();
    ~LyrLookAndFeel() override;

    // The font for `role` at `height` (JUCE's height: ascent plus descent). Chinese
    // and Japanese use the CJK face for every role but the system font, at the height
    // that gives it the em size Arimo has at `height`. The font is never restyled:
    // restyling a font made from an embedded face makes JUCE look up a system font
    // instead, so bold and italic are the painter's to draw (see UiText.h); the flags
    // are accepted for the callers' sake and otherwise ignored.
    juce::Font getUiFont (int role, float height, bool bold, bool italic) const;

    // The font getUiFont gives for `role`, resized so that its em square is `emSize`
    // (what a point height means): JUCE on Linux sizes a face by its ascender and
    // descender, which differ from face to face, so the em is taken from the bytes of
    // the face actually chosen. The platform font keeps `emSize` as its height.
    juce::Font getUiFontAtEmSize (int role, float emSize) const;

    // `englishText` in the current language.
    juce::String translate (const juce::String& englishText) const;

    UiLanguage currentLanguage = UiLanguage::English;

    const FontMetrics& getArimoMetrics() const noexcept { return arimoMetrics; }
    const FontMetrics& getCjkMetrics() const noexcept { return cjkMetrics; }
    juce::Typeface::Ptr getCjkTypeface() const noexcept { return cjkTypeface; }

private:
    explicit LyrLookAndFeel (EmbeddedFonts::Ptr sharedFonts);

    // Shared with every other look-and-feel alive; see EmbeddedFonts.
    EmbeddedFonts::Ptr fonts;
    juce::Typeface::Ptr mediumTypeface;
    juce::Typeface::Ptr lightTypeface;
    juce::Typeface::Ptr arimoTypeface;
    juce::Typeface::Ptr cjkTypeface;
    FontMetrics arimoMetrics;
    FontMetrics cjkMetrics;
    FontMetrics mediumMetrics;
    FontMetrics lightMetrics;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LyrLookAndFeel)
};
} // namespace lyr
