/*
 * Tests the fonts embedded as binary resources. Each font must load through JUCE as a typeface of
 * the expected family with real outlines. The CJK face must report its own family and style names
 * and have glyphs for sample Chinese and Japanese words, and it must have a glyph for every
 * character the editor can show. That character set is collected from the tone parameter table's
 * names, labels and choices and from every string inside each embedded .json resource. Glyph
 * presence is read through FreeTypeFace, and the Latin faces are checked for all printable ASCII.
 */
#include "library/EmbeddedResources.h"
#include "shared/ParameterTable.h"

#include <juce_graphics/juce_graphics.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

namespace
{
struct FontResource
{
    const char* resourceName;
    const char* family;
};

// family is the name the loaded typeface reports, which for the CJK resource is not derived from
// its resource name.
const FontResource fontResources[] = {
    { "ArimoRegular_ttf", "Arimo" },
    { "NotoSansLight_ttf", "Noto Sans" },
    { "NotoSansMedium_ttf", "Noto Sans" },
    { "NotoSansSCMedium_ttf", "LYR UI CJK" },
};

// Returns null when the named resource is absent, so the caller's ASSERT_NE reports a missing
// resource instead of dereferencing it.
juce::Typeface::Ptr loadTypeface (const char* resourceName)
{
    int size = 0;
    const char* data = EmbeddedResources::getNamedResource (resourceName, size);
    if (data == nullptr)
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
}

// The face's own character map, read with the same FreeType that draws the text:
// JUCE draws the .notdef box for a missing character without saying so.
class FreeTypeFace
{
public:
    // Leaves face null when the resource is missing, FreeType fails to start, or the bytes do not
    // parse; isValid reports that outcome.
    explicit FreeTypeFace (const char* resourceName)
    {
        int size = 0;
        const char* data = EmbeddedResources::getNamedResource (resourceName, size);
        if (data == nullptr || FT_Init_FreeType (&library) != 0)
            return;
        if (FT_New_Memory_Face (library, reinterpret_cast<const FT_Byte*> (data), size, 0, &face) != 0)
            face = nullptr;
    }

    ~FreeTypeFace()
    {
        if (face != nullptr)
            FT_Done_Face (face);
        if (library != nullptr)
            FT_Done_FreeType (library);
    }

    bool isValid() const { return face != nullptr; }
    // Char index 0 is FreeType's missing-glyph result. Callers must check isValid first, since
    // face is not checked here.
    bool hasGlyphFor (juce::juce_wchar c) const { return FT_Get_Char_Index (face, (FT_ULong) c) != 0; }
    juce::String familyName() const { return face->family_name; }
    juce::String styleName() const { return face->style_name; }

private:
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

// Code points below 0x20 (tab, newline and other controls) are skipped. emplace keeps the first
// text seen for a character, so a failure message names the earliest source holding it.
void addText (std::map<juce::juce_wchar, juce::String>& characters, const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c >= 0x20)
            characters.emplace (c, text);
    }
}

// Recurses through arrays and object property values; only string values are collected, so object
// keys, numbers and booleans add nothing.
void addJsonStrings (std::map<juce::juce_wchar, juce::String>& characters, const juce::var& value)
{
    if (value.isString())
        addText (characters, value.toString());
    else if (auto* array = value.getArray())
        for (const auto& element : *array)
            addJsonStrings (characters, element);
    else if (auto* object = value.getDynamicObject())
        for (const auto& property : object->getProperties())
            addJsonStrings (characters, property.value);
}

// Every character the editor may draw in Chinese or Japanese mode, where all text goes
// through the CJK face: the parameter names, labels and choices, and every string of
// the embedded JSON texts. Each character maps to a text that holds it.
std::map<juce::juce_wchar, juce::String> charactersShown()
{
    std::map<juce::juce_wchar, juce::String> characters;

    for (const auto& spec : lyr::toneParameterTable())
    {
        addText (characters, juce::String::fromUTF8 (spec.displayName));
        addText (characters, juce::String::fromUTF8 (spec.label));
        for (int i = 0; i < spec.numChoices; ++i)
            addText (characters, juce::String::fromUTF8 (spec.choices[i]));
    }

    for (int i = 0; i < EmbeddedResources::namedResourceListSize; ++i)
    {
        // Only resources whose original file name ends in .json are scanned; fonts and other
        // binaries are skipped.
        const juce::String fileName (EmbeddedResources::getNamedResourceOriginalFilename (EmbeddedResources::namedResourceList[i]));
        if (! fileName.endsWith (".json"))
            continue;

        int size = 0;
        const char* data = EmbeddedResources::getNamedResource (EmbeddedResources::namedResourceList[i], size);
        // A resource that fails to parse yields a void var, which adds no characters.
        addJsonStrings (characters, juce::JSON::parse (juce::String::fromUTF8 (data, size)));
    }

    return characters;
}
} // namespace

