#pragma once

#include "editor/text/LyrLookAndFeel.h"
#include "editor/widgets/PrecisionKnob.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace lyr
{
// The three standard-pitch knobs (cents, A4 in Hz, crystal in kHz, all captioned
// "Tune" and told apart by the unit their value text shows) stacked in one place, of
// which only the one "standardPitchInputMode" selects is shown.
//
// Threads: message thread only.
class LinkedPitchKnob : public juce::Component
{
public:
    // `parameters` and `lookAndFeel` are borrowed and must outlive this component.
    LinkedPitchKnob (juce::AudioProcessorValueTreeState& parameters, const LyrLookAndFeel& lookAndFeel);
    ~LinkedPitchKnob() override;

    // Shows the knob of the current input mode and refreshes every knob (not forced).
    void refresh();

    int getNumKnobs() const noexcept { return (int) knobs.size(); }

    // Knob `index` in input-mode order: cents, A4 Hz, crystal kHz.
    PrecisionKnob& getKnob (int index) const;

    // The knob the input mode selects.
    int getVisibleKnobIndex() const noexcept;

    void resized() override;

private:
    juce::RangedAudioParameter* modeParameter = nullptr;
    std::vector<std::unique_ptr<PrecisionKnob>> knobs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LinkedPitchKnob)
};
} // namespace lyr
