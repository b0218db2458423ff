/*
 * Declares the about page, which keeps references to a look-and-feel and a main vector document,
 * so both must outlive it; public fields carry its layout state and link hover.
 */
#pragma once

#include "editor/LyrLookAndFeel.h"
#include "editor/VectorUiDocument.h"

#include <optional>
#include <vector>

namespace lyr
{
struct AboutParagraph
{
};

// Placeholder until the about page lands: draws its background only.
class AboutPage
{
public:
    AboutPage (const LyrLookAndFeel& lookAndFeel, const VectorUiDocument& mainDocument, const VectorUiDocument& makerLogo,
               const VectorUiDocument& studioLogo);
    void layout();
    void paint (juce::Graphics& g);
    juce::String getLinkAt (juce::Point<float> designPoint) const;

    juce::var layoutDocument;
    std::vector<AboutParagraph> paragraphs;
    // Empty until layout() first runs, then the language the page was last laid out for.
    std::optional<UiLanguage> layoutLanguage;
    juce::String hoveredLink, pressedLink;

private:
    const LyrLookAndFeel& lookAndFeel;
    const VectorUiDocument& mainDocument;
};

bool isAllowedAboutLink (const juce::String& url);
} // namespace lyr
