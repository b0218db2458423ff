// The about page: the text each element shows per language, the fitted paragraphs
// and their link areas, which links may open, when the page lays itself out again
// and what it leaves undrawn.

#include "editor/panel/AboutPage.h"
#include "editor/text/TextLineBreaker.h"

#include <gtest/gtest.h>

namespace
{
using lyr::UiLanguage;

// JUCE's String constructor taking a plain char pointer reads only ASCII, so this wraps the
// literal as UTF-8; without it the Chinese and Japanese expectations below would not compare equal
// to what the page produces.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

// A parse failure is recorded as a non-fatal expectation that names the JSON, and the test goes on
// with a void var rather than stopping.
juce::var parse (const char* json)
{
    juce::var value;
    const auto result = juce::JSON::parse (utf8 (json), value);
    EXPECT_TRUE (result.wasOk()) << json;
    return value;
}

// The five addresses the embedded layout's "links" paragraph must carry, in this order, and the
// base for the near-miss variants that must never become links.
const char* const fixedAddresses[] = { "https://example.com/zephra-tonecraft/support", "https://example.org/profile/3187402",
                                       "https://example.org/profile/5520916", "https://example.org/profile/7403381",
                                       "https://example.org/profile/9062745" };

// versionLines below is indexed by (int) language, so its entries follow this enum's numeric
// order: English, Simplified Chinese, Japanese.
const UiLanguage allLanguages[] = { UiLanguage::English, UiLanguage::SimplifiedChinese, UiLanguage::Japanese };

// Records every URL handed to open, so a test can show that openAboutLinkIfAllowed passed nothing
// on for a rejected address.
struct RecordingLauncher : lyr::ILinkLauncher
{
    void open (const juce::String& url) override { opened.add (url); }

    // The URLs in the order open received them; empty when nothing was opened.
    juce::StringArray opened;
};

// A paragraph element with one link whose label is `label`.
juce::var paragraphElement (const juce::String& text, float x, float y, float width, float height, float fontSize,
                            const juce::String& label = {}, const juce::String& url = {})
{
    // The element is built the way a parsed layout holds it, as a reference-counted DynamicObject
    // inside a var, with x, y, width and height as the paragraph's box in design units.
    auto* object = new juce::DynamicObject();
    object->setProperty ("id", "crafted");
    object->setProperty ("kind", "paragraph");
    object->setProperty ("x", x);
    object->setProperty ("y", y);
    object->setProperty ("width", width);
    object->setProperty ("height", height);
    object->setProperty ("color", "#aeb5bd");
    object->setProperty ("fontSize", fontSize);
    object->setProperty ("text", text);

    // A link is added only for a non-empty label; the same label goes under all three language
    // codes, so the label searched for in the text is the same whatever language is current.
    if (label.isNotEmpty())
    {
        auto* labels = new juce::DynamicObject();

        for (const char* code : { "en", "zh-CN", "ja" })
            labels->setProperty (code, label);

        auto* link = new juce::DynamicObject();
        link->setProperty ("id", "link");
        link->setProperty ("url", url);
        link->setProperty ("labels", juce::var (labels));
        // The link goes in as a one-element array under "links", the shape the page reads a
        // paragraph's links from.
        object->setProperty ("links", juce::Array<juce::var> { juce::var (link) });
    }

    return juce::var (object);
}

// Wraps elements under "elements", the shape page.layoutDocument is read in; an empty array gives
// a layout with nothing to draw.
juce::var layoutOf (juce::Array<juce::var> elements)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("elements", elements);
    return juce::var (object);
}

// Eight repeats of a long sentence: enough text that a 300 by 30 box overflows even at 7 points,
// which the first shrink cases rely on.
const juce::String longEnglish = juce::String::repeatedString ("The small keyboards of the past are sampled key by key "
                                                               "and played through their own speakers. ",
                                                               8);

