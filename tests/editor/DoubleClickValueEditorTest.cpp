// The value text: a drag surface until double-clicked, then a text field whose every
// end commits; each drag is one change gesture the host sees, opened only once the
// pointer has really moved.

#include "editor/widgets/DoubleClickValueEditor.h"
#include "editor/text/LyrLookAndFeel.h"
#include "support/ParameterGestureLog.h"
#include "support/ValueEditorInput.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using lyr::test::mouseEventAt;

const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);
const juce::ModifierKeys ctrl (juce::ModifierKeys::ctrlModifier);
// The centre of the 80 by 20 box that configure gives the editor; the helpers below keep x here
// and move only y, so every drag is purely vertical.
const juce::Point<float> middle { 40.0f, 10.0f };

// Each test gets its own host and editor; calls records the drag, commit and wheel callbacks in
// the order they fire, so a test can check which comes first.
class DoubleClickValueEditorTest : public ::testing::Test
{
protected:
    // Binds the editor to the host's parameter and sets the four-character text "text", which is
    // why a double-click is expected to select the range 0 to 4.
    void configure (const char* id)
    {
        // The callback runs for each drag step that moved the value; dragChanges counts those
        // steps and calls logs each one as "drag".
        editor.configure (host.parameter (id), id, [this] {
            ++dragChanges;
            calls.push_back ("drag");
        });
        editor.setBounds (0, 0, 80, 20);
        editor.setText ("text", juce::dontSendNotification);
        editor.onCommit = [this] { calls.push_back ("commit"); };
        editor.onWheel = [this] (const juce::MouseEvent&, const juce::MouseWheelDetails&) { calls.push_back ("wheel"); };
    }

    // press and moveTo default to the left button; release sends no modifiers at all.
    void press (juce::Point<float> at, juce::ModifierKeys mods = left) { editor.mouseDown (mouseEventAt (editor, at, mods)); }
    void moveTo (float y, juce::ModifierKeys mods = left) { editor.mouseDrag (mouseEventAt (editor, { middle.x, y }, mods)); }
    void release() { editor.mouseUp (mouseEventAt (editor, middle, {})); }

    // Puts the editor into typing mode, then empties calls, so a test sees only what its own later
    // steps trigger.
    void startEditing()
    {
        lyr::test::doubleClick (editor, middle);
        ASSERT_TRUE (editor.isEditing());
        calls.clear();
    }

    lyr::test::ProcessorUnderTest host;
    lyr::DoubleClickValueEditor editor;
    int dragChanges = 0;
    std::vector<std::string> calls;
};
} // namespace

// Checked before configure: an editor with no parameter is already read-only, unfocusable and
// empty; the resize cursor is checked only once a parameter is bound.
TEST_F (DoubleClickValueEditorTest, startsAsAReadOnlyDragSurfaceWithoutFocusOrCaret)
{
    EXPECT_TRUE (editor.isReadOnly());
    EXPECT_FALSE (editor.getWantsKeyboardFocus());
    EXPECT_FALSE (editor.isCaretVisible());
    EXPECT_TRUE (editor.getText().isEmpty());
    EXPECT_FALSE (editor.isEditing());

    configure ("sustain");
    EXPECT_EQ (editor.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));
}

TEST_F (DoubleClickValueEditorTest, aClickOrAJitterUnderThreePixelsChangesNothingAndOpensNoGesture)
{
    configure ("sustain");
    host.setPlain ("sustain", 0.5f);

    // Each move is 2.9 px from the press, under the 3 px threshold, so even the 5.8 px between the
    // two moves opens nothing.
    press (middle);
    moveTo (middle.y - 2.9f);
    moveTo (middle.y + 2.9f);
    release();

    // An empty shape means the host saw no begin, no value and no end for the parameter.
    EXPECT_EQ (host.shape ("sustain"), "");
    EXPECT_FLOAT_EQ (host.plain ("sustain"), 0.5f);
    EXPECT_EQ (dragChanges, 0);
}

TEST_F (DoubleClickValueEditorTest, theFirstMoveOfThreePixelsOpensTheGestureAndCountsInFull)
{
    configure ("sustain");
    host.setPlain ("sustain", 0.5f);

    press (middle);
    moveTo (middle.y - 2.0f);
    EXPECT_EQ (host.shape ("sustain"), "");

    // Measured from the press, so the ignored 2 pixels are not lost: 24 px = 0.1.
    moveTo (middle.y - 24.0f);
    // "[v" is a gesture that has begun and changed the value but has no end yet; the end arrives
    // only with the release.
    EXPECT_EQ (host.shape ("sustain"), "[v");
    EXPECT_NEAR (host.plain ("sustain"), 0.6f, 1.0e-6f);

    release();
    EXPECT_EQ (host.shape ("sustain"), "[v]");
}