TEST (EmbeddedFontsTest, eachFontLoadsAsATypefaceOfItsFamily)
{
    for (const auto& font : fontResources)
    {
        SCOPED_TRACE (font.resourceName);
        auto typeface = loadTypeface (font.resourceName);
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), font.family);

        // Outlines really come out of the bytes: a word has width and a glyph has a shape.
        const juce::Font juceFont (typeface);
        // A width above zero shows that the typeface maps ordinary ASCII to glyphs with advances.
        EXPECT_GT (juceFont.getStringWidthFloat ("Keys 440"), 0.0f);
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        typeface->getGlyphPositions ("K", glyphs, offsets);
        // One character must give exactly one glyph index, which must then turn into a non-empty
        // path.
        ASSERT_EQ (glyphs.size(), 1);
        juce::Path outline;
        EXPECT_TRUE (typeface->getOutlineForGlyph (glyphs[0], outline));
        EXPECT_FALSE (outline.isEmpty());
    }
}

TEST (EmbeddedFontsTest, cjkFaceCarriesItsOwnNamesAndDrawsChineseAndJapanese)
{
    // Family and style are read from the font file itself through FreeType; the JUCE typeface must
    // then report the same style.
    const FreeTypeFace face ("NotoSansSCMedium_ttf");
    ASSERT_TRUE (face.isValid());
    EXPECT_EQ (face.familyName(), "LYR UI CJK");
    EXPECT_EQ (face.styleName(), "Medium");

    auto typeface = loadTypeface ("NotoSansSCMedium_ttf");
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getStyle(), "Medium");

    // Every character of each word needs its own glyph; the width check alone could pass even if
    // some characters were missing.
    for (const char* text : { u8"音色", u8"その他", u8"简体中文", u8"日本語" })
    {
        const auto word = juce::String::fromUTF8 (text);
        for (auto p = word.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            EXPECT_TRUE (face.hasGlyphFor (c)) << text;
        }
        EXPECT_GT (juce::Font (typeface).getStringWidthFloat (word), 0.0f) << text;
    }

    // Subset to what the system shows: a rare character is left out.
    EXPECT_FALSE (face.hasGlyphFor (0x9F98)); // 龘
}

TEST (EmbeddedFontsTest, cjkFaceHasAGlyphForEveryCharacterTheSystemShows)
{
    const FreeTypeFace face ("NotoSansSCMedium_ttf");
    ASSERT_TRUE (face.isValid());

    const auto characters = charactersShown();
    // The parameter names alone hold dozens of Chinese characters.
    ASSERT_GT (characters.size(), 200u);

    std::set<juce::juce_wchar> ideographs;
    for (const auto& [c, text] : characters)
    {
        // 0x4E00 to 0x9FFF is the CJK Unified Ideographs block; counting these shows the collected
        // texts really hold Chinese characters.
        if (c >= 0x4E00 && c <= 0x9FFF)
            ideographs.insert (c);
        EXPECT_TRUE (face.hasGlyphFor (c)) << "U+" << juce::String::toHexString ((int) c).toUpperCase()
                                           << " in \"" << text << "\"";
    }

    EXPECT_GT (ideographs.size(), 100u);
}

TEST (EmbeddedFontsTest, latinFacesCoverTheEnglishTexts)
{
    for (const char* resourceName : { "ArimoRegular_ttf", "NotoSansLight_ttf", "NotoSansMedium_ttf" })
    {
        const FreeTypeFace face (resourceName);
        ASSERT_TRUE (face.isValid()) << resourceName;
        // Printable ASCII from space to tilde; 0x7F is left out as a control character.
        for (juce::juce_wchar c = 0x20; c < 0x7F; ++c)
            EXPECT_TRUE (face.hasGlyphFor (c)) << resourceName << " " << (int) c;
    }
}