// Compares only over a's width and height; each caller renders both images from the same size and
// scale.
bool imagesEqual (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

// The fixture shares its name with lyr::AboutPage, so the page member spells out the namespace.
// Each test gets a fresh look and feel and page.
class AboutPage : public ::testing::Test
{
protected:
    // A linear search by id; the pointer refers into page.paragraphs, and nullptr means no
    // paragraph has that id.
    const lyr::AboutParagraph* findParagraph (const juce::String& id) const
    {
        for (const auto& paragraph : page.paragraphs)
            if (paragraph.id == id)
                return &paragraph;

        return nullptr;
    }

    // The page drawn at `scale` times the design size of `size` design units.
    juce::Image render (juce::Point<int> size, float scale = 1.0f)
    {
        // The pixel size is the design size times scale, truncated: 320 by 50 at scale 4 gives
        // 1280 by 200.
        juce::Image image (juce::Image::ARGB, (int) ((float) size.x * scale), (int) ((float) size.y * scale), true);
        juce::Graphics g (image);
        // The background is filled first, so anything the page leaves undrawn reads as this
        // colour, which the missing-layout test checks.
        g.fillAll (juce::Colour (0xff242831));
        // The transform lets the page paint in design units whatever the image's scale.
        g.addTransform (juce::AffineTransform::scale (scale));
        page.paint (g);
        return image;
    }

    lyr::LyrLookAndFeel lookAndFeel;
    // One empty document fills all three document slots; these tests drive the page through its
    // layoutDocument and the look and feel's language.
    const lyr::VectorUiDocument noDocument = lyr::VectorUiDocument::fromText ({}, 0);
    // The page reads the current language from lookAndFeel, which is why the tests switch
    // lookAndFeel.currentLanguage rather than anything on the page.
    lyr::AboutPage page { lookAndFeel, noDocument, noDocument, noDocument };
};
} // namespace

TEST_F (AboutPage, zhTextWinsInChineseAndTheTranslationsServeTheOtherLanguages)
{
    const auto both = parse (R"({"zhText": "中文原文", "translations": {"en": "English", "zh-CN": "简体译文", "ja": "日本語"},
                                 "key": "Version", "text": "plain"})");
    const auto onlyTranslations = parse (R"({"translations": {"en": "English", "zh-CN": "简体译文", "ja": "日本語"}})");
    const auto noJapanese = parse (R"({"zhText": "中文原文", "translations": {"en": "English"}, "key": "Version"})");

    struct Case
    {
        const juce::var& element;
        UiLanguage language;
        const char* expected;
    };

    // zhText is used only for Simplified Chinese; the other languages take their own translation,
    // and a language with no translation falls back to the key's table entry.
    const Case cases[] = {
        { both, UiLanguage::SimplifiedChinese, "中文原文" },
        { both, UiLanguage::Japanese, "日本語" },
        { both, UiLanguage::English, "English" },
        { onlyTranslations, UiLanguage::SimplifiedChinese, "简体译文" },
        { noJapanese, UiLanguage::Japanese, "バージョン" }, // no "ja": the key's translation
    };

    for (const auto& c : cases)
    {
        // pickLocalisedText takes the language from the look and feel, so it is set before each
        // pick.
        lookAndFeel.currentLanguage = c.language;
        EXPECT_EQ (lyr::pickLocalisedText (c.element, lookAndFeel), utf8 (c.expected)) << (int) c.language;
    }
}

TEST_F (AboutPage, theKeyIsTranslatedOrShownAsItIsAndAnEmptyKeyLeavesTheText)
{
    struct Case
    {
        const char* json;
        UiLanguage language;
        const char* expected;
    };

    // In order: a known key is translated per language, an unknown key is shown as it stands, an
    // empty or non-string key falls back to "text", a non-object translations entry is ignored,
    // zhText alone does not serve Japanese, and an element with nothing to show, or a non-object,
    // gives an empty string.
    const Case cases[] = {
        { R"({"key": "Version", "text": "plain"})", UiLanguage::English, "Version" },
        { R"({"key": "Version", "text": "plain"})", UiLanguage::SimplifiedChinese, "版本" },
        { R"({"key": "Version", "text": "plain"})", UiLanguage::Japanese, "バージョン" },
        { R"({"key": "No such text in the table", "text": "plain"})", UiLanguage::SimplifiedChinese, "No such text in the table" },
        { R"({"key": "", "text": "plain"})", UiLanguage::Japanese, "plain" },
        { R"({"key": 5, "text": "plain"})", UiLanguage::Japanese, "plain" },
        { R"({"translations": "not an object", "text": "plain"})", UiLanguage::English, "plain" },
        { R"({"zhText": "中文原文", "text": "plain"})", UiLanguage::Japanese, "plain" },
        { R"({"kind": "text"})", UiLanguage::SimplifiedChinese, "" },
        { R"([1, 2])", UiLanguage::English, "" },
    };

    for (const auto& c : cases)
    {
        lookAndFeel.currentLanguage = c.language;
        EXPECT_EQ (lyr::pickLocalisedText (parse (c.json), lookAndFeel), utf8 (c.expected)) << c.json;
    }
}

