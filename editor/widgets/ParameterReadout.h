#pragma once

#include "editor/text/LyrLookAndFeel.h"
#include "editor/widgets/DoubleClickValueEditor.h"
#include "editor/widgets/ParameterBinding.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace lyr
{
// A readout row of the parameter pages: the translated label above the parameter's
// value text, which drags, steps by wheel and takes typed values with units.
//
// Threads: message thread only.
class ParameterReadout : public juce::Component,
                         public IParameterView
{
public:
    // `parameter` and `lookAndFeel` are borrowed and must outlive the readout;
    // `label` is English and drawn translated.
    ParameterReadout (juce::RangedAudioParameter& parameter, const LyrLookAndFeel& lookAndFeel,
                      const juce::String& parameterId, const juce::String& label);
    ~ParameterReadout() override;

    // Shows the current value, translated; never while the value is being typed.
    void refreshText();

    void refreshFromParameter() override { refreshText(); }

    DoubleClickValueEditor& getEditor() noexcept { return editor; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void visibilityChanged() override;

private:
    void commit();
    void wheel (const juce::MouseEvent& event, const juce::MouseWheelDetails& details);

    juce::RangedAudioParameter& parameter;
    ParameterBinding binding { parameter };
    const LyrLookAndFeel& lookAndFeel;
    juce::String parameterId;
    juce::String label;
    DoubleClickValueEditor editor;
    double wheelAccumulator = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterReadout)
};
} // namespace lyr
