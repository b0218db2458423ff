#pragma once

#include <juce_graphics/juce_graphics.h>

namespace lyr
{
// A typeface over a font file that lives in the module's own data, drawn through
// FreeType as JUCE 7 draws its FreeType typefaces on Linux (the same outlines, advances
// and ascent), with two differences: making one never builds JUCE's list of every
// system font file (juce::Typeface::createSystemTypefaceFor does, the first time in a
// process), and it reads the font where it lies instead of keeping a copy. A glyph's
// outline is read the first time a text needs it.
//
// The bytes must outlive the typeface: the module's embedded data does.
//
// Threads: glyphs are loaded by whoever measures or draws text, which is the message
// thread in the editor; one typeface is never used from two threads at once.
class EmbeddedTypeface : public juce::CustomTypeface
{
public:
    // Null when FreeType cannot read the bytes as a font.
    static juce::Typeface::Ptr create (const void* data, size_t size);

    ~EmbeddedTypeface() override;

protected:
    bool loadGlyphIfPossible (juce::juce_wchar character) override;

private:
    struct Face;

    explicit EmbeddedTypeface (std::unique_ptr<Face> face);

    std::unique_ptr<Face> face;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EmbeddedTypeface)
};
} // namespace lyr
