#pragma once

#include "editor/panel/AboutLinks.h"
#include "editor/text/LyrLookAndFeel.h"
#include "editor/text/UiLanguage.h"
#include "editor/vector/VectorUiDocument.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

namespace lyr
{
// What the about page's version line and build stamp show.
inline constexpr const char* aboutVersionText = "1.0.4";
inline constexpr const char* aboutBuildStamp = "20261005-1923 UTC";

// A link inside a paragraph: its words are characters [start, end) of the text.
struct AboutLink
{
    juce::String id;
    juce::String url;
    juce::String label;
    juce::Range<int> range;
};

// Where a link's words lie, in design units: one area per laid-out run of them.
struct AboutLinkArea
{
    juce::Rectangle<float> bounds;
    juce::String url;
};

// One "paragraph" element of the about layout, laid out in the current language.
// The text is made as large as its "fontSize" allows while it still fits its box,
// which happens here, once per language, and never while painting. Message thread.
struct AboutParagraph
{
    AboutParagraph (const juce::var& element, const LyrLookAndFeel& lookAndFeel);

    // Draws the layout in its box with the links underlined; the link whose address
    // is `hoveredUrl` in the highlight colour.
    void paint (juce::Graphics& g, const juce::String& hoveredUrl) const;

    juce::String id;
    juce::String text;
    juce::Rectangle<float> bounds;
    juce::TextLayout layout;
    std::vector<AboutLink> links;
    std::vector<AboutLinkArea> linkAreas;
    float fittedFontSize = 0.0f;
};

// The text an element of the about layout shows in the look-and-feel's language:
// "zhText" in Simplified Chinese, else the language's entry of "translations", else
// the translation of "key", else "text".
juce::String pickLocalisedText (const juce::var& element, const LyrLookAndFeel& lookAndFeel);

// What a single-line text element shows: its localised text, followed by two blanks
// and the version for the "version" binding; only the build stamp for "build".
juce::String getAboutTextElementText (const juce::var& element, const LyrLookAndFeel& lookAndFeel);

// The about overlay: logos, headings, the version and build texts and the
// paragraphs with their links, placed by the embedded "AboutLayout.json" in the
// editor's 1000 x 660 design units, over the main document's about background.
// A missing or unreadable layout leaves only the background.
//
// Threads: message thread only (the editor's paint and mouse callbacks).
class AboutPage
{
public:
    // The documents are the editor's and must outlive the page.
    AboutPage (const LyrLookAndFeel& lookAndFeel, const VectorUiDocument& mainDocument,
               const VectorUiDocument& makerLogo, const VectorUiDocument& studioLogo);

    // Lays the paragraphs out again when the language differs from the one they were
    // laid out in, forgetting the hovered and pressed links; otherwise nothing.
    void layout();

    // Draws the page in design units (the caller has applied the design transform).
    void paint (juce::Graphics& g);

    // The address of the link under a design point: the first paragraph's first area
    // that holds the point (left and top edges inside, right and bottom outside);
    // "" for none.
    juce::String getLinkAt (juce::Point<float> designPoint) const;

    juce::var layoutDocument;
    std::vector<AboutParagraph> paragraphs;
    std::optional<UiLanguage> layoutLanguage;
    juce::String hoveredLink;
    juce::String pressedLink;

private:
    void paintTextElement (juce::Graphics& g, const juce::var& element, juce::Rectangle<float> box) const;

    const LyrLookAndFeel& lookAndFeel;
    const VectorUiDocument& mainDocument;
    const VectorUiDocument& makerLogo;
    const VectorUiDocument& studioLogo;
};
} // namespace lyr
