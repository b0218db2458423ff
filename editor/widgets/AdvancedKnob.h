#pragma once

#include "editor/text/LyrLookAndFeel.h"
#include "editor/widgets/PrecisionKnob.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace lyr
{
// A knob of the parameter pages' knob rows: a PrecisionKnob that shows and reads
// values as the rows' readouts do, with the row's translated label drawn across the
// place of its (blank) caption.
//
// Threads: message thread only.
class AdvancedKnob : public juce::Component
{
public:
    // `parameter` and `lookAndFeel` are borrowed and must outlive the knob; `label` is
    // English and drawn translated.
    AdvancedKnob (juce::AudioProcessorParameter& parameter, const LyrLookAndFeel& lookAndFeel,
                  const juce::String& parameterId, const juce::String& label);
    ~AdvancedKnob() override;

    PrecisionKnob& getKnob() noexcept { return knob; }

    void resized() override;
    void paintOverChildren (juce::Graphics& g) override;

private:
    PrecisionKnob knob;
    const LyrLookAndFeel& lookAndFeel;
    juce::String label;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AdvancedKnob)
};
} // namespace lyr
