// The embedded vector documents: the main panel holds every element the editor draws
// by name, each skin is playable key by key in its keyboard area, the Dizazir Oraz
// Idada skin has its demo button, glow parts and lamp, and the logos load.

#include "editor/vector/VectorUiReaders.h"
#include "support/FrontPanelSnapshot.h"
#include "support/VectorFixtures.h"

#include <gtest/gtest.h>

#include <set>

using lyr::test::utf8;

namespace
{
// Every text of a document's "text" elements, depth first.
void collectTexts (const juce::var& elements, juce::StringArray& texts)
{
    if (const auto* array = elements.getArray())
        for (const auto& element : *array)
        {
            if (element["text"].isObject())
                texts.add (element["text"]["content"].toString());

            collectTexts (element["children"], texts);
        }
}
} // namespace

TEST (LyruiResources, theMainPanelHoldsEveryElementTheEditorDrawsByNameAtTheTopLevel)
{
    const lyr::VectorUiDocument mainDocument ("VeloranOpalKeysUI.lyrui", 0);
    ASSERT_TRUE (mainDocument.isLoaded());
    EXPECT_EQ (mainDocument.designWidth, 1000.0f);
    EXPECT_EQ (mainDocument.designHeight, 660.0f);

    for (const char* name : { "主背景", "底部参数栏", "矩形", "文字", "琴型切换按钮（右）", "滑杆", "距离文字", "近文字", "远文字",
                              "距离文字 副本", "顶栏", "底栏", "logo点击判定框", "logo", "预设边框", "预设名称文字", "预设文字",
                              "叉号点击判定框", "返回叉号", "关于界面背景" })
        EXPECT_TRUE (lyr::findElementByName (mainDocument, utf8 (name)).isObject()) << name;

    // The hit boxes the editor falls back on are where the document puts them, and the
    // ones shown only on demand are hidden.
    const struct
    {
        const char* name;
        juce::Rectangle<float> bounds;
        bool visible;
    } placed[] = { { "滑杆", { 355.0f, 345.1f, 290.0f, 24.0f }, true }, { "预设边框", { 382.5f, 0.0f, 235.0f, 58.0f }, true }, { "logo点击判定框", { 0.0f, 0.0f, 259.0f, 58.0f }, false }, { "叉号点击判定框", { 934.0f, 0.0f, 66.0f, 58.0f }, false }, { "矩形", { 400.0f, 87.1f, 200.0f, 45.0f }, true }, { "返回叉号", {}, false }, { "关于界面背景", {}, false } };

    for (const auto& p : placed)
    {
        const auto element = lyr::findElementByName (mainDocument, utf8 (p.name));

        if (! p.bounds.isEmpty())
        {
            const auto bounds = mainDocument.getElementBoundsByName (utf8 (p.name), {});
            EXPECT_NEAR (bounds.getX(), p.bounds.getX(), 0.01f) << p.name;
            EXPECT_NEAR (bounds.getY(), p.bounds.getY(), 0.01f) << p.name;
            EXPECT_NEAR (bounds.getWidth(), p.bounds.getWidth(), 0.01f) << p.name;
            EXPECT_NEAR (bounds.getHeight(), p.bounds.getHeight(), 0.01f) << p.name;
        }

        EXPECT_EQ (lyr::readBool (element, "visible", true), p.visible) << p.name;
    }

    EXPECT_EQ (lyr::findElementByName (mainDocument, utf8 ("滑杆"))["type"].toString(), "slider");
}

TEST (LyruiResources, everyKeyOfEverySkinIsHitAtItsOwnNoteInItsKeyboardArea)
{
    const struct
    {
        int keys, lowest, highest;
    } expected[] = { { 61, 36, 96 }, { 73, 28, 100 }, { 49, 36, 84 }, { 49, 36, 84 } };
    std::set<juce::uint32> caseColours;

    for (size_t i = 0; i < lyr::test::skinModels().size(); ++i)
    {
        const auto& model = lyr::test::skinModels()[i];
        SCOPED_TRACE (model.fileName);
        const lyr::VectorUiDocument skin (model.fileName, model.noteOffset);
        ASSERT_TRUE (skin.isLoaded());
        ASSERT_FALSE (skin.artBounds.isEmpty());
        ASSERT_EQ ((int) skin.keyParts.size(), expected[i].keys);

        std::set<int> notes;
        const auto fit = lyr::computeFitTransform (skin.artBounds, model.keyboardArea);
        ASSERT_TRUE (fit.has_value());

        for (const auto& part : skin.keyParts)
        {
            notes.insert (part.note);
            const auto g = lyr::readGeometry (part.element);
            const bool black = lyr::readText (part.element, "name").startsWith (utf8 ("黑键 "))
                || lyr::readText (part.element, "name").startsWith (utf8 ("粉色升降音键 "));
            // White keys are played below the black keys, black keys in their middle.
            const juce::Point<float> designPoint (g.getCentreX(), g.getY() + g.getHeight() * (black ? 0.5f : 0.85f));
            const auto hit = skin.hitTestKey (designPoint.transformedBy (*fit), model.keyboardArea);
            EXPECT_EQ (hit.note, part.note) << lyr::readText (part.element, "name");
            EXPECT_EQ (lyr::readText (part.element["fill"], "type"), "solid");
        }

        EXPECT_EQ ((int) notes.size(), expected[i].keys);
        EXPECT_EQ (*notes.begin(), expected[i].lowest);
        EXPECT_EQ (*notes.rbegin(), expected[i].highest);

        // Every key carries a gradient layer, and the case colours differ model to model.
        int gradientLayers = 0;

        for (const auto& layer : skin.keyboardLayers)
            gradientLayers += layer.note >= 0 && lyr::readText (layer.element["fill"], "type") == "linear" ? 1 : 0;

        EXPECT_EQ (gradientLayers, expected[i].keys);
        const auto body = lyr::findElementByName (skin, utf8 ("琴身"));
        caseColours.insert (lyr::readColour (body["fill"]["stops"][0], "color", {}).getARGB());
    }

    EXPECT_EQ (caseColours.size(), 4u);
}

