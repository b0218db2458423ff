/*
 * Draws the about overlay from a JSON layout made of logos, dividers, single-line texts and
 * wrapped paragraphs. AboutPage::layout rebuilds the paragraphs only when the UI language changes.
 * Each AboutParagraph picks its localised text and keeps only links whose label occurs in that
 * text and whose address isAllowedAboutLink accepts. It then shrinks its font until the text fits
 * its box and records the rectangles its link words cover. paint runs layout first, then draws the
 * elements in document order, while getLinkAt hit-tests those rectangles for the hover and press
 * state.
 */
#include "editor/panel/AboutPage.h"

#include "editor/text/EditorResources.h"
#include "editor/text/TextLineBreaker.h"
#include "editor/text/UiTranslations.h"
#include "editor/vector/VectorUiPainter.h"

namespace lyr
{
namespace
{
const juce::Colour linkTextColour (0xffe6edf2);
const juce::Colour hoveredUnderlineColour (0xffff554c);
const juce::Colour underlineColour (0xff74818c);

constexpr float smallestShrinkingSize = 10.0f; // a paragraph at or below it stops shrinking
// The font shrinks in 0.25 steps, and a layout taller than its box by no more than 0.1 still
// counts as fitting.
constexpr float shrinkStep = 0.25f;
constexpr float fitTolerance = 0.1f;

const char* languageCode (UiLanguage language) noexcept
{
    switch (language)
    {
        case UiLanguage::SimplifiedChinese: return "zh-CN";
        case UiLanguage::Japanese: return "ja";
        case UiLanguage::English:
        default: return "en";
    }
}

juce::Rectangle<float> boxOf (const juce::var& element)
{
    // A missing key converts to 0, so an element without a box gets an empty rectangle at the
    // origin.
    const auto number = [&] (const char* key) { return (float) (double) element[key]; };
    return { number ("x"), number ("y"), number ("width"), number ("height") };
}

// Without "visible" an element is shown; with it, as the value converts to a bool.
bool isVisible (const juce::var& element)
{
    const auto* object = element.getDynamicObject();
    return object == nullptr || ! object->hasProperty ("visible") || (bool) element["visible"];
}

// "#cbd0d5" is opaque 0xffcbd0d5; no colour at all reads as 0x000000ff, transparent.
juce::Colour colourOf (const juce::var& element)
{
    return juce::Colour ((juce::uint32) ("ff" + element["color"].toString().removeCharacters ("#")).getHexValue32());
}

juce::var elementsOf (const juce::var& document)
{
    // Anything that is not an object, such as an unparsed layout, yields a void var whose
    // getArray() is null, so callers skip all elements.
    return document.isObject() ? document["elements"] : juce::var();
}

juce::Font aboutFont (const LyrLookAndFeel& lookAndFeel, float size)
{
    return lookAndFeel.getUiFont ((int) UiFontRole::arimo, size, false, false);
}
} // namespace

juce::String pickLocalisedText (const juce::var& element, const LyrLookAndFeel& lookAndFeel)
{
    const auto language = lookAndFeel.currentLanguage;
    const auto* object = element.getDynamicObject();

    if (object == nullptr)
        return {};

    // zhText takes priority over translations, but only in Simplified Chinese.
    if (language == UiLanguage::SimplifiedChinese && object->hasProperty ("zhText"))
        return element["zhText"].toString();

    if (const auto* translations = element["translations"].getDynamicObject())
        if (translations->hasProperty (languageCode (language)))
            return translations->getProperty (languageCode (language)).toString();

    const auto& key = element["key"];

    // A key that is empty or not a string falls through to the plain text.
    if (key.isString() && key.toString().isNotEmpty())
        return translateUiText (key.toString(), language);

    return element["text"].toString();
}

juce::String getAboutTextElementText (const juce::var& element, const LyrLookAndFeel& lookAndFeel)
{
    const auto binding = element["binding"].toString();

    // The build binding ignores every text field of the element.
    if (binding == "build")
        return aboutBuildStamp;

    auto text = pickLocalisedText (element, lookAndFeel);

    // The version is appended after two spaces to the localised label.
    if (binding == "version")
        text << "  " << aboutVersionText;

    return text;
}

AboutParagraph::AboutParagraph (const juce::var& element, const LyrLookAndFeel& lookAndFeel)
    : id (element["id"].toString()),
      text (pickLocalisedText (element, lookAndFeel)),
      bounds (boxOf (element))
{
    const char* code = languageCode (lookAndFeel.currentLanguage);

    if (const auto* entries = element["links"].getArray())
    {
        for (const auto& entry : *entries)
        {
            // Labels are keyed by the same language code as translations; a label missing for this
            // language reads as empty, and the link is dropped.
            const auto label = entry["labels"][code].toString();
            const auto url = entry["url"].toString();
            // Only the label's first occurrence in the text becomes the link, covering characters
            // [start, start + length).
            const int start = label.isEmpty() ? -1 : text.indexOf (label);

            if (start >= 0 && isAllowedAboutLink (url))
                links.push_back ({ entry["id"].toString(), url, label, { start, start + label.length() } });
        }
    }

    // The link words are given the link colour inside the layout itself.
    std::vector<ColouredRange> linkWords;

    for (const auto& link : links)
        linkWords.push_back ({ link.range, linkTextColour });

    const auto colour = colourOf (element);
    float size = (float) (double) element["fontSize"];

    // JUCE's own layout breaks lines only at spaces, which leaves Chinese and
    // Japanese paragraphs on one line; the line breaker wraps them too.
    for (;;)
    {
        layout = layoutWrappedText (text, aboutFont (lookAndFeel, size), colour, bounds.getWidth(),
                                    juce::Justification::left, linkWords);

        // Shrinks while the text overflows by more than the tolerance and the size is above 10.
        // For example, 11 steps through 10.75, 10.5 and 10.25 to 10 and then stops, even if the
        // text is still too tall.
        if (layout.getHeight() - bounds.getHeight() > fitTolerance && size > smallestShrinkingSize)
            size -= shrinkStep;
        else
            break;
    }

    fittedFontSize = size;

    for (int i = 0; i < layout.getNumLines(); ++i)
    {
        const auto& line = layout.getLine (i);
        // A line's vertical extent around its baseline, moved into design units by the box's top.
        const auto vertical = juce::Range<float> (line.lineOrigin.y - line.ascent, line.lineOrigin.y + line.descent)
            + bounds.getY();

        for (const auto* run : line.runs)
        {
            // Empty runs would give zero-width areas, so they are skipped.
            if (run->glyphs.isEmpty())
                continue;

            const auto horizontal = run->getRunBoundsX() + line.lineOrigin.x + bounds.getX();

            for (const auto& link : links)
            {
                // Skips links whose half-open character range does not overlap this run's
                // characters.
                if (link.range.getStart() >= run->stringRange.getEnd() || run->stringRange.getStart() >= link.range.getEnd())
                    continue;

                // The area is clipped to the paragraph box, so underlines and hit areas never
                // reach outside it.
                const auto area = juce::Rectangle<float> (horizontal.getStart(), vertical.getStart(), horizontal.getLength(),
                                                          vertical.getLength())
                                      .getIntersection (bounds);

                if (area.getWidth() > 0.0f && area.getHeight() > 0.0f)
                    linkAreas.push_back ({ area, link.url });
            }
        }
    }
}

void AboutParagraph::paint (juce::Graphics& g, const juce::String& hoveredUrl) const
{
    // The saved state undoes the clip when paint returns.
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (bounds.getSmallestIntegerContainer());
    layout.draw (g, bounds);

    for (const auto& area : linkAreas)
    {
        g.setColour (area.url == hoveredUrl ? hoveredUnderlineColour : underlineColour);
        // The underline is a 0.65-unit strip starting one unit above the area's bottom edge.
        g.fillRect (juce::Rectangle<float> (area.bounds.getX(), area.bounds.getBottom() - 1.0f, area.bounds.getWidth(), 0.65f));
    }
}

AboutPage::AboutPage (const LyrLookAndFeel& lookAndFeelToUse, const VectorUiDocument& main,
                      const VectorUiDocument& maker, const VectorUiDocument& studio)
    : layoutDocument (loadEmbeddedJson ("AboutLayout.json")),
      lookAndFeel (lookAndFeelToUse),
      mainDocument (main),
      makerLogo (maker),
      studioLogo (studio)
{
}

void AboutPage::layout()
{
    const auto language = lookAndFeel.currentLanguage;

    // With the same language nothing is rebuilt, which lets paint call layout on every frame.
    if (layoutLanguage == language)
        return;

    paragraphs.clear();
    // Hover and press are cleared because the link areas they came from are about to be rebuilt.
    hoveredLink.clear();
    pressedLink.clear();

    if (const auto* elements = elementsOf (layoutDocument).getArray())
        for (const auto& element : *elements)
            if (element["kind"].toString() == "paragraph" && isVisible (element))
                paragraphs.emplace_back (element, lookAndFeel);

    layoutLanguage = language;
}

void AboutPage::paint (juce::Graphics& g)
{
    // Layout runs first, so a language change shows on the next paint.
    layout();

    VectorRenderOptions background;
    background.forceVisible = true; // hidden in the main panel, shown here
    VectorUiPainter (mainDocument, lookAndFeel).drawElementByName (g, juce::String::fromUTF8 ("关于界面背景"), background);

    const auto* elements = elementsOf (layoutDocument).getArray();

    if (elements == nullptr)
        return;

    for (const auto& element : *elements)
    {
        if (! isVisible (element))
            continue;

        const auto kind = element["kind"].toString();
        const auto box = boxOf (element);

        if (kind == "logo")
        {
            // Any logo asset other than that one name draws the maker logo.
            const auto& logo = element["asset"].toString() == "VeloranLabsLogo.lyrui" ? studioLogo : makerLogo;
            VectorUiPainter (logo, lookAndFeel).paint (g, box, nullptr, 0.0f, 0.0f);
            continue;
        }

        // The element's colour is set before dividers and text; paragraph text uses colours fixed
        // at layout time.
        g.setColour (colourOf (element));

        if (kind == "divider")
        {
            g.fillRect (box);
        }
        else if (kind == "paragraph")
        {
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (box.getSmallestIntegerContainer());
            const auto paragraphId = element["id"].toString();

            // Paragraphs are matched by id, and each one with this element's id is painted inside
            // the element's clip.
            for (const auto& paragraph : paragraphs)
                if (paragraph.id == paragraphId)
                    paragraph.paint (g, hoveredLink);
        }
        else
        {
            // Any kind other than logo, divider or paragraph is drawn as a single line of text.
            paintTextElement (g, element, box);
        }
    }
}

void AboutPage::paintTextElement (juce::Graphics& g, const juce::var& element, juce::Rectangle<float> box) const
{
    const auto text = getAboutTextElementText (element, lookAndFeel);
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (box.getSmallestIntegerContainer());
    g.setFont (aboutFont (lookAndFeel, (float) (double) element["fontSize"]));
    // Text too long for its box is shortened with an ellipsis.
    g.drawText (text, box, juce::Justification::centredLeft, true);
}

juce::String AboutPage::getLinkAt (juce::Point<float> designPoint) const
{
    for (const auto& paragraph : paragraphs)
        for (const auto& area : paragraph.linkAreas)
            if (area.bounds.contains (designPoint))
            {
                // Only a non-empty address is returned; an empty one stops the search in this
                // paragraph.
                if (area.url.isNotEmpty())
                    return area.url;

                break; // only the paragraph's first area that holds the point counts
            }

    return {};
}
} // namespace lyr