TEST_F (AboutPage, theVersionFollowsItsHeadingAndTheBuildStampReplacesItsText)
{
    // The "version" binding appends the version to its localised heading after two spaces; "build"
    // replaces the text with the build stamp whatever the language; binding names are matched
    // case-sensitively, so "Version" keeps its own text.
    const auto version = parse (R"({"kind": "text", "binding": "version", "key": "Version", "text": "Version"})");
    const auto build = parse (R"({"kind": "text", "binding": "build", "key": "Build", "text": "Build"})");
    const auto otherCase = parse (R"({"kind": "text", "binding": "Version", "text": "Version"})");

    const char* versionLines[] = { "Version  1.0.4", "版本  1.0.4", "バージョン  1.0.4" };

    for (auto language : allLanguages)
    {
        lookAndFeel.currentLanguage = language;
        EXPECT_EQ (lyr::getAboutTextElementText (version, lookAndFeel), utf8 (versionLines[(int) language]));
        EXPECT_EQ (lyr::getAboutTextElementText (build, lookAndFeel), "20261005-1923 UTC");
        EXPECT_EQ (lyr::getAboutTextElementText (otherCase, lookAndFeel), "Version");
    }

    // The embedded layout binds both.
    juce::StringArray bindings;

    // The loop above leaves the language on Japanese, the last of allLanguages, which is why the
    // version heading expected here is the Japanese one.
    for (const auto& element : *page.layoutDocument["elements"].getArray())
        if (element["binding"].toString().isNotEmpty())
            bindings.add (element["binding"].toString() + "=" + lyr::getAboutTextElementText (element, lookAndFeel));

    EXPECT_EQ (bindings.joinIntoString ("|"), utf8 ("version=バージョン  1.0.4|build=20261005-1923 UTC"));
}

TEST_F (AboutPage, aParagraphTooLongForItsBoxShrinksInQuarterStepsDownToTenAtMost)
{
    struct Case
    {
        float fontSize;
        float expected;
    };

    // A box far too small: the size only stops at the first step at or below 10.
    for (const auto& c : { Case { 10.1f, 9.85f }, Case { 12.0f, 10.0f }, Case { 10.0f, 10.0f }, Case { 7.0f, 7.0f } })
    {
        // Font size shrinks in 0.25 steps and stops at the first step at or below 10: 10.1 gives
        // 9.85, 12 reaches exactly 10.0 after eight steps, while 10 and 7 are already at or below
        // 10 and stay.
        const lyr::AboutParagraph paragraph (paragraphElement (longEnglish, 0, 0, 300, 30, c.fontSize), lookAndFeel);
        EXPECT_FLOAT_EQ (paragraph.fittedFontSize, c.expected) << c.fontSize;
        // Since longEnglish never fits this box, the layout still overflows after the shrink
        // stops.
        EXPECT_GT (paragraph.layout.getHeight(), 30.1f) << "it still overflows";
    }

    // A box that holds the text at some size between: the first size that fits
    // within 0.1, and the size a step larger does not.
    const juce::Rectangle<float> box (0, 0, 400, 140);
    const lyr::AboutParagraph fitted (paragraphElement (longEnglish, 0, 0, box.getWidth(), box.getHeight(), 30.0f), lookAndFeel);
    const float size = fitted.fittedFontSize;
    ASSERT_GT (size, 10.0f);
    ASSERT_LT (size, 30.0f);
    // The chosen size is 30 minus a whole number of quarter steps.
    EXPECT_FLOAT_EQ (std::fmod (30.0f - size, 0.25f), 0.0f);
    EXPECT_LE (fitted.layout.getHeight(), box.getHeight() + 0.1f);

    // Laying the text out one step larger shows the chosen size is the largest step that fits
    // within the 0.1 tolerance.
    const auto larger = lyr::layoutWrappedText (longEnglish, lookAndFeel.getUiFont (2, size + 0.25f, false, false),
                                                juce::Colours::white, box.getWidth());
    EXPECT_GT (larger.getHeight(), box.getHeight() + 0.1f);

    // A paragraph that fits keeps its size.
    const lyr::AboutParagraph roomy (paragraphElement ("Short.", 0, 0, 400, 40, 15.0f), lookAndFeel);
    EXPECT_FLOAT_EQ (roomy.fittedFontSize, 15.0f);
}

