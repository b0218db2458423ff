#pragma once

#include "editor/widgets/ParameterBinding.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace lyr
{
// The control panel's round on/off button. In plain mode it switches a bool
// parameter. In choice mode it switches the velocity curve between "Fixed" (choice 3:
// velocity off) and the curve it last had, so turning velocity back on restores the
// user's curve. Every click is one change gesture the host sees.
//
// Threads: message thread only.
class DotToggle : public juce::Component
{
public:
    // The choice index that means off in choice mode ("Fixed").
    static constexpr int offChoice = 3;

    DotToggle (juce::AudioProcessorParameter& parameter, bool choiceMode);
    ~DotToggle() override;

    // Called before the parameter is switched on (only then).
    std::function<void()> onTurnOn;

    bool isOn() const;

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    juce::AudioProcessorParameter& parameter;
    ParameterBinding binding { parameter };
    bool choiceMode;
    int rememberedChoice = 0;

    int countChoices() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DotToggle)
};
} // namespace lyr
