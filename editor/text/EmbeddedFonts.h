#pragma once

#include "editor/text/FontMetrics.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace lyr
{
// The four embedded faces and their metrics, shared by every look-and-feel alive in the
// process, so that a window opened beside another finds its glyphs already read, and
// released with the last of them, so that a closed editor leaves no fonts behind.
//
// While any set is alive, JUCE resolves every font that names no typeface of its own
// (its default sans-serif font, its fall-back font, a widget's default font) to the
// embedded faces (see DefaultFontLookAndFeel): no font in the process ever makes JUCE
// build its list of the system's font files.
//
// Threads: message thread only.
class EmbeddedFonts : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<EmbeddedFonts>;

    // The set alive, or a new one.
    static Ptr acquire();

    // Whether any look-and-feel still holds a set.
    static bool isAnyAlive() noexcept;

    ~EmbeddedFonts() override;

    const juce::Typeface::Ptr medium, light, arimo, cjk;
    const FontMetrics mediumMetrics, lightMetrics, arimoMetrics, cjkMetrics;

private:
    EmbeddedFonts();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EmbeddedFonts)
};

// Makes JUCE's default look-and-feel one that answers every font lookup with an
// embedded face: JUCE's caches ask the default look-and-feel, never the editor's, for
// the typeface of a font made without one, and JUCE 7's own answer builds the list of
// every system font file (a second or more of CPU on a desktop with two thousand).
// Stays installed, a few hundred bytes, until JUCE shuts down. Message thread only.
void installEmbeddedDefaultFonts();

// Lets JUCE's font and glyph caches go, with the faces they hold; for when the last
// editor has closed. Message thread only, never while painting.
void releaseCachedFonts();
} // namespace lyr
