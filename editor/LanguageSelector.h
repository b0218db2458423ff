#pragma once

#include "editor/LyrLookAndFeel.h"

#include <functional>

namespace lyr
{
// Placeholder until the language selector lands.
class LanguageSelector : public juce::Component
{
public:
    explicit LanguageSelector (LyrLookAndFeel& lookAndFeel);
    std::function<void (UiLanguage)> onLanguageChanged;
    void setLanguage();

private:
    LyrLookAndFeel& lookAndFeel;
};
} // namespace lyr
