// Fonts: which embedded face each role and language gets, the em-size rule that
// sizes the CJK face like Arimo, the metrics read from the font bytes, and that the
// CJK face covers every character the editor's texts hold.

#include "editor/text/LyrLookAndFeel.h"
#include "editor/text/EditorResources.h"
#include "editor/text/FontMetrics.h"
#include "support/TrueTypeCmap.h"

#include <gtest/gtest.h>

using lyr::UiLanguage;

namespace
{
// Name and style together, for example "Noto Sans Medium". The test compares this text and not the
// Font objects.
juce::String faceOf (const juce::Font& font)
{
    return font.getTypefaceName() + " " + font.getTypefaceStyle();
}

// The expected face texts, in the form that faceOf builds.
const juce::String medium = "Noto Sans Medium", light = "Noto Sans Light", arimo = "Arimo Regular",
                   cjk = "LYR UI CJK Medium";
} // namespace

TEST (LyrLookAndFeel, eachRoleGetsItsFaceAndOtherLanguagesTheCjkFaceExceptTheSystemFont)
{
    lyr::LyrLookAndFeel lookAndFeel;
    // The face of a plain juce::Font, which role 3 must get in every language.
    const auto systemFace = faceOf (juce::Font (20.0f));

    struct Case
    {
        UiLanguage language;
        int role;
        juce::String face;
    };

    // In English, roles 0, 1 and 2 get their own faces, role 3 the system face and role 4 the CJK
    // face. Roles 7 and -1 fall back to medium. In Chinese and Japanese, every role except 3 gets
    // the CJK face, including 7.
    const Case cases[] = {
        { UiLanguage::English, 0, medium },
        { UiLanguage::English, 1, light },
        { UiLanguage::English, 2, arimo },
        { UiLanguage::English, 3, systemFace },
        { UiLanguage::English, 4, cjk },
        { UiLanguage::English, 7, medium },
        { UiLanguage::English, -1, medium },
        { UiLanguage::SimplifiedChinese, 0, cjk },
        { UiLanguage::SimplifiedChinese, 2, cjk },
        { UiLanguage::SimplifiedChinese, 3, systemFace },
        { UiLanguage::Japanese, 1, cjk },
        { UiLanguage::Japanese, 2, cjk },
        { UiLanguage::Japanese, 3, systemFace },
        { UiLanguage::Japanese, 7, cjk },
    };

    for (const auto& c : cases)
    {
        lookAndFeel.currentLanguage = c.language;
        // The arguments are role, height, bold and italic.
        EXPECT_EQ (faceOf (lookAndFeel.getUiFont (c.role, 20.0f, false, false)), c.face)
            << "language " << (int) c.language << " role " << c.role;
    }
}

TEST (LyrLookAndFeel, theCjkFaceHasTheEmSizeArimoHasAtTheAskedHeight)
{
    lyr::LyrLookAndFeel lookAndFeel;
    const auto& arimoMetrics = lookAndFeel.getArimoMetrics();
    const auto& cjkMetrics = lookAndFeel.getCjkMetrics();
    ASSERT_TRUE (arimoMetrics.isValid());
    ASSERT_TRUE (cjkMetrics.isValid());

    // The heights include a fraction, so no rounding to whole pixels can hide itself.
    for (float height : { 9.0f, 14.0f, 20.0f, 37.5f })
    {
        const auto latin = lookAndFeel.getUiFont (2, height, false, false);
        // The Latin face keeps exactly the height that was asked for.
        EXPECT_FLOAT_EQ (latin.getHeight(), height);

        const auto button = lookAndFeel.getUiFont (4, height, false, false); // English too
        // The CJK font gets a different height, chosen so that its em matches the em Arimo has at
        // the asked height. The tolerance is 0.1 % of the height.
        EXPECT_NEAR (cjkMetrics.emSizeAtHeight (button.getHeight()), arimoMetrics.emSizeAtHeight (height), 1.0e-3f * height);

        lookAndFeel.currentLanguage = UiLanguage::Japanese;
        const auto japanese = lookAndFeel.getUiFont (2, height, false, false);
        // The CJK face in Japanese role 2 gets the same height as role 4 in English, so the
        // language does not change the sizing rule.
        EXPECT_FLOAT_EQ (japanese.getHeight(), button.getHeight());
        // English is restored so that the next height starts from the same state.
        lookAndFeel.currentLanguage = UiLanguage::English;
    }

    // The rule measured in pixels: an ideograph's ink is as tall as the em Arimo gets,
    // give or take the ideograph's own side bearings (within 15 %).
    lookAndFeel.currentLanguage = UiLanguage::SimplifiedChinese;
    // A height of 100 makes the 15 % tolerance below 15 % of Arimo's em at 100.
    const auto font = lookAndFeel.getUiFont (2, 100.0f, false, false);
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, juce::String (juce::CharPointer_UTF8 ("\xe5\x9b\x9e")), 0.0f, 0.0f); // a boxy ideograph
    juce::Path outline;
    glyphs.createPath (outline);
    // The ink is the outline's bounds, which is the glyph as drawn and not its advance box.
    const auto ink = outline.getBounds();
    EXPECT_NEAR (ink.getHeight(), arimoMetrics.emSizeAtHeight (100.0f), 0.15f * arimoMetrics.emSizeAtHeight (100.0f));
}

