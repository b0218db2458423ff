#pragma once

#include "editor/text/LyrLookAndFeel.h"
#include "editor/widgets/AnimatedChoiceMenu.h"
#include "editor/widgets/ChoiceMenuSlot.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace lyr
{
// Where the speaker stage holds the responses "1", "1f", "2" and "2f" as "irIndex"
// values, -1 for each one it lacks.
using SpeakerPairIndicesFunction = std::function<std::array<int, 4>()>;

// The BASIC page's speaker box: it sets the near and far speaker responses
// ("irIndex", "farIrIndex") together as one of two known pairs, and names the pair
// the two parameters form (or "No IR", or "Custom" for any other combination).
//
// Threads: message thread only.
class SpeakerPairChoice : public juce::Component
{
public:
    // The pair states getPairState reports besides the pair indices 0 and 1.
    static constexpr int noImpulseResponse = -1;
    static constexpr int customPair = -2;

    SpeakerPairChoice (juce::RangedAudioParameter& irIndex, juce::RangedAudioParameter& farIrIndex,
                       const LyrLookAndFeel& lookAndFeel, SpeakerPairIndicesFunction getSpeakerPairIndices);
    ~SpeakerPairChoice() override;

    // The menu's options, pair 0 then pair 1.
    static juce::StringArray getPairOptions();

    // 0 or 1 when the two parameters hold that pair, noImpulseResponse when both are
    // 0, else customPair.
    int getPairState() const;

    // Sets pair `pair` (clamped to 0..1): "irIndex", then "farIrIndex", each in its
    // own change gesture. Nothing happens when the speaker stage lacks a response of
    // the pair.
    void selectPair (int pair);

    // The open menu (opening, open or closing), or null.
    AnimatedChoiceMenu* getMenu() const noexcept { return menu.get(); }

    // The clock the menus animate on (tests).
    void setMenuClock (AnimatedChoiceMenu::Clock clock);

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

private:
    juce::RangedAudioParameter& irIndex;
    juce::RangedAudioParameter& farIrIndex;
    const LyrLookAndFeel& lookAndFeel;
    SpeakerPairIndicesFunction getSpeakerPairIndices;
    ChoiceMenuSlot menu;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpeakerPairChoice)
};

// What switching the speaker stage on does: when both "irIndex" and "farIrIndex" are
// at 0 (the identity response), selects the first speaker pair the stage has, each
// parameter in its own change gesture. Any other setting is left as it is.
// Message thread.
void applyDefaultSpeakerPair (juce::AudioProcessorValueTreeState& tree,
                              const SpeakerPairIndicesFunction& getSpeakerPairIndices);
} // namespace lyr
