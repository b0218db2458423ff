// A text editor that hands its wheel gestures to its owner.

#include "editor/widgets/WheelValueEditor.h"
#include "support/ValueEditorInput.h"

#include <gtest/gtest.h>

namespace
{
// Stands in as the editor's parent and counts each wheel event that reaches it.
struct WheelCatcher : juce::Component
{
    int wheels = 0;

    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheels; }
};
} // namespace

// When onWheel is set, both deltas arrive in order, each event names the editor as its component,
// and the parent receives nothing.
TEST (WheelValueEditor, handsEveryWheelEventToOnWheelAndNothingToItsParent)
{
    WheelCatcher parent;
    lyr::WheelValueEditor editor;
    parent.addAndMakeVisible (editor);
    editor.setBounds (0, 0, 80, 20);

    std::vector<float> deltas;
    editor.onWheel = [&] (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) {
        EXPECT_EQ (event.eventComponent, &editor);
        deltas.push_back (wheel.deltaY);
    };

    editor.mouseWheelMove (lyr::test::mouseEventAt (editor, { 5.0f, 5.0f }), lyr::test::wheelNotch (0.25f));
    editor.mouseWheelMove (lyr::test::mouseEventAt (editor, { 5.0f, 5.0f }), lyr::test::wheelNotch (-0.5f));

    EXPECT_EQ (deltas, (std::vector<float> { 0.25f, -0.5f }));
    EXPECT_EQ (parent.wheels, 0);
}

TEST (WheelValueEditor, withoutOnWheelPassesTheWheelToItsParentWhenItCannotScroll)
{
    WheelCatcher parent;
    lyr::WheelValueEditor editor;
    parent.addAndMakeVisible (editor);
    editor.setBounds (0, 0, 80, 20);
    // A short one-line text gives the editor nothing to scroll.
    editor.setText ("440.00 Hz", juce::dontSendNotification);

    editor.mouseWheelMove (lyr::test::mouseEventAt (editor, { 5.0f, 5.0f }), lyr::test::wheelNotch (0.25f));

    // Without onWheel, the single notch reaches the parent exactly once.
    EXPECT_EQ (parent.wheels, 1);
}
