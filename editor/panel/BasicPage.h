#pragma once

#include "editor/panel/ControlPanelPage.h"
#include "editor/widgets/DotToggle.h"
#include "editor/widgets/LinkedPitchKnob.h"
#include "editor/widgets/PrecisionChoice.h"
#include "editor/widgets/PrecisionKnob.h"
#include "editor/widgets/SpeakerPairChoice.h"

#include <array>
#include <atomic>

namespace lyr
{
// The compact first page: three cards for standard pitch, velocity and the speaker.
// Message thread only.
class BasicPage : public IControlPanelPage
{
public:
    BasicPage (juce::AudioProcessorValueTreeState& parameters, LyrLookAndFeel& lookAndFeel,
               std::array<int, 4> speakerPairIndices);
    ~BasicPage() override;

    void refreshFromParameters() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // The three cards, in pixels.
    std::array<juce::Rectangle<int>, 3> getCardBounds() const;

    // How many times a parameter change made the page refresh its controls.
    int getRefreshCount() const noexcept { return refreshCount; }

    static constexpr int numWatched = 10;

    PrecisionChoice& getPitchModeChoice() noexcept { return pitchModeChoice; }
    DotToggle& getVelocityToggle() noexcept { return velocityToggle; }
    PrecisionChoice& getVelocityCurveChoice() noexcept { return velocityCurveChoice; }
    DotToggle& getSpeakerToggle() noexcept { return speakerToggle; }
    SpeakerPairChoice& getSpeakerPairChoice() noexcept { return speakerPairChoice; }
    LinkedPitchKnob& getPitchKnob() noexcept { return pitchKnob; }
    PrecisionKnob& getSensitivityKnob() noexcept { return sensitivityKnob; }
    PrecisionKnob& getMixKnob() noexcept { return mixKnob; }

private:
    std::array<float, numWatched> readWatchedValues() const;

    juce::AudioProcessorValueTreeState& parameters;
    LyrLookAndFeel& lookAndFeel;
    std::array<int, 4> speakerPairs;
    PrecisionChoice pitchModeChoice;
    LinkedPitchKnob pitchKnob;
    DotToggle velocityToggle;
    PrecisionChoice velocityCurveChoice;
    PrecisionKnob sensitivityKnob;
    DotToggle speakerToggle;
    SpeakerPairChoice speakerPairChoice;
    PrecisionKnob mixKnob;
    // Looked up once: a lookup by name on every frame costs more than the rest of it.
    std::array<std::atomic<float>*, numWatched> watchedValues {};
    std::array<float, numWatched> cachedValues {};
    int refreshCount = 0;
};
} // namespace lyr
