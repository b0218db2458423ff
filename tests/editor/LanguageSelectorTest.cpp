// The language buttons: which one is lit, what a click reports, how the three share
// the selector's width and how one is drawn.

#include "editor/widgets/LanguageSelector.h"
#include "editor/text/EditorResources.h"

#include "support/TrueTypeCmap.h"

#include <gtest/gtest.h>

namespace
{
using lyr::UiLanguage;

// Tests cast the indices 0 to 2 to UiLanguage and index expected texts by (int) language, so they
// rely on the enum values being 0, 1 and 2 in this order.
const UiLanguage allLanguages[] = { UiLanguage::English, UiLanguage::SimplifiedChinese, UiLanguage::Japanese };

// A click as the user makes it: JUCE delivers it through the message loop. A
// message posted after it runs after it, which tells when the click is done.
void clickAndWait (juce::Button& button)
{
    // triggerClick only posts the click, so nothing has happened yet when it returns.
    button.triggerClick();
    bool done = false;
    // The queue runs messages in order, so this flag is set only after the click's handler has
    // run.
    juce::MessageManager::callAsync ([&done] { done = true; });

    // At most 1000 rounds of 5 ms each, about five seconds, before the wait gives up.
    for (int i = 0; i < 1000 && ! done; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    // In a helper returning void, ASSERT_TRUE ends only this helper, but it still marks the
    // calling test as failed.
    ASSERT_TRUE (done);
}

// Joins the texts of every lit button with commas, in language order. A single expected text
// therefore also proves the other two buttons are off, and an empty result means none is lit.
juce::String toggledTexts (const lyr::LanguageSelector& selector)
{
    juce::StringArray texts;

    for (auto language : allLanguages)
        if (selector.getChoice (language).getToggleState())
            texts.add (selector.getChoice (language).getButtonText());

    return texts.joinIntoString (",");
}

// Each test builds its selectors from this one look-and-feel and sets its currentLanguage before
// it builds them.
class LanguageSelector : public ::testing::Test
{
protected:
    lyr::LyrLookAndFeel lookAndFeel;
};
} // namespace

TEST_F (LanguageSelector, theButtonsCarryTheirTextsAndIdsInLanguageOrder)
{
    lyr::LanguageSelector selector (lookAndFeel);
    // These are in the same order as allLanguages, so texts[i] belongs to language i.
    const char* texts[] = { "EN", "\xe4\xb8\xad", "\xe6\x97\xa5" };
    ASSERT_EQ (selector.getNumChildComponents(), 3);

    for (int i = 0; i < 3; ++i)
    {
        auto* child = selector.getChildComponent (i);
        // The child order is the language order, and getChoice returns that same child and not a
        // copy.
        EXPECT_EQ (child, &selector.getChoice (static_cast<UiLanguage> (i)));
        // For example, SimplifiedChinese at index 1 gets the ID "lyr-language-1".
        EXPECT_EQ (child->getComponentID(), "lyr-language-" + juce::String (i));
        EXPECT_EQ (child->getName(), juce::String::fromUTF8 (texts[i]));
        EXPECT_EQ (selector.getChoice (static_cast<UiLanguage> (i)).getButtonText(), juce::String::fromUTF8 (texts[i]));
        EXPECT_TRUE (child->isVisible());
    }

    // JUCE has no font fall-back: the face the buttons use must have these glyphs.
    const auto face = lyr::findEditorResource ("NotoSansSC-Medium.ttf");
    // The set of code points that the face's character map covers.
    const auto mapped = lyr::test::mappedCodePoints (reinterpret_cast<const uint8_t*> (face.data), (size_t) face.size);

    for (const char* text : texts)
    {
        const auto string = juce::String::fromUTF8 (text);
        for (auto p = string.getCharPointer(); ! p.isEmpty();)
            EXPECT_EQ (mapped.count ((uint32_t) p.getAndAdvance()), 1u) << text;
    }
}

TEST_F (LanguageSelector, onlyTheLookAndFeelsLanguageIsLit)
{
    const char* expected[] = { "EN", "\xe4\xb8\xad", "\xe6\x97\xa5" };

    for (auto language : allLanguages)
    {
        // The language is set before the selector is built, so only the constructor can light a
        // button here.
        lookAndFeel.currentLanguage = language;
        lyr::LanguageSelector selector (lookAndFeel);
        EXPECT_EQ (toggledTexts (selector), juce::String::fromUTF8 (expected[(int) language]));
    }

    // setLanguage follows the look-and-feel, not the last click.
    lookAndFeel.currentLanguage = UiLanguage::Japanese;
    lyr::LanguageSelector selector (lookAndFeel);
    // Changing the look-and-feel alone relights nothing. The old button stays lit until
    // setLanguage reads the new value.
    lookAndFeel.currentLanguage = UiLanguage::English;
    EXPECT_EQ (toggledTexts (selector), juce::String::fromUTF8 ("\xe6\x97\xa5"));
    selector.setLanguage();
    EXPECT_EQ (toggledTexts (selector), "EN");
}

TEST_F (LanguageSelector, aClickOnlyReportsItsLanguage)
{
    lyr::LanguageSelector selector (lookAndFeel);
    auto& chinese = selector.getChoice (UiLanguage::SimplifiedChinese);

    // Nobody listening: nothing changes, not even the lit button.
    clickAndWait (chinese);
    EXPECT_EQ (toggledTexts (selector), "EN");

    std::vector<UiLanguage> reported;
    // Each report is appended, so the vector shows both how many reports came and in what order.
    selector.onLanguageChanged = [&reported] (UiLanguage language) { reported.push_back (language); };

    for (auto language : allLanguages)
        clickAndWait (selector.getChoice (language));

    // Three clicks give exactly three reports, in click order.
    EXPECT_EQ (reported, std::vector<UiLanguage> (std::begin (allLanguages), std::end (allLanguages)));
    EXPECT_EQ (toggledTexts (selector), "EN") << "lit only once the editor has applied the language";
}

TEST_F (LanguageSelector, theThreeButtonsShareTheWidthWithoutGaps)
{
    struct Case
    {
        int width, height;
        std::array<int, 3> widths;
    };

    // The expected widths match edges at i × width / 3, rounded down. For 100 the edges are 0, 33,
    // 66 and 100, giving 33, 33, 34. For 116 they are 0, 38, 77 and 116, giving 38, 39, 39. For 2
    // they give 0, 1, 1.
    const Case cases[] = {
        { 100, 25, { 33, 33, 34 } },
        { 116, 25, { 38, 39, 39 } },
        { 2, 10, { 0, 1, 1 } },
        { 0, 0, { 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        lyr::LanguageSelector selector (lookAndFeel);
        selector.setSize (c.width, c.height);
        int x = 0;

        for (int i = 0; i < 3; ++i)
        {
            const auto bounds = selector.getChoice (static_cast<UiLanguage> (i)).getBounds();
            // Each button fills the full height from y 0 and starts where the previous one ended.
            EXPECT_EQ (bounds, juce::Rectangle<int> (x, 0, c.widths[(size_t) i], c.height)) << c.width << " button " << i;
            x = bounds.getRight();
        }

        // The last right edge reaches the full width, so no pixel is left over on the right.
        EXPECT_EQ (x, c.width);
    }
}

TEST_F (LanguageSelector, aButtonScalesItsInsetCornerAndTextWithItsHeight)
{
    // A 40 × 50 button gets a 2-pixel inset on every side (36 × 46), a corner size of 6 and text
    // 26 high.
    const auto geometry = lyr::getLanguageButtonGeometry ({ 0.0f, 0.0f, 40.0f, 50.0f });
    EXPECT_EQ (geometry.background, juce::Rectangle<float> (2.0f, 2.0f, 36.0f, 46.0f));
    EXPECT_FLOAT_EQ (geometry.cornerSize, 6.0f);
    EXPECT_FLOAT_EQ (geometry.textHeight, 26.0f);

    const auto tiny = lyr::getLanguageButtonGeometry ({ 0.0f, 0.0f, 1.0f, 25.0f });
    // With a width of 1, subtracting the two insets would give -3, so the width stops at 0.
    EXPECT_EQ (tiny.background.getWidth(), 0.0f) << "never negative";

    // Drawn: the two-pixel inset stays empty, the rounded corner leaves its
    // corner pixel empty, and the fill's colour tells the state.
    struct Case
    {
        bool toggled, highlighted;
        // The opaque fill colour expected for this state.
        juce::uint32 background;
    };

    // Lit gives the same fill with or without hover. Hover alone gives a second fill, and neither
    // gives a third.
    for (const auto& c : { Case { true, false, 0xff343a40 }, Case { true, true, 0xff343a40 }, Case { false, true, 0xff2b3036 },
                           Case { false, false, 0xff202327 } })
    {
        lyr::LanguageSelector::Choice choice ("EN", lookAndFeel);
        choice.setBounds (0, 0, 100, 50);
        choice.setToggleState (c.toggled, juce::dontSendNotification);
        // The image starts fully transparent, so any pixel the paint does not touch keeps alpha 0.
        juce::Image image (juce::Image::ARGB, 100, 50, true);
        {
            // The Graphics context is closed at the end of this block, before any pixel is read.
            juce::Graphics g (image);
            choice.paintButton (g, c.highlighted, false);
        }

        // x 1 lies inside the left inset.
        EXPECT_EQ (image.getPixelAt (1, 25).getAlpha(), 0) << "inset";
        EXPECT_EQ (image.getPixelAt (50, 1).getAlpha(), 0) << "inset";
        // (2, 2) is the background's top-left corner pixel, which the rounding cuts away.
        EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), 0) << "rounded corner";
        // The background top is at y 2, so y 8 is 6 pixels down and x 3 is one pixel in. A corner
        // rounder than 6 would leave this pixel empty.
        EXPECT_EQ (image.getPixelAt (3, 8).getARGB(), c.background) << "a corner no rounder than 6";
        EXPECT_EQ (image.getPixelAt (5, 25).getARGB(), c.background);
        EXPECT_EQ (image.getPixelAt (50, 2).getARGB(), c.background);
    }
}

TEST_F (LanguageSelector, theTextIsDrawnInTheCjkFaceInItsStateColour)
{
    for (const auto& [toggled, colour] : { std::pair<bool, juce::uint32> { true, 0xffef5650 }, { false, 0xffbdc4ca } })
    {
        // The single CJK text, built from its UTF-8 bytes.
        lyr::LanguageSelector::Choice choice (juce::String::fromUTF8 ("\xe4\xb8\xad"), lookAndFeel);
        choice.setBounds (0, 0, 100, 50);
        choice.setToggleState (toggled, juce::dontSendNotification);
        juce::Image image (juce::Image::ARGB, 100, 50, true);
        {
            juce::Graphics g (image);
            // Neither highlighted nor pressed, so only the toggle state picks the text colour.
            choice.paintButton (g, false, false);
        }

        // The ideograph is drawn (a missing glyph draws nothing) in the state's colour.
        int textPixels = 0;
        juce::Rectangle<int> extent;

        // Only exact matches count. Antialiased edges blend into the fill and are skipped, so the
        // count covers the glyph's solid interior.
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 100; ++x)
                if (image.getPixelAt (x, y).getARGB() == colour)
                {
                    ++textPixels;
                    // The extent starts empty and then grows to the union of every matching pixel.
                    extent = extent.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : extent.getUnion ({ x, y, 1, 1 });
                }

        // More than 20 pixels proves a glyph was drawn and not left blank.
        EXPECT_GT (textPixels, 20) << toggled;
        // Centred, and about the CJK face's em at Arimo's 26-pixel size tall.
        EXPECT_NEAR (extent.getCentreX(), 50, 3) << toggled;
        EXPECT_NEAR (extent.getCentreY(), 25, 4) << toggled;
        EXPECT_GT (extent.getHeight(), 12) << toggled;
        // The upper bound of 26 is the text height that getLanguageButtonGeometry gives a
        // 50-pixel-high button.
        EXPECT_LT (extent.getHeight(), 26) << toggled;
    }
}