TEST_F (DoubleClickValueEditorTest, sweepsTheRangeIn240PixelsTenTimesFinerWithShiftFourTimesCoarserWithCtrl)
{
    struct Case
    {
        juce::ModifierKeys mods;
        float start, dy, expected;
    };

    // At 240 px per range, -120 px adds 0.5 and 48 px down takes off 0.2; 600 px down would take
    // off 2.5 and stops at 0. Shift's -120 px adds 0.05, Ctrl's -30 px adds 0.5 and its 12 px
    // takes off 0.2. A negative dy is upward and raises the value.
    const Case cases[] = {
        { {}, 0.5f, -120.0f, 1.0f },     // half the sweep up from the middle reaches the top
        { {}, 0.5f, 48.0f, 0.3f },       // down lowers
        { {}, 0.5f, 600.0f, 0.0f },      // clamps, no wrap
        { shift, 0.5f, -120.0f, 0.55f }, // fine: 2400 px per range
        { ctrl, 0.5f, -30.0f, 1.0f },    // coarse: 60 px per range
        { ctrl, 0.5f, 12.0f, 0.3f },
    };

    configure ("sustain");

    for (const auto& c : cases)
    {
        host.setPlain ("sustain", c.start);
        // The checks below require each case to end with a closed gesture and no drag in progress,
        // so every case is a gesture of its own.
        lyr::test::dragBy (editor, middle, c.dy, c.mods);

        EXPECT_NEAR (host.plain ("sustain"), c.expected, 1.0e-6f) << c.dy << " " << c.mods.getRawFlags();
        EXPECT_EQ (host.shape ("sustain"), "[v]") << c.dy;
        // Dragging sustain must open no gesture on any other parameter.
        EXPECT_EQ (host.gestureEventsOfOthers ("sustain"), 0);
        EXPECT_FALSE (editor.isDragging());
    }
}

TEST_F (DoubleClickValueEditorTest, reportsADragChangeOnlyWhenTheParameterMoved)
{
    configure ("sustain");
    host.setPlain ("sustain", 1.0f);

    press (middle);
    // Already at 1.0, an upward move cannot change the value, so the drag callback stays silent.
    moveTo (middle.y - 10.0f); // already at the top
    EXPECT_EQ (dragChanges, 0);
    moveTo (middle.y + 14.0f); // 24 px down from the last position: -0.1
    EXPECT_EQ (dragChanges, 1);
    release();

    EXPECT_NEAR (host.plain ("sustain"), 0.9f, 1.0e-6f);
    EXPECT_EQ (host.shape ("sustain"), "[v]");
}

TEST_F (DoubleClickValueEditorTest, quantisationLevelsSkipOneGoingUpToTwoAndDownToZero)
{
    configure ("envelopeQuantizationLevels");
    host.setPlain ("envelopeQuantizationLevels", 0.0f);

    // 3 px with shift is 0.64 of a level, which snaps to 1.
    lyr::test::dragBy (editor, middle, -3.0f, shift, 1);
    // The snap to 1 is not kept: the value lands on 2, passing over level 1.
    EXPECT_FLOAT_EQ (host.plain ("envelopeQuantizationLevels"), 2.0f);
    EXPECT_EQ (host.shape ("envelopeQuantizationLevels"), "[v]");

    // Cleared so that the shape check after the second drag covers that drag alone.
    host.log.clear();
    lyr::test::dragBy (editor, middle, 3.0f, shift, 1);
    // The same 3 px downward from 2 goes straight to 0, again passing over level 1.
    EXPECT_FLOAT_EQ (host.plain ("envelopeQuantizationLevels"), 0.0f);
    EXPECT_EQ (host.shape ("envelopeQuantizationLevels"), "[v]");
}

TEST_F (DoubleClickValueEditorTest, ignoresOtherButtonsAndAnUnconfiguredParameter)
{
    // Before configure there is no parameter, so a left-button drag starts nothing.
    press (middle);
    moveTo (middle.y - 50.0f);
    release();
    EXPECT_FALSE (editor.isDragging());

    configure ("sustain");
    host.setPlain ("sustain", 0.5f);
    // A right-button press followed by the same drag changes neither the value nor the host's
    // gesture record.
    press (middle, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    moveTo (middle.y - 50.0f);
    release();

    EXPECT_EQ (host.shape ("sustain"), "");
    EXPECT_FLOAT_EQ (host.plain ("sustain"), 0.5f);
}

TEST_F (DoubleClickValueEditorTest, aDoubleClickStartsTypingWithEverythingSelectedAndNoGesture)
{
    configure ("sustain");
    lyr::test::doubleClick (editor, middle);

    EXPECT_TRUE (editor.isEditing());
    EXPECT_FALSE (editor.isReadOnly());
    EXPECT_TRUE (editor.getWantsKeyboardFocus());
    EXPECT_TRUE (editor.isCaretVisible());
    EXPECT_EQ (editor.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::IBeamCursor));
    // All four characters of "text" are selected, so the first key typed replaces the whole value.
    EXPECT_EQ (editor.getHighlightedRegion(), juce::Range<int> (0, 4));
    // Entering typing mode touches no parameter and fires no callback.
    EXPECT_EQ (host.log.getEvents().size(), 0u);
    EXPECT_TRUE (calls.empty());
}

