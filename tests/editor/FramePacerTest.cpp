// The window's repaint timer runs at the display's rate only while the editor has
// something to draw. A window of the test's own holds what is paced; its repaint timer
// is JUCE's own, found in JUCE's window object.

#include "editor/window/FramePacer.h"
#include "editor/window/WindowRefreshTimer.h"
#include "support/EditorHarness.h"

#include <gtest/gtest.h>

namespace
{
// Tests that need a real window skip themselves when the desktop reports no primary display.
bool hasDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

// A temporary desktop window whose content holds a 50x50 child at (10, 10), so that repaints from
// a descendant can be tested. The destructor takes the content off the desktop.
struct Window
{
    juce::Component content;
    juce::Component child;

    Window()
    {
        content.setBounds (40, 40, 300, 200);
        content.setOpaque (true);
        content.addAndMakeVisible (child);
        child.setBounds (10, 10, 50, 50);
        content.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        content.setVisible (true);
    }

    ~Window() { content.removeFromDesktop(); }

    // Returns null when the content has no peer, for example after it has been taken off the
    // desktop.
    juce::Timer* timer() const
    {
        auto* peer = content.getPeer();
        return peer != nullptr ? lyr::findWindowRefreshTimer (*peer) : nullptr;
    }
};

// Each frameDone call with no repaint in between counts as one quiet frame.
void quietFrames (lyr::FramePacer& pacer, int count)
{
    for (int i = 0; i < count; ++i)
        pacer.frameDone();
}
} // namespace

// Two windows have two different timers, each running at an interval above zero and below the idle
// interval.
TEST (WindowRefreshTimer, isFoundInEveryWindowAndRunsAtTheDisplaysRate)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display: run under Xvfb, as the project's test script does";

    Window first, second;
    ASSERT_NE (first.timer(), nullptr);
    ASSERT_NE (second.timer(), nullptr);
    EXPECT_NE (first.timer(), second.timer());
    EXPECT_TRUE (first.timer()->isTimerRunning());
    EXPECT_GT (first.timer()->getTimerInterval(), 0);
    EXPECT_LT (first.timer()->getTimerInterval(), lyr::FramePacer::idleIntervalMs);
}

// Slowing takes framesBeforeSlowing + 1 quiet frames. After N quiet frames the window is still
// fast, and the next one switches the timer to idleIntervalMs.
TEST (FramePacer, slowsTheWindowOnlyAfterQuietFramesAndAnyRepaintInsideBringsItBack)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display: run under Xvfb, as the project's test script does";

    Window window;
    auto* timer = window.timer();
    ASSERT_NE (timer, nullptr);
    const int displayInterval = timer->getTimerInterval();

    lyr::FramePacer pacer (window.content);
    quietFrames (pacer, lyr::FramePacer::framesBeforeSlowing);
    EXPECT_FALSE (pacer.isSlowed()) << "the first frame still counts what came before it";
    quietFrames (pacer, 1);
    ASSERT_TRUE (pacer.isSlowed());
    EXPECT_EQ (timer->getTimerInterval(), lyr::FramePacer::idleIntervalMs);

    // A repaint deep inside wakes the window before it is painted.
    window.child.repaint();
    // The wake-up happens inside the repaint call itself, with no frameDone in between.
    EXPECT_FALSE (pacer.isSlowed());
    EXPECT_EQ (timer->getTimerInterval(), displayInterval);

    // Quiet frames are counted again from the last repaint.
    quietFrames (pacer, lyr::FramePacer::framesBeforeSlowing - 1);
    // A repaint after N − 1 quiet frames restarts the count, so N further frames still leave the
    // window fast, and only frame N + 1 slows it.
    window.content.repaint (0, 0, 1, 1);
    quietFrames (pacer, lyr::FramePacer::framesBeforeSlowing);
    EXPECT_FALSE (pacer.isSlowed());
    quietFrames (pacer, 1);
    EXPECT_TRUE (pacer.isSlowed());
}

// Taking the content off the desktop and putting it back creates a new peer, which the pacer
// follows and counts afresh. When the pacer is destroyed, it leaves the display's rate in place
// and no longer reacts to repaints.
TEST (FramePacer, leavesTheWindowAtTheDisplaysRateWhenItGoesAndFollowsANewWindow)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display: run under Xvfb, as the project's test script does";

    Window window;
    const int displayInterval = window.timer()->getTimerInterval();

    {
        lyr::FramePacer pacer (window.content);
        quietFrames (pacer, lyr::FramePacer::framesBeforeSlowing + 1);
        ASSERT_TRUE (pacer.isSlowed());

        // Taken off the desktop and put back: a new window, at the display's rate.
        window.content.removeFromDesktop();
        window.content.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        EXPECT_EQ (window.timer()->getTimerInterval(), displayInterval);
        quietFrames (pacer, 1);
        EXPECT_FALSE (pacer.isSlowed()) << "the new window's quiet frames are counted afresh";
        quietFrames (pacer, lyr::FramePacer::framesBeforeSlowing + 1);
        ASSERT_TRUE (pacer.isSlowed());
        EXPECT_EQ (window.timer()->getTimerInterval(), lyr::FramePacer::idleIntervalMs);
    }

    // The pacer has gone out of scope while the window was slowed, and the interval is back at the
    // display's rate.
    EXPECT_EQ (window.timer()->getTimerInterval(), displayInterval);
    window.child.repaint();
    EXPECT_EQ (window.timer()->getTimerInterval(), displayInterval) << "no tap is left in the component";
}