TEST_F (AboutPage, everyLinkOfTheEmbeddedLayoutIsClickableInEveryLanguage)
{
    // layout() is called after each language change so the paragraphs and their link areas are
    // rebuilt for that language.
    for (auto language : allLanguages)
    {
        SCOPED_TRACE ((int) language);
        lookAndFeel.currentLanguage = language;
        page.layout();
        const auto* paragraph = findParagraph ("links");
        ASSERT_NE (paragraph, nullptr);
        ASSERT_EQ (paragraph->links.size(), 5u);

        for (size_t i = 0; i < paragraph->links.size(); ++i)
        {
            const auto& link = paragraph->links[i];
            EXPECT_EQ (link.url, fixedAddresses[i]);
            // Each link's range must select exactly its label within the paragraph's shown text.
            EXPECT_EQ (paragraph->text.substring (link.range.getStart(), link.range.getEnd()), link.label);

            int areas = 0;

            for (const auto& area : paragraph->linkAreas)
            {
                if (area.url != link.url)
                    continue;

                ++areas;
                EXPECT_TRUE (paragraph->bounds.contains (area.bounds)) << link.id;
                // Hit-testing the centre of every area of a link must return that link's URL.
                EXPECT_EQ (page.getLinkAt (area.bounds.getCentre()), link.url);
            }

            EXPECT_GE (areas, 1) << link.id;
        }
    }
}

TEST_F (AboutPage, anAddressOneCharacterAwayFromAFixedOneIsPlainTextAndNeverOpened)
{
    const juce::String text ("Visit the maker now.");
    const juce::String label ("the maker");

    for (const char* fixed : fixedAddresses)
    {
        const juce::String url (fixed);
        // The exact address gives one link and one area, so the empty results below come from the
        // altered address alone.
        const lyr::AboutParagraph control (paragraphElement (text, 10, 10, 400, 40, 15, label, url), lookAndFeel);
        ASSERT_EQ (control.links.size(), 1u) << url;
        ASSERT_EQ (control.linkAreas.size(), 1u) << url;

        const int middle = url.length() / 2;
        // Near misses: one character dropped, appended, changed, inserted or removed in the
        // middle, a capital first letter, http instead of https, and a trailing slash.
        const juce::String variants[] = {
            url.dropLastCharacters (1),
            url + "0",
            url.dropLastCharacters (1) + (url.getLastCharacter() == '7' ? "8" : "7"),
            url.substring (0, middle) + "x" + url.substring (middle),
            url.substring (0, middle) + url.substring (middle + 1),
            "H" + url.substring (1),
            url.replace ("https:", "http:"),
            url + "/",
        };

        for (const auto& variant : variants)
        {
            SCOPED_TRACE (variant);
            // Only an exact match is allowed; each variant must also yield no link, no area and
            // nothing passed to the launcher.
            EXPECT_FALSE (lyr::isAllowedAboutLink (variant));

            const lyr::AboutParagraph paragraph (paragraphElement (text, 10, 10, 400, 40, 15, label, variant), lookAndFeel);
            EXPECT_TRUE (paragraph.links.empty());
            EXPECT_TRUE (paragraph.linkAreas.empty());

            RecordingLauncher launcher;
            EXPECT_FALSE (lyr::openAboutLinkIfAllowed (variant, launcher));
            EXPECT_TRUE (launcher.opened.isEmpty());
        }
    }
}

