/*
 * Draws the about page as its background element alone; layout only records the language, no point
 * yields a link and no link is allowed.
 */
#include "editor/AboutPage.h"

namespace lyr
{
AboutPage::AboutPage (const LyrLookAndFeel& laf, const VectorUiDocument& main, const VectorUiDocument&,
                      const VectorUiDocument&)
    : lookAndFeel (laf), mainDocument (main)
{
}

void AboutPage::layout() { layoutLanguage = lookAndFeel.currentLanguage; }

void AboutPage::paint (juce::Graphics& g)
{
    VectorRenderOptions options;
    options.forceVisible = true;
    // The element is looked up by its name, given as UTF-8.
    mainDocument.drawElementByName (g, juce::String::fromUTF8 ("关于界面背景"), lookAndFeel, options);
}

juce::String AboutPage::getLinkAt (juce::Point<float>) const { return {}; }

bool isAllowedAboutLink (const juce::String&) { return false; }
} // namespace lyr