// JUCE sets the display's rate again itself when the window is moved or resized, and a
// window a host hid and shows again starts at it: the quiet frames slow it again.
TEST (FramePacer, slowsAgainAWindowWhoseRateWasSetBackBySomeoneElse)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display: run under Xvfb, as the project's test script does";

    Window window;
    auto* timer = window.timer();
    ASSERT_NE (timer, nullptr);
    const int displayInterval = timer->getTimerInterval();

    lyr::FramePacer pacer (window.content);
    quietFrames (pacer, lyr::FramePacer::framesBeforeSlowing + 1);
    ASSERT_TRUE (pacer.isSlowed());

    // Whether the timer was restarted directly or stopped first, the next frameDone notices the
    // display interval and clears the slowed state. Another N + 1 quiet frames slow the window
    // again.
    for (const bool stoppedFirst : { false, true })
    {
        SCOPED_TRACE (stoppedFirst ? "stopped, then started again" : "started again");

        if (stoppedFirst)
            timer->stopTimer();

        timer->startTimer (displayInterval);
        quietFrames (pacer, 1);
        EXPECT_FALSE (pacer.isSlowed());
        quietFrames (pacer, lyr::FramePacer::framesBeforeSlowing + 1);
        EXPECT_TRUE (pacer.isSlowed()) << "an idle window stays at the display's rate";
        EXPECT_EQ (timer->getTimerInterval(), lyr::FramePacer::idleIntervalMs);
    }
}

// Needs no display. With a pacer attached, painting the content directly gives exactly the pixels
// it gives when painted through a parent, and the orange child shows at (7, 7).
TEST (FramePacer, paintsTheComponentAsWithoutIt)
{
    juce::Component content;
    content.setBounds (0, 0, 40, 30);
    struct Filled : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::orange); }
    } filled;
    content.addAndMakeVisible (filled);
    filled.setBounds (5, 5, 10, 10);

    lyr::FramePacer pacer (content);
    juce::Image image (juce::Image::ARGB, 40, 30, true);
    {
        juce::Graphics g (image);
        content.paintEntireComponent (g, false);
    }
    juce::Image viaParent (juce::Image::ARGB, 40, 30, true);
    {
        juce::Component parent;
        parent.setBounds (0, 0, 40, 30);
        parent.addAndMakeVisible (content);
        juce::Graphics g (viaParent);
        parent.paintEntireComponent (g, false);
        // The content is a local declared outside this block, so it is removed before the block's
        // parent is destroyed.
        parent.removeChildComponent (&content);
    }

    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getARGB(), viaParent.getPixelAt (x, y).getARGB()) << x << ", " << y;

    EXPECT_EQ (viaParent.getPixelAt (7, 7).getARGB(), juce::Colours::orange.getARGB());
}

TEST (FramePacer, anIdleEditorWakesForAValueTheHostChanged)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display: run under Xvfb, as the project's test script does";

    lyr::test::EditorHarness harness;
    auto& editor = harness.open();
    juce::Component window;
    window.setBounds (40, 40, editor.getWidth(), editor.getHeight());
    window.addAndMakeVisible (editor);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    // The screen-presence check runs before frames are expected to be running.
    editor.getScreenPresence().check();
    ASSERT_TRUE (editor.isRunningFrames());

    auto* timer = lyr::findWindowRefreshTimer (*window.getPeer());
    ASSERT_NE (timer, nullptr);
    const int displayInterval = timer->getTimerInterval();

    // Ticks at most 10 × framesBeforeSlowing frames, stopping as soon as the pacer slows.
    for (int frame = 0; frame < 10 * lyr::FramePacer::framesBeforeSlowing && ! editor.getFramePacer().isSlowed(); ++frame)
        editor.frameTick();

    ASSERT_TRUE (editor.getFramePacer().isSlowed()) << "an editor with nothing changing keeps the display's rate";
    EXPECT_EQ (timer->getTimerInterval(), lyr::FramePacer::idleIntervalMs);

    // The next (slow) frame finds the value and redraws its knob at the display's rate.
    auto* mix = harness.processor.getParameterTree().getParameter ("irWet");
    ASSERT_NE (mix, nullptr);
    // The value always crosses 0.5, so it always changes: 0.3 becomes 0.9 and 0.7 becomes 0.1.
    mix->setValueNotifyingHost (mix->getValue() > 0.5f ? 0.1f : 0.9f);
    editor.frameTick();
    EXPECT_FALSE (editor.getFramePacer().isSlowed());
    EXPECT_EQ (timer->getTimerInterval(), displayInterval);

    // The editor is detached before the window leaves the desktop, because the harness, not the
    // window, keeps the editor.
    window.removeChildComponent (&editor);
    window.removeFromDesktop();
}