TEST_F (AboutPage, linkAreasCoverTheLinkWordsOfEachRunAndNothingElse)
{
    const juce::String url (fixedAddresses[1]);
    const auto font = lookAndFeel.getUiFont (2, 15.0f, false, false);

    // On one line: the area is the label's extent on the line, its own words only.
    {
        const lyr::AboutParagraph paragraph (paragraphElement ("Watch Opal Keys Demos today.", 20, 30, 600, 40, 15,
                                                               "Opal Keys Demos", url),
                                             lookAndFeel);
        ASSERT_EQ (paragraph.linkAreas.size(), 1u);
        const auto area = paragraph.linkAreas[0].bounds;
        // The area starts after "Watch " measured in the paragraph's font, spans the label's
        // width, sits at the box's top and is one font height tall.
        EXPECT_NEAR (area.getX(), 20.0f + font.getStringWidthFloat ("Watch "), 0.5f);
        EXPECT_NEAR (area.getWidth(), font.getStringWidthFloat ("Opal Keys Demos"), 0.5f);
        EXPECT_NEAR (area.getY(), 30.0f, 0.01f);
        EXPECT_NEAR (area.getHeight(), font.getHeight(), 0.01f);
    }

    // Across a line break: one area per line, and the edges of an area count as
    // theirs only on the left and at the top.
    {
        // A width 2 units wider than "Watch Opal Keys" forces "Demos today." onto the second line,
        // splitting the label across two runs.
        const float width = font.getStringWidthFloat ("Watch Opal Keys") + 2.0f;
        page.layoutDocument = layoutOf ({ paragraphElement ("Watch Opal Keys Demos today.", 20, 30, width, 60, 15,
                                                            "Opal Keys Demos", url) });
        page.layout();
        ASSERT_EQ (page.paragraphs.size(), 1u);
        const auto& areas = page.paragraphs[0].linkAreas;
        ASSERT_EQ (areas.size(), 2u);
        EXPECT_LT (areas[0].bounds.getY(), areas[1].bounds.getY());
        EXPECT_NEAR (areas[0].bounds.getWidth(), font.getStringWidthFloat ("Opal Keys"), 0.5f);
        EXPECT_NEAR (areas[1].bounds.getX(), 20.0f, 0.01f);
        EXPECT_NEAR (areas[1].bounds.getWidth(), font.getStringWidthFloat ("Demos"), 0.5f);

        const auto first = areas[0].bounds;
        // Hit-testing is half-open: the top-left corner belongs to the area, while the right edge
        // and a point half a unit left of it do not.
        EXPECT_EQ (page.getLinkAt (first.getTopLeft()), url);
        EXPECT_EQ (page.getLinkAt ({ first.getRight(), first.getCentreY() }), "");
        EXPECT_EQ (page.getLinkAt ({ first.getX() - 0.5f, first.getCentreY() }), "");
        // This point lies inside "Watch" on the first line, outside every link area.
        EXPECT_EQ (page.getLinkAt ({ 21.0f, 31.0f }), "") << "\"Watch\" is no link";
    }

    // A label the text does not hold makes no link.
    const lyr::AboutParagraph missing (paragraphElement ("Watch the demos.", 0, 0, 600, 40, 15, "Opal Keys Demos", url),
                                       lookAndFeel);
    EXPECT_TRUE (missing.links.empty());
    EXPECT_TRUE (missing.linkAreas.empty());
}

TEST_F (AboutPage, theHoveredLinkIsUnderlinedInItsOwnColour)
{
    const juce::String url (fixedAddresses[0]);
    page.layoutDocument = layoutOf ({ paragraphElement ("Visit the maker now.", 10, 10, 300, 30, 15, "the maker", url) });
    page.layout();
    ASSERT_EQ (page.paragraphs.size(), 1u);
    ASSERT_EQ (page.paragraphs[0].linkAreas.size(), 1u);
    const auto area = page.paragraphs[0].linkAreas[0].bounds;
    const float scale = 4.0f;
    const int x = (int) (area.getCentreX() * scale);
    // Picks a pixel row just below the area's bottom at 4x scale, where the underline is drawn; a
    // bottom of 27.0 gives ceil(26 times 4) plus 1, row 105.
    const int y = (int) std::ceil ((area.getBottom() - 1.0f) * scale) + 1;

    // Only hovering this very link draws its underline in the hover colour; no hover, or hovering
    // another link, leaves it in the plain colour.
    for (const auto& [hovered, colour] : { std::pair<juce::String, juce::uint32> { url, 0xffff554c },
                                           { juce::String(), 0xff74818c },
                                           { juce::String (fixedAddresses[1]), 0xff74818c } })
    {
        page.hoveredLink = hovered;
        const auto image = render ({ 320, 50 }, scale);
        EXPECT_EQ (image.getPixelAt (x, y).getARGB(), colour) << hovered;
    }
}

TEST_F (AboutPage, onlyALanguageChangeLaysTheParagraphsOutAgain)
{
    lookAndFeel.currentLanguage = UiLanguage::English;
    page.layout();
    ASSERT_EQ (page.layoutLanguage, UiLanguage::English);
    // The English text is copied before the language changes, for comparison after returning to
    // English.
    const auto english = findParagraph ("about")->text;

    // A relayout forgets the hovered and pressed links; that shows when one happened.
    const auto mark = [this] { page.hoveredLink = page.pressedLink = fixedAddresses[0]; };
    const auto relaidOut = [this] { return page.hoveredLink.isEmpty() && page.pressedLink.isEmpty(); };

    mark();
    page.layout();
    EXPECT_FALSE (relaidOut()) << "same language";

    lookAndFeel.currentLanguage = UiLanguage::Japanese;
    page.layout();
    EXPECT_TRUE (relaidOut());
    EXPECT_EQ (page.layoutLanguage, UiLanguage::Japanese);
    EXPECT_NE (findParagraph ("about")->text, english);

    mark();
    lookAndFeel.currentLanguage = UiLanguage::English;
    page.layout();
    EXPECT_TRUE (relaidOut());
    EXPECT_EQ (findParagraph ("about")->text, english);

    mark();
    page.layout();
    EXPECT_FALSE (relaidOut()) << "same language again";
}