TEST_F (DoubleClickValueEditorTest, aDoubleClickClosesTheDragGestureItInterrupts)
{
    configure ("sustain");
    host.setPlain ("sustain", 0.5f);

    press (middle);
    moveTo (middle.y - 24.0f);
    // The double-click ends the open drag gesture at once and keeps the 0.6 already reached.
    editor.mouseDoubleClick (mouseEventAt (editor, middle));
    EXPECT_EQ (host.shape ("sustain"), "[v]");

    // The release belongs to the text editor now and changes nothing.
    moveTo (middle.y - 100.0f);
    release();
    EXPECT_EQ (host.shape ("sustain"), "[v]");
    EXPECT_NEAR (host.plain ("sustain"), 0.6f, 1.0e-6f);
    EXPECT_TRUE (editor.isEditing());
}

TEST_F (DoubleClickValueEditorTest, whileTypingTheMouseEditsTextAndAFurtherDoubleClickDoesNothing)
{
    configure ("sustain");
    host.setPlain ("sustain", 0.5f);
    startEditing();

    // While typing, this drag goes to the text field's own selection handling: no gesture, no
    // value change and no "drag" callback.
    lyr::test::dragBy (editor, middle, -100.0f);
    editor.mouseDoubleClick (mouseEventAt (editor, middle));

    EXPECT_TRUE (editor.isEditing());
    EXPECT_TRUE (host.log.getEvents().empty());
    EXPECT_TRUE (calls.empty());
}

TEST_F (DoubleClickValueEditorTest, typedKeysGoToTheTextAndPlainReturnEndsTheEditWithOneCommit)
{
    configure ("sustain");
    startEditing();

    // "75" replaces the selected "text".
    lyr::test::typeKeys (editor, "75");
    EXPECT_EQ (editor.getText(), "75");

    // Return with a modifier is the text editor's, Escape too: neither ends the edit.
    lyr::test::pressReturn (editor, shift);
    editor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (editor.isEditing());
    EXPECT_TRUE (calls.empty());

    // pressReturn reports whether the editor took the key; a plain Return while typing is taken
    // and fires exactly one commit.
    EXPECT_TRUE (lyr::test::pressReturn (editor));
    EXPECT_EQ (calls, (std::vector<std::string> { "commit" }));
    EXPECT_FALSE (editor.isEditing());
    EXPECT_TRUE (editor.isReadOnly());
    EXPECT_FALSE (editor.getWantsKeyboardFocus());
    EXPECT_FALSE (editor.isCaretVisible());
    // Leaving typing mode restores every drag-surface state checked at construction, with the
    // selection gone and the caret at 0.
    EXPECT_EQ (editor.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));
    EXPECT_TRUE (editor.getHighlightedRegion().isEmpty());
    EXPECT_EQ (editor.getCaretPosition(), 0);

    // Idle, keys are not the editor's and a second end commits nothing.
    EXPECT_FALSE (lyr::test::pressReturn (editor));
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress ('7', {}, '7')));
    editor.finishEdit();
    EXPECT_EQ (calls.size(), 1u);
    // Committing does not reset the typed text.
    EXPECT_EQ (editor.getText(), "75");
}

TEST_F (DoubleClickValueEditorTest, focusLossAndHidingEachCommitOnce)
{
    configure ("sustain");

    startEditing();
    // Losing focus commits and leaves typing mode, just as Return does.
    editor.focusLost (juce::Component::focusChangedByMouseClick);
    EXPECT_EQ (calls, (std::vector<std::string> { "commit" }));
    EXPECT_FALSE (editor.isEditing());

    // Made visible again so that hiding it afterwards is a real change; startEditing clears calls,
    // so the one commit seen next comes from hiding alone.
    editor.setVisible (true);
    startEditing();
    editor.setVisible (false);
    EXPECT_EQ (calls, (std::vector<std::string> { "commit" }));
    EXPECT_FALSE (editor.isEditing());
}

