// The three standard-pitch knobs in one place, of which the input mode picks the one
// shown.

#include "editor/widgets/LinkedPitchKnob.h"
#include "support/ParameterGestureLog.h"
#include "support/ValueEditorInput.h"

#include <gtest/gtest.h>

namespace
{
// Each test gets a fresh processor whose parameter tree the linked knob is built from.
class LinkedPitchKnobTest : public ::testing::Test
{
protected:
    // Modes 0, 1 and 2 select the cents, A4 and crystal knobs, in the same order as getKnob's
    // indices.
    void setMode (int mode) { host.setPlain ("standardPitchInputMode", (float) mode); }

    lyr::test::ProcessorUnderTest host;
    lyr::LyrLookAndFeel lookAndFeel;
};
} // namespace

TEST_F (LinkedPitchKnobTest, holdsTheCentsA4AndCrystalKnobsInModeOrderAllCaptionedTune)
{
    lyr::LinkedPitchKnob linked (host.processor.getParameterTree(), lookAndFeel);

    ASSERT_EQ (linked.getNumKnobs(), 3);
    // The index of each ID in this array is the mode that shows it.
    const char* const ids[] = { "standardPitchCents", "standardPitchA4Hz", "standardPitchCrystalKHz" };

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (linked.getKnob (i).getValueName(), ids[i]);
        EXPECT_EQ (linked.getKnob (i).getCaptionLabel().getText(), "Tune");
        // All three knobs stay children of the linked component, even while they are hidden.
        EXPECT_EQ (linked.getKnob (i).getParentComponent(), &linked);
    }
}

TEST_F (LinkedPitchKnobTest, showsOnlyTheKnobTheInputModeSelects)
{
    struct Case
    {
        int mode;
        const char* text;
    };

    // With cents at 0, the shown texts of the A4 and crystal knobs are the ones listed in the
    // cases below.
    host.setPlain ("standardPitchCents", 0.0f);
    lyr::LinkedPitchKnob linked (host.processor.getParameterTree(), lookAndFeel);

    // The cases end on mode 0, so switching back to the first knob is tested too.
    for (const auto& c : { Case { 1, "440.00 Hz" }, Case { 2, "32000.000 kHz" }, Case { 0, "0 cents" } })
    {
        setMode (c.mode);
        // The mode has changed in the host only. Visibility and texts follow it only once refresh
        // is called.
        linked.refresh();

        EXPECT_EQ (linked.getVisibleKnobIndex(), c.mode);

        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (linked.getKnob (i).isVisible(), i == c.mode) << c.mode << " " << i;

        EXPECT_EQ (linked.getKnob (c.mode).getValueEditor().getText(), c.text);
    }
}

TEST_F (LinkedPitchKnobTest, picksTheVisibleKnobAlreadyWhenMade)
{
    // The mode is set before construction, so only the constructor can have picked knob 1.
    setMode (1);
    lyr::LinkedPitchKnob linked (host.processor.getParameterTree(), lookAndFeel);

    EXPECT_FALSE (linked.getKnob (0).isVisible());
    EXPECT_TRUE (linked.getKnob (1).isVisible());
    EXPECT_FALSE (linked.getKnob (2).isVisible());
}

TEST_F (LinkedPitchKnobTest, givesEveryKnobItsWholeBounds)
{
    lyr::LinkedPitchKnob linked (host.processor.getParameterTree(), lookAndFeel);
    // The offset 10, 20 moves only the linked component. Each knob gets the whole area at local
    // origin 0, 0.
    linked.setBounds (10, 20, 86, 129);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (linked.getKnob (i).getBounds(), juce::Rectangle<int> (0, 0, 86, 129));
}

TEST_F (LinkedPitchKnobTest, refreshKeepsTextBeingTypedAndFollowsOtherChanges)
{
    setMode (1);
    host.setPlain ("standardPitchA4Hz", 440.0f);
    lyr::LinkedPitchKnob linked (host.processor.getParameterTree(), lookAndFeel);
    linked.setBounds (0, 0, 86, 129);
    auto& a4 = linked.getKnob (1).getValueEditor();

    // The double-click opens the A4 value editor for typing.
    lyr::test::doubleClick (a4, { 20.0f, 5.0f });
    lyr::test::typeKeys (a4, "43");
    host.setPlain ("standardPitchA4Hz", 442.0f);
    // A refresh during typing must keep "43" even though the host value changed.
    linked.refresh();
    EXPECT_EQ (a4.getText(), "43");

    lyr::test::pressReturn (a4);
    // Return commits the typed text, and the editor then shows 220.00 Hz.
    EXPECT_EQ (a4.getText(), "220.00 Hz"); // 43 Hz is below the range

    host.setPlain ("standardPitchA4Hz", 442.0f);
    // Once typing has ended, refresh shows the host's value again.
    linked.refresh();
    EXPECT_EQ (a4.getText(), "442.00 Hz");
}

TEST_F (LinkedPitchKnobTest, aDragOnTheVisibleKnobIsOneGestureOfItsParameterAlone)
{
    setMode (1);
    host.setPlain ("standardPitchA4Hz", 440.0f);
    lyr::LinkedPitchKnob linked (host.processor.getParameterTree(), lookAndFeel);
    linked.setBounds (0, 0, 86, 129);

    // A negative y offset drags upward from the knob's centre column, which raises the value.
    lyr::test::dragBy (linked.getKnob (1), { 43.0f, 40.0f }, -30.96f);

    EXPECT_GT (host.plain ("standardPitchA4Hz"), 440.0f);
    // The log must record exactly one gesture on the A4 parameter.
    EXPECT_EQ (host.shape ("standardPitchA4Hz"), "[v]");
    // The other inputs follow the A4 value without gestures of their own.
    EXPECT_EQ (host.gestureEventsOfOthers ("standardPitchA4Hz"), 0);
}
