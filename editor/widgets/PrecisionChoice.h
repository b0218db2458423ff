#pragma once

#include "editor/text/LyrLookAndFeel.h"
#include "editor/widgets/AnimatedChoiceMenu.h"
#include "editor/widgets/ChoiceMenuSlot.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace lyr
{
// The control panel's box for a choice parameter: it shows the current option and
// opens an animated option list on a click; the wheel steps one option per event.
// Every change is one change gesture the host sees.
//
// Threads: message thread only.
class PrecisionChoice : public juce::Component
{
public:
    PrecisionChoice (juce::AudioProcessorParameter& parameter, const LyrLookAndFeel& lookAndFeel,
                     const juce::String& parameterId);
    ~PrecisionChoice() override;

    // The options shown for `parameterId`, in the parameter's choice order: the panel's
    // own wording for the instrument's choices, else the parameter's value strings.
    static juce::StringArray getOptionNames (const juce::String& parameterId,
                                             const juce::AudioProcessorParameter& parameter);

    const juce::StringArray& getOptions() const noexcept { return options; }

    // The open menu (opening, open or closing), or null.
    AnimatedChoiceMenu* getMenu() const noexcept { return menu.get(); }

    // The clock the menus animate on (tests).
    void setMenuClock (AnimatedChoiceMenu::Clock clock);

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void visibilityChanged() override;

private:
    juce::AudioProcessorParameter& parameter;
    const LyrLookAndFeel& lookAndFeel;
    juce::StringArray options;
    ChoiceMenuSlot menu;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PrecisionChoice)
};
} // namespace lyr
