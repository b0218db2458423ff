#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace lyr
{
// The near/far distance slider of the output page: a flat track filled up to the
// value and a round thumb. Its owner sets range, style and parameter attachment;
// it only draws itself.
//
// Threads: message thread only.
class AdvancedDistanceSlider : public juce::Slider
{
public:
    AdvancedDistanceSlider();
    ~AdvancedDistanceSlider() override;

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AdvancedDistanceSlider)
};
} // namespace lyr