TEST (LyrLookAndFeel, boldAndItalicNeverSwapTheEmbeddedFaceForASystemFont)
{
    lyr::LyrLookAndFeel lookAndFeel;

    for (int role : { 0, 1, 2, 4 })
    {
        // Bold and italic are requested, but the face must stay the embedded one and the font must
        // not claim either style.
        const auto font = lookAndFeel.getUiFont (role, 16.0f, true, true);
        EXPECT_EQ (faceOf (font), faceOf (lookAndFeel.getUiFont (role, 16.0f, false, false))) << role;
        EXPECT_FALSE (font.isBold());
        EXPECT_FALSE (font.isItalic());
    }
}

TEST (LyrLookAndFeel, theMediumFaceIsTheDefaultSansSerifFace)
{
    lyr::LyrLookAndFeel lookAndFeel;
    // A plain juce::Font with no face name resolves to the embedded Noto Sans family.
    EXPECT_EQ (lookAndFeel.getTypefaceForFont (juce::Font (12.0f))->getName(), "Noto Sans");
    // An unknown resource name gives nullptr and not some other face.
    EXPECT_EQ (lyr::createEmbeddedTypeface ("no-such-font.ttf"), nullptr);
}

TEST (FontMetrics, areReadFromTheFontBytesAndRefuseDamagedTables)
{
    const auto arimoBytes = lyr::findEditorResource ("Arimo-Regular.ttf");
    ASSERT_FALSE (arimoBytes.isEmpty());
    const auto arimoMetrics = lyr::readFontMetrics (arimoBytes.data, (size_t) arimoBytes.size);
    // These values are read from the font's own tables. The descender comes back as a positive
    // 434.
    EXPECT_EQ (arimoMetrics.unitsPerEm, 2048);
    EXPECT_EQ (arimoMetrics.ascender, 1854);
    EXPECT_EQ (arimoMetrics.descender, 434);

    // Each damage is applied to a copy of these bytes, so every case starts from an intact font.
    std::vector<uint8_t> font (reinterpret_cast<const uint8_t*> (arimoBytes.data),
                               reinterpret_cast<const uint8_t*> (arimoBytes.data) + arimoBytes.size);

    struct Damage
    {
        const char* what;
        std::function<void (std::vector<uint8_t>&)> apply;
    };

    // The bytes changed follow the TrueType layout. Bytes 4 and 5 hold the big-endian table count,
    // and the table directory starts at byte 12 with 16 bytes per entry.
    const Damage damages[] = {
        { "empty", [] (auto& f) { f.clear(); } },
        { "header only", [] (auto& f) { f.resize (12); } },
        { "table count past the end", [] (auto& f) { f[4] = 0xFF; f[5] = 0xFF; } },
        { "truncated inside the directory", [] (auto& f) { f.resize (40); } },
        { "every table offset past the end", [] (auto& f) {
             // The table count is read big-endian from bytes 4 and 5.
             const size_t tables = (size_t) ((f[4] << 8) | f[5]);
             for (size_t i = 0; i < tables; ++i)
                 f[12 + 16 * i + 8] = 0xFF;
         } },
        { "every table length huge", [] (auto& f) {
             const size_t tables = (size_t) ((f[4] << 8) | f[5]);
             for (size_t i = 0; i < tables; ++i)
                 f[12 + 16 * i + 12] = 0xFF;
         } },
    };

    for (const auto& damage : damages)
    {
        auto copy = font;
        damage.apply (copy);
        EXPECT_FALSE (lyr::readFontMetrics (copy.data(), copy.size()).isValid()) << damage.what;
    }

    // A null pointer with a non-zero size must give invalid metrics rather than be read.
    EXPECT_FALSE (lyr::readFontMetrics (nullptr, 100).isValid());
}