TEST_F (AboutPage, anInvisibleElementIsNeitherLaidOutNorDrawn)
{
    struct Case
    {
        const char* visible; // JSON value of "visible", null for none
        bool shown;
    };

    // An absent visible, true or 1 shows the elements; false, 0 and the string "false" hide them.
    const Case cases[] = { { nullptr, true }, { "true", true }, { "1", true }, { "false", false }, { "0", false }, { "\"false\"", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.visible != nullptr ? c.visible : "none");
        const juce::String visible = c.visible != nullptr ? ", \"visible\": " + juce::String (c.visible) : juce::String();
        const auto json = R"({"elements": [
            {"id": "p", "kind": "paragraph", "x": 10, "y": 10, "width": 280, "height": 40, "color": "#ffffff", "fontSize": 15,
             "text": "A paragraph that shows.")"
            + visible + R"(},
            {"id": "t", "kind": "text", "x": 10, "y": 60, "width": 280, "height": 20, "color": "#ffffff", "fontSize": 15,
             "text": "A text line")"
            + visible + R"(},
            {"id": "d", "kind": "divider", "x": 10, "y": 90, "width": 280, "height": 2, "color": "#ffffff")"
            + visible + "}]}";

        page.layoutDocument = parse (json.toRawUTF8());
        // Resetting layoutLanguage makes the next paint lay the new document out, since layout
        // happens only when the language differs from the one last laid out.
        page.layoutLanguage.reset();
        const auto drawn = render ({ 300, 100 });
        EXPECT_EQ (page.paragraphs.size(), c.shown ? 1u : 0u);

        page.layoutDocument = layoutOf ({});
        page.layoutLanguage.reset();
        const auto empty = render ({ 300, 100 });
        // When hidden, the paragraph, text line and divider all leave the image identical to an
        // empty page.
        EXPECT_EQ (imagesEqual (drawn, empty), ! c.shown);
    }
}

TEST_F (AboutPage, aMissingLayoutDrawsOnlyTheBackground)
{
    // A void var, an object without elements and a non-array "elements" all give no paragraphs,
    // the bare background and no link under any point.
    for (const auto& document : { juce::var(), parse ("{}"), parse (R"({"elements": 3})") })
    {
        page.layoutDocument = document;
        page.layoutLanguage.reset();
        const auto image = render ({ 100, 60 });
        EXPECT_TRUE (page.paragraphs.empty());
        EXPECT_EQ (image.getPixelAt (50, 30).getARGB(), 0xff242831u);
        EXPECT_EQ (page.getLinkAt ({ 50.0f, 30.0f }), "");
    }
}

TEST_F (AboutPage, chineseAndJapaneseParagraphsWrapInsideTheirBoxes)
{
    for (auto language : allLanguages)
    {
        SCOPED_TRACE ((int) language);
        lookAndFeel.currentLanguage = language;
        page.layout();
        // The embedded layout holds four paragraphs; each must fit its box height within 0.1 at
        // its fitted size, and every line's horizontal extent must stay within the box width.
        ASSERT_EQ (page.paragraphs.size(), 4u);

        for (const auto& paragraph : page.paragraphs)
        {
            SCOPED_TRACE (paragraph.id);
            EXPECT_LE (paragraph.layout.getHeight(), paragraph.bounds.getHeight() + 0.1f) << "fits at " << paragraph.fittedFontSize;

            // The "links" paragraph is the one expected to stay on a single line in every
            // language; the others must wrap.
            if (paragraph.id != "links") // a single line in every language
            {
                EXPECT_GT (paragraph.layout.getNumLines(), 1);
            }

            for (int i = 0; i < paragraph.layout.getNumLines(); ++i)
            {
                const auto extent = paragraph.layout.getLine (i).getLineBoundsX();
                EXPECT_GE (extent.getStart(), 0.0f);
                EXPECT_LE (extent.getEnd(), paragraph.bounds.getWidth()) << "line " << i;
            }
        }
    }
}