TEST (LyruiResources, theDizazirSkinHasItsDemoButtonGlowPartsAndLamp)
{
    const auto& model = lyr::test::skinModels()[3];
    const lyr::VectorUiDocument skin (model.fileName, model.noteOffset);

    ASSERT_TRUE (skin.demoButtonElement.isObject());
    ASSERT_TRUE (skin.overlayElement.isObject());
    ASSERT_EQ (skin.glowElements.size(), 3u);

    std::set<juce::String> ids;

    for (const auto& element : skin.glowElements)
        ids.insert (element["id"].toString());

    EXPECT_EQ (ids, (std::set<juce::String> { "jv_29", "jv_30", "jv_31" }));

    // The button lies inside the keyboard area, left of the keys, and no key is under it.
    const auto button = skin.getDemoButtonBounds (model.keyboardArea);
    ASSERT_TRUE (button.has_value());
    EXPECT_TRUE (model.keyboardArea.contains (*button));
    EXPECT_EQ (skin.hitTestKey (button->getCentre(), model.keyboardArea).note, -1);

    // The other skins have no demo button at all.
    for (size_t i = 0; i < 3; ++i)
    {
        const auto& other = lyr::test::skinModels()[i];
        EXPECT_FALSE (lyr::VectorUiDocument (other.fileName, other.noteOffset).getDemoButtonBounds (other.keyboardArea).has_value())
            << other.fileName;
    }

    // The lamp lights green over its unlit colour.
    lyr::LyrLookAndFeel lookAndFeel;
    const auto lamp = lyr::readGeometry (skin.overlayElement).getCentre().transformedBy (*lyr::computeFitTransform (skin.artBounds, model.keyboardArea));
    const auto unlit = lyr::test::renderSkin (skin, lookAndFeel, { 1000, 660 }, model.keyboardArea, nullptr, 0.0f, 0.0f);
    const auto lit = lyr::test::renderSkin (skin, lookAndFeel, { 1000, 660 }, model.keyboardArea, nullptr, 1.0f, 0.0f);
    const auto before = unlit.getPixelAt ((int) lamp.x, (int) lamp.y), after = lit.getPixelAt ((int) lamp.x, (int) lamp.y);
    EXPECT_NEAR (after.getRed(), 0xa1, 3);
    EXPECT_NEAR (after.getGreen(), 0xe6, 3);
    EXPECT_LT (before.getGreen(), after.getGreen() - 60);
}

TEST (LyruiResources, everyDocumentLoadsAndItsTextsAreDrawableInEveryLanguage)
{
    for (const char* file : { "VeloranOpalKeysUI.lyrui", "DuridU1.lyrui", "DuridU2.lyrui", "RarodI.lyrui",
                              "DizazirOrazIdada.lyrui", "ZephraLogo.lyrui", "VeloranLabsLogo.lyrui" })
    {
        SCOPED_TRACE (file);
        const lyr::VectorUiDocument document (file, 0);
        ASSERT_TRUE (document.isLoaded());
        EXPECT_FALSE (document.artBounds.isEmpty());

        // Documents are drawn as stored in every language, so their texts stay within
        // what the CJK face carries besides Chinese: printable ASCII and Latin-1.
        juce::StringArray texts;
        collectTexts (document.root["elements"], texts);

        for (const auto& text : texts)
            for (auto c : text)
                EXPECT_TRUE ((c >= 0x20 && c < 0x7f) || (c >= 0xa0 && c <= 0xff) || c == '\n') << text;
    }
}