// JUCE on Linux has no font fall-back: a character the CJK face lacks draws blank.
TEST (FontCoverage, theCjkFaceHasAGlyphForEveryCharacterOfTheEditorsTexts)
{
    const auto face = lyr::findEditorResource ("NotoSansSC-Medium.ttf");
    ASSERT_FALSE (face.isEmpty());
    const auto mapped = lyr::test::mappedCodePoints (reinterpret_cast<const uint8_t*> (face.data), (size_t) face.size);
    // More than 500 mapped code points shows that the character map was actually read.
    ASSERT_GT (mapped.size(), 500u);

    // Strings are collected as they are, arrays are walked item by item, and objects give both
    // their keys and their values. Numbers and booleans add nothing.
    std::function<void (const juce::var&, juce::StringArray&)> collect = [&] (const juce::var& v, juce::StringArray& out) {
        if (v.isString())
            out.add (v.toString());
        else if (const auto* array = v.getArray())
            for (const auto& item : *array)
                collect (item, out);
        else if (auto* object = v.getDynamicObject())
            for (const auto& property : object->getProperties())
            {
                out.add (property.name.toString());
                collect (property.value, out);
            }
    };

    for (const char* file : { "UiTranslations.json", "AboutLayout.json", "PresetTranslations.json" })
    {
        juce::StringArray texts;
        collect (lyr::loadEmbeddedJson (file), texts);
        // An empty result would mean the file failed to load, and the check below would then pass
        // without testing anything.
        ASSERT_GT (texts.size(), 0) << file;
        juce::String missing;

        for (const auto& text : texts)
            for (auto p = text.getCharPointer(); ! p.isEmpty();)
                if (const auto c = p.getAndAdvance(); ! juce::CharacterFunctions::isWhitespace (c) && c >= 0x20
                    && mapped.count ((uint32_t) c) == 0 && ! missing.containsChar (c))
                    missing << juce::String::charToString (c);

        EXPECT_TRUE (missing.isEmpty()) << file << " has characters the CJK face lacks: " << missing;
    }
}

// Several editors in one process read each glyph once, and the last one closed takes
// the faces and JUCE's caches of them along: nothing of a closed editor's fonts stays.
TEST (LyrLookAndFeel, everyOneAliveSharesTheFacesAndTheLastLetsThemGo)
{
    {
        lyr::LyrLookAndFeel first;
        // The second instance is const, which also checks that getUiFont can be called on a const
        // look-and-feel.
        const lyr::LyrLookAndFeel second;

        // Two instances asked for different heights must still get the same typeface object for
        // each role.
        for (int role : { 0, 1, 2, 4 })
            EXPECT_EQ (first.getUiFont (role, 12.0f, false, false).getTypefacePtr(),
                       second.getUiFont (role, 30.0f, false, false).getTypefacePtr())
                << role;

        EXPECT_TRUE (lyr::EmbeddedFonts::isAnyAlive());
    }

    // Both look-and-feels have gone out of scope, so the shared faces must be gone as well.
    EXPECT_FALSE (lyr::EmbeddedFonts::isAnyAlive());
}
