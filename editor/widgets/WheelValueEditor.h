#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace lyr
{
// A text editor whose mouse-wheel gestures go to its owner, so a value text steps
// its parameter the way the control around it does.
//
// Threads: message thread only.
class WheelValueEditor : public juce::TextEditor
{
public:
    WheelValueEditor();
    ~WheelValueEditor() override;

    // Takes every wheel event when set; without it the text scrolls when it can,
    // else the event goes to the parent.
    std::function<void (const juce::MouseEvent&, const juce::MouseWheelDetails&)> onWheel;

    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WheelValueEditor)
};
} // namespace lyr