TEST_F (DoubleClickValueEditorTest, theWheelCommitsTypingThenGoesToOnWheelButIgnoresZeroAndInertialEvents)
{
    configure ("sustain");
    startEditing();

    // Neither a zero delta nor an event that wheelNotch's second argument flags as inertial ends
    // typing or reaches onWheel.
    editor.mouseWheelMove (mouseEventAt (editor, middle), lyr::test::wheelNotch (0.0f));
    editor.mouseWheelMove (mouseEventAt (editor, middle), lyr::test::wheelNotch (0.5f, true));
    EXPECT_TRUE (editor.isEditing());
    EXPECT_TRUE (calls.empty());

    // A real notch first commits the typed text, then hands the event to onWheel.
    editor.mouseWheelMove (mouseEventAt (editor, middle), lyr::test::wheelNotch (0.5f));
    EXPECT_EQ (calls, (std::vector<std::string> { "commit", "wheel" }));
    EXPECT_FALSE (editor.isEditing());
}

TEST_F (DoubleClickValueEditorTest, theWheelClosesAnOpenDragGestureBeforeItsOwnerSteps)
{
    configure ("sustain");
    host.setPlain ("sustain", 0.5f);
    // The check runs inside onWheel, so it proves that the drag gesture is already closed when the
    // wheel's owner acts.
    editor.onWheel = [this] (const juce::MouseEvent&, const juce::MouseWheelDetails&) {
        calls.push_back ("wheel");
        EXPECT_EQ (host.shape ("sustain"), "[v]");
    };

    press (middle);
    moveTo (middle.y - 24.0f);
    editor.mouseWheelMove (mouseEventAt (editor, middle), lyr::test::wheelNotch (0.5f));
    // The moves and the release after the wheel belong to no gesture; calls holds only the "drag"
    // from the 24 px move, then the "wheel".
    moveTo (middle.y - 100.0f);
    release();

    EXPECT_EQ (calls, (std::vector<std::string> { "drag", "wheel" }));
    EXPECT_EQ (host.shape ("sustain"), "[v]");
    EXPECT_FALSE (editor.isDragging());
}

TEST (DoubleClickValueEditor, destroyedMidDragEndsItsGesture)
{
    lyr::test::ProcessorUnderTest host;
    host.setPlain ("sustain", 0.5f);
    auto editor = std::make_unique<lyr::DoubleClickValueEditor>();
    // Configured with no drag callback; the drag below still opens a gesture on the host.
    editor->configure (host.parameter ("sustain"), "sustain", nullptr);

    editor->mouseDown (mouseEventAt (*editor, middle));
    editor->mouseDrag (mouseEventAt (*editor, middle.translated (0.0f, -24.0f)));
    EXPECT_EQ (host.shape ("sustain"), "[v");

    // Destroying the editor while its gesture is open must send the gesture's end.
    editor.reset();
    EXPECT_EQ (host.shape ("sustain"), "[v]");
}

TEST (DoubleClickValueEditor, showsAValueTextBarelyWiderThanItsBoxFromItsFirstDigit)
{
    // The knob's value box at the design size: 64 pixels, the text at 10.08 pixels.
    lyr::LyrLookAndFeel lookAndFeel;
    lyr::DoubleClickValueEditor editor;
    editor.setIndents (0, 0);
    editor.setJustification (juce::Justification::centred);
    editor.setSize (64, 18);
    // 0.56 of the 18 px height gives the 10.08 px text size named above.
    editor.applyFontToAllText (lookAndFeel.getUiFont (2, 0.56f * 18.0f, false, false));
    int changes = 0;
    // Counts onTextChange so the test can show that setValueText sends no notification.
    editor.onTextChange = [&] { ++changes; };

    // Left at its end, as a plain setText leaves it, the text scrolls its start away.
    editor.setText ("33868.801 kHz", juce::dontSendNotification);
    // getTextIndexAt (1, 9) is the character under x = 1 at mid height; a value above 0 means the
    // first digit has scrolled out of the 64 px box.
    ASSERT_GT (editor.getTextIndexAt (1, 9), 0);

    // Cleared first so setValueText has to put the text in itself rather than find it already set.
    editor.setText ({}, juce::dontSendNotification);
    editor.setValueText ("33868.801 kHz");
    EXPECT_EQ (editor.getText(), "33868.801 kHz");
    // With the caret at 0 the start stays in view, so the character at x = 1 is the first digit.
    EXPECT_EQ (editor.getCaretPosition(), 0);
    EXPECT_EQ (editor.getTextIndexAt (1, 9), 0);
    EXPECT_EQ (changes, 0);
}
