// The control panel's round on/off button, on the instrument's own parameter tree:
// a bool parameter in plain mode, the velocity curve in choice mode, and what the host
// hears of each click.

#include "editor/widgets/DotToggle.h"
#include "editor/widgets/SpeakerPairChoice.h"

#include "support/ChoiceWidgetStage.h"
#include "support/ParameterGestureLog.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using lyr::test::mouseEventAt;

class DotToggleTest : public ::testing::Test
{
protected:
    lyr::test::ProcessorUnderTest instrument;
    lyr::test::ChoiceWidgetStage stage;

    std::unique_ptr<lyr::DotToggle> make (const juce::String& id, bool choiceMode)
    {
        auto toggle = std::make_unique<lyr::DotToggle> (instrument.parameter (id), choiceMode);
        stage.place (*toggle, { 470, 7, 20, 20 });
        return toggle;
    }

    static void click (lyr::DotToggle& toggle) { toggle.mouseUp (mouseEventAt (toggle, { 10.0f, 10.0f })); }
};

juce::String gesture (const char* id, int plain)
{
    return juce::String ("begin ") + id + ", " + id + "=" + juce::String (plain) + ", end " + id;
}
} // namespace

TEST_F (DotToggleTest, inPlainModeEachClickFlipsTheBoolInOneGesture)
{
    instrument.setPlain ("irEnabled", 0.0f);
    auto toggle = make ("irEnabled", false);
    EXPECT_FALSE (toggle->isOn());

    for (int expected : { 1, 0, 1 })
    {
        click (*toggle);
        EXPECT_EQ (toggle->isOn(), expected == 1);
        EXPECT_EQ (instrument.log.text(), gesture ("irEnabled", expected));
        instrument.log.clear();
    }
}

TEST_F (DotToggleTest, theTurnOnCallbackRunsFirstAndOnlyWhenTurningOn)
{
    instrument.setPlain ("irEnabled", 0.0f);
    auto toggle = make ("irEnabled", false);
    int calls = 0;
    toggle->onTurnOn = [&] {
        ++calls;
        instrument.log.note ("turn on");
    };

    click (*toggle);
    EXPECT_EQ (instrument.log.text(), "turn on, " + gesture ("irEnabled", 1));
    instrument.log.clear();

    click (*toggle);
    EXPECT_EQ (instrument.log.text(), gesture ("irEnabled", 0));
    EXPECT_EQ (calls, 1);
}

TEST_F (DotToggleTest, switchingTheSpeakerOnFromTheIdentityPicksAPairFirst)
{
    instrument.setPlain ("irEnabled", 0.0f);
    instrument.setPlain ("irIndex", 0.0f);
    instrument.setPlain ("farIrIndex", 0.0f);
    auto toggle = make ("irEnabled", false);
    auto& tree = instrument.processor.getParameterTree();
    toggle->onTurnOn = [&tree] { lyr::applyDefaultSpeakerPair (tree, [] { return std::array<int, 4> { -1, -1, 3, 4 }; }); };

    click (*toggle);
    EXPECT_EQ (instrument.log.text(),
               gesture ("irIndex", 3) + ", " + gesture ("farIrIndex", 4) + ", " + gesture ("irEnabled", 1));
}

TEST_F (DotToggleTest, inChoiceModeItSwitchesBetweenFixedAndTheCurveItLastHad)
{
    struct Case
    {
        float start;                // the curve when the toggle is made
        std::vector<float> setBy;   // curves set from elsewhere before the clicks, in order
        std::vector<int> afterEach; // the curve after each click
    };

    const Case cases[] = {
        { 2, {}, { 3, 2, 3, 2 } }, // "Hard": off, back to "Hard"
        { 1, {}, { 3, 1 } },
        { 0, {}, { 3, 0 } },
        { 3, {}, { 0, 3, 0 } }, // "Fixed" at the start: "Linear" comes back
        { 2, { 1 }, { 3, 1 } }, // the curve it sees at the click is the one it keeps
        { 2, { 3 }, { 0 } },    // turned off elsewhere before it ever saw a curve
    };

    for (const auto& c : cases)
    {
        instrument.setPlain ("velocityCurve", c.start);
        auto toggle = make ("velocityCurve", true);

        for (float curve : c.setBy)
            instrument.setPlain ("velocityCurve", curve);

        for (int expected : c.afterEach)
        {
            const bool wasOn = toggle->isOn();
            click (*toggle);
            EXPECT_EQ (instrument.log.text(), gesture ("velocityCurve", expected)) << c.start;
            EXPECT_NE (toggle->isOn(), wasOn);
            EXPECT_EQ (toggle->isOn(), expected != 3);
            instrument.log.clear();
        }
    }
}

TEST_F (DotToggleTest, inChoiceModeTheTurnOnCallbackRunsWhenLeavingFixed)
{
    instrument.setPlain ("velocityCurve", 3.0f);
    auto toggle = make ("velocityCurve", true);
    int calls = 0;
    toggle->onTurnOn = [&calls] { ++calls; };
    click (*toggle);
    click (*toggle);
    EXPECT_EQ (calls, 1);
}

TEST_F (DotToggleTest, inChoiceModeAParameterWithoutChoicesIsAlwaysOn)
{
    // "irWet" is continuous: it has no value strings at all.
    instrument.setPlain ("irWet", 0.6f);
    auto toggle = make ("irWet", true);
    EXPECT_TRUE (toggle->isOn());
    click (*toggle);
    EXPECT_TRUE (toggle->isOn());
    EXPECT_EQ (instrument.log.text(), gesture ("irWet", 0));
}

TEST_F (DotToggleTest, drawsTheLitDotOnlyWhenOn)
{
    auto toggle = make ("irEnabled", false);
    const auto centre = [&] {
        return toggle->createComponentSnapshot (toggle->getLocalBounds(), false, 1.0f).getPixelAt (10, 10);
    };

    instrument.setPlain ("irEnabled", 1.0f);
    EXPECT_EQ (centre().getARGB(), 0xffed504bu);
    instrument.setPlain ("irEnabled", 0.0f);
    EXPECT_EQ (centre().getARGB(), 0xff30363eu);
}
