/*
 * Builds a row of three toggle-style language buttons whose index is the language's value. A click
 * only calls onLanguageChanged with that language; setLanguage, called by the owner afterwards, is
 * what moves the lit state. Each button paints itself from a geometry scaled to its height.
 */
#include "editor/widgets/LanguageSelector.h"

namespace lyr
{
namespace
{
const juce::Colour chosenBackground (0xff343a40);
const juce::Colour highlightedBackground (0xff2b3036);
const juce::Colour restingBackground (0xff202327);
const juce::Colour chosenText (0xffef5650);
const juce::Colour restingText (0xffbdc4ca);

constexpr const char* buttonTexts[] = { "EN", "\xe4\xb8\xad", "\xe6\x97\xa5" }; // EN, 中, 日
} // namespace

LanguageButtonGeometry getLanguageButtonGeometry (juce::Rectangle<float> buttonBounds) noexcept
{
    // With a height of 25, s = 1, giving a 1-pixel inset, corner 3 and text 13; a height of 50
    // doubles each of these.
    const float s = buttonBounds.getHeight() / 25.0f;
    LanguageButtonGeometry geometry;
    // jmax keeps a button narrower than 2 s from getting a negative width.
    geometry.background = { buttonBounds.getX() + s, buttonBounds.getY() + s,
                            juce::jmax (buttonBounds.getWidth() - 2.0f * s, 0.0f),
                            juce::jmax (buttonBounds.getHeight() - 2.0f * s, 0.0f) };
    geometry.cornerSize = 3.0f * s;
    geometry.textHeight = 13.0f * s;
    return geometry;
}

LanguageSelector::Choice::Choice (const juce::String& buttonText, const LyrLookAndFeel& lookAndFeelToUse)
    : juce::Button (buttonText),
      lookAndFeel (&lookAndFeelToUse)
{
}

LanguageSelector::Choice::~Choice() = default;

void LanguageSelector::Choice::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto geometry = getLanguageButtonGeometry (bounds);
    const bool chosen = getToggleState();

    // Chosen wins over highlighted, so hovering the current language does not dim it.
    g.setColour (chosen ? chosenBackground : (highlighted ? highlightedBackground : restingBackground));
    g.fillRoundedRectangle (geometry.background, geometry.cornerSize);

    g.setColour (chosen ? chosenText : restingText);
    // Every button, EN included, uses the cjk font role, so all three texts are set in the same
    // role.
    g.setFont (lookAndFeel->getUiFont ((int) UiFontRole::cjk, geometry.textHeight, false, false));
    g.drawText (getButtonText(), bounds, juce::Justification::centred, true);
}

LanguageSelector::LanguageSelector (const LyrLookAndFeel& lookAndFeelToUse)
    : lookAndFeel (lookAndFeelToUse)
{
    for (size_t i = 0; i < choices.size(); ++i)
    {
        auto& choice = choices[i];
        // Index i is used both as the text's position in buttonTexts and as the UiLanguage value,
        // so both must list the languages in the same order.
        choice = std::make_unique<Choice> (juce::String::fromUTF8 (buttonTexts[i]), lookAndFeel);
        choice->setComponentID ("lyr-language-" + juce::String ((int) i));
        // The language is captured by value, so each button always reports its own language
        // whatever the selector's state.
        choice->onClick = [this, language = static_cast<UiLanguage> (i)] {
            if (onLanguageChanged)
                onLanguageChanged (language);
        };
        addAndMakeVisible (*choice);
    }

    setLanguage();
}

LanguageSelector::~LanguageSelector()
{
    for (auto& choice : choices)
        choice.reset();

    onLanguageChanged = nullptr;
}

void LanguageSelector::setLanguage()
{
    for (size_t i = 0; i < choices.size(); ++i)
        choices[i]->setToggleState (static_cast<UiLanguage> (i) == lookAndFeel.currentLanguage, juce::dontSendNotification);

    repaint();
}

void LanguageSelector::resized()
{
    const int width = getWidth();
    const int count = (int) choices.size();

    for (int i = 0; i < count; ++i)
    {
        // Integer division spreads the remainder across the buttons: a width of 100 gives x 0, 33
        // and 66 with widths 33, 33 and 34, so the last button ends exactly at the width.
        const int x = i * width / count;
        choices[(size_t) i]->setBounds (x, 0, juce::jmax ((i + 1) * width / count - x, 0), juce::jmax (getHeight(), 0));
    }
}

LanguageSelector::Choice& LanguageSelector::getChoice (UiLanguage language) const
{
    // An out-of-range language is clamped to the first or last button instead of indexing past the
    // array.
    return *choices[(size_t) juce::jlimit (0, (int) choices.size() - 1, (int) language)];
}
} // namespace lyr
