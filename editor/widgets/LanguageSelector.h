#pragma once

#include "editor/text/LyrLookAndFeel.h"
#include "editor/text/UiLanguage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace lyr
{
// How a language button of a given size is drawn: s = height / 25.
struct LanguageButtonGeometry
{
    juce::Rectangle<float> background; // inset by s on every side
    float cornerSize = 0.0f;           // 3 s
    float textHeight = 0.0f;           // 13 s
};

LanguageButtonGeometry getLanguageButtonGeometry (juce::Rectangle<float> buttonBounds) noexcept;

// Three buttons in the editor's top bar, "EN", "中" and "日", for English, Simplified
// Chinese and Japanese. A click only reports the button's language: the editor
// applies it and then calls setLanguage, which is what lights the button up.
//
// Threads: message thread only.
class LanguageSelector : public juce::Component
{
public:
    // One language button; its text is its name.
    class Choice : public juce::Button
    {
    public:
        Choice (const juce::String& buttonText, const LyrLookAndFeel& lookAndFeel);
        ~Choice() override;

        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    private:
        const LyrLookAndFeel* lookAndFeel;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Choice)
    };

    explicit LanguageSelector (const LyrLookAndFeel& lookAndFeel);
    ~LanguageSelector() override;

    // Lights the button of the look-and-feel's current language, and only it.
    void setLanguage();

    void resized() override;

    // The button of `language`.
    Choice& getChoice (UiLanguage language) const;

    std::function<void (UiLanguage)> onLanguageChanged;

private:
    const LyrLookAndFeel& lookAndFeel;
    std::array<std::unique_ptr<Choice>, 3> choices; // index = the language's value

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LanguageSelector)
};
} // namespace lyr
