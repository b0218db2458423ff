// Whether the editor can be seen, as a plug-in's window in a host's: a window of the
// test's own plays the host's window, and a top-level component embedded in it (as
// JUCE's VST3 client embeds its wrapper in the window the host gives it) holds what
// is watched. The host hides its window the way Ardour hides a closed plug-in window:
// it unmaps it and keeps the plug-in's view. Every answer comes from the X server over
// JUCE's own connection, so it already reflects what JUCE asked of the server before.

#include "editor/window/ScreenPresence.h"
#include "editor/window/WindowRefreshTimer.h"
#include "support/EditorHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace
{
bool hasDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

// The host's window, and JUCE's wrapper embedded in it.
struct EmbeddedWindow
{
    juce::Component host;
    juce::Component wrapper;

    EmbeddedWindow()
    {
        host.setBounds (40, 40, 400, 300);
        host.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        host.setVisible (true);

        wrapper.setBounds (0, 0, 400, 300);
        wrapper.setOpaque (true);
        wrapper.setVisible (true);
        wrapper.addToDesktop (0, host.getPeer()->getNativeHandle());
    }

    ~EmbeddedWindow()
    {
        wrapper.removeFromDesktop();
        host.removeFromDesktop();
    }
};

// JUCE's pointer polling: the Desktop's private timer base.
bool desktopPollsThePointer()
{
    return ((juce::Timer&) juce::Desktop::getInstance()).isTimerRunning();
}

struct Watched
{
    juce::Component content;
    std::vector<bool> changes;
    lyr::ScreenPresence presence { content, [this] (bool onScreen) { changes.push_back (onScreen); } };
};
// The watched content inside the plug-in's window, embedded in the host's, with the
// window paused while the host hides it.
void placeInHostWindow (EmbeddedWindow& window, Watched& watched)
{
    window.wrapper.addAndMakeVisible (watched.content);
    watched.content.setBounds (0, 0, 100, 100);
    watched.presence.setPausesWindowWhileHidden (true);
}

// JUCE's repaint timer of the plug-in's window.
juce::Timer* refreshTimerOf (EmbeddedWindow& window)
{
    auto* peer = window.wrapper.getPeer();
    return peer != nullptr ? lyr::findWindowRefreshTimer (*peer) : nullptr;
}

void serveMessagesUntil (const std::function<bool()>& done, int timeoutMs = 10000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! done() && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}
} // namespace

// The host keeps the X window it embeds the plug-in's in and shows it again as it was:
// a window destroyed behind its back (a GtkSocket's plug window) cannot be shown again,
// and the host shows an empty area. So the window stays, mapped where the host put it,
// and only its repaint timer stops.
TEST (ScreenPresence, aWindowTheHostHidesStaysInTheHostsWindowWithItsRepaintTimerStopped)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display: run under Xvfb, as the project's test script does";

    EmbeddedWindow window;
    Watched watched;
    placeInHostWindow (window, watched);
    auto* const peer = window.wrapper.getPeer();
    const auto handle = peer->getNativeHandle();
    auto* timer = refreshTimerOf (window);
    ASSERT_NE (timer, nullptr);
    const int displayInterval = timer->getTimerInterval();

    watched.presence.check();
    EXPECT_TRUE (watched.presence.isOnScreen());
    EXPECT_FALSE (watched.presence.isWindowPaused());

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        window.host.setVisible (false);
        EXPECT_TRUE (watched.content.isShowing()) << "JUCE sees no difference: the host hid its own window";
        watched.presence.check();
        EXPECT_FALSE (watched.presence.isOnScreen());
        EXPECT_TRUE (watched.presence.isWindowPaused());
        EXPECT_FALSE (timer->isTimerRunning()) << "the hidden window keeps its repaint timer running";
        EXPECT_TRUE (window.wrapper.isOnDesktop()) << "the window the host holds was destroyed";
        EXPECT_EQ (window.wrapper.getPeer(), peer);
        EXPECT_EQ (window.wrapper.getPeer()->getNativeHandle(), handle);

        // Still hidden: it stays paused.
        watched.presence.check();
        EXPECT_FALSE (timer->isTimerRunning());

        window.host.setVisible (true);
        watched.presence.check();
        EXPECT_FALSE (watched.presence.isWindowPaused());
        EXPECT_TRUE (watched.presence.isOnScreen());
        EXPECT_TRUE (timer->isTimerRunning()) << "the window shown again does not paint";
        EXPECT_EQ (timer->getTimerInterval(), displayInterval) << "not at the display's rate, as JUCE runs it";
        EXPECT_EQ (window.wrapper.getPeer(), peer);
        EXPECT_EQ (window.wrapper.getBounds(), juce::Rectangle<int> (0, 0, 400, 300));
    }

    EXPECT_EQ (watched.changes, (std::vector<bool> { true, false, true, false, true, false, true }));
}

// While the window is paused nothing looks on a timer: the X server's report that the
// host mapped its window again resumes it, with the message loop merely served.
TEST (ScreenPresence, aPausedWindowResumesOnTheServersReportWithoutATimer)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display: run under Xvfb, as the project's test script does";

    EmbeddedWindow window;
    Watched watched;
    placeInHostWindow (window, watched);
    auto* timer = refreshTimerOf (window);
    ASSERT_NE (timer, nullptr);
    watched.presence.check();
    ASSERT_TRUE (watched.presence.isOnScreen());

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        window.host.setVisible (false);
        watched.presence.check();
        ASSERT_TRUE (watched.presence.isWindowPaused());
        EXPECT_FALSE (watched.presence.isLookingOnATimer()) << "a paused window is still looked at on a timer";

        window.host.setVisible (true);
        serveMessagesUntil ([&] { return watched.presence.isOnScreen(); });

        EXPECT_TRUE (watched.presence.isOnScreen()) << "the host showed its window and the plug-in's stayed paused";
        EXPECT_TRUE (timer->isTimerRunning());
        EXPECT_TRUE (watched.presence.isLookingOnATimer()) << "on screen, it no longer notices the host hiding it";
    }
}

// JUCE starts the repaint timer again itself whenever its window is moved or resized
// (the host may resize a hidden window); the timer's first tick stops it again.
TEST (ScreenPresence, aRepaintTimerStartedAgainWhileTheWindowIsHiddenStopsAtItsFirstTick)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display: run under Xvfb, as the project's test script does";

    EmbeddedWindow window;
    Watched watched;
    placeInHostWindow (window, watched);
    auto* timer = refreshTimerOf (window);
    ASSERT_NE (timer, nullptr);
    const int displayInterval = timer->getTimerInterval();
    watched.presence.check();
    window.host.setVisible (false);
    watched.presence.check();
    ASSERT_FALSE (timer->isTimerRunning());

    // As JUCE's window starts it when its bounds change.
    timer->startTimer (displayInterval);
    serveMessagesUntil ([&] { return ! timer->isTimerRunning(); });
    EXPECT_FALSE (timer->isTimerRunning()) << "a hidden window runs its repaint timer again";
    EXPECT_TRUE (watched.presence.isWindowPaused());

    // And by JUCE's own hand: the window resized while hidden.
    window.wrapper.setSize (380, 280);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    serveMessagesUntil ([&] { return ! timer->isTimerRunning(); });
    EXPECT_FALSE (timer->isTimerRunning()) << "a hidden window resized runs its repaint timer again";

    window.host.setVisible (true);
    serveMessagesUntil ([&] { return watched.presence.isOnScreen(); });
    EXPECT_TRUE (timer->isTimerRunning());
    EXPECT_EQ (timer->getTimerInterval(), displayInterval);
}

TEST (ScreenPresence, onlyAWindowEmbeddedInAHiddenHostWindowIsPaused)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display: run under Xvfb, as the project's test script does";

    struct Case
    {
        const char* what;
        bool pauses, hideHost, hideWrapper;
        bool onScreen, paused;
    };

    const Case cases[] = {
        { "shown", true, false, false, true, false },
        { "hidden by the host, not asked to pause", false, true, false, false, false },
        { "hidden by the host", true, true, false, false, true },
        { "made invisible by JUCE's own means", true, false, true, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EmbeddedWindow window;
        Watched watched;
        window.wrapper.addAndMakeVisible (watched.content);
        watched.content.setBounds (0, 0, 100, 100);
        watched.presence.setPausesWindowWhileHidden (c.pauses);
        window.host.setVisible (! c.hideHost);
        window.wrapper.setVisible (! c.hideWrapper);

        watched.presence.check();
        EXPECT_EQ (watched.presence.isOnScreen(), c.onScreen);
        EXPECT_EQ (watched.presence.isWindowPaused(), c.paused);
        EXPECT_TRUE (window.wrapper.isOnDesktop());
        ASSERT_NE (refreshTimerOf (window), nullptr);
        EXPECT_EQ (refreshTimerOf (window)->isTimerRunning(), ! c.paused);
    }
}

// The window outlives what watched it (a host's window outlives the editor): it is left
// running as JUCE made it, whether the watcher goes or the component leaves the window.
TEST (ScreenPresence, aPausedWindowRunsAgainWhenTheWatcherGoesOrTheComponentLeavesIt)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display: run under Xvfb, as the project's test script does";

    for (const bool leaves : { false, true })
    {
        SCOPED_TRACE (leaves ? "the component leaves the window" : "the watcher goes");
        EmbeddedWindow window;
        auto* timer = refreshTimerOf (window);
        ASSERT_NE (timer, nullptr);
        {
            Watched watched;
            placeInHostWindow (window, watched);
            window.host.setVisible (false);
            watched.presence.check();
            ASSERT_TRUE (watched.presence.isWindowPaused());

            if (leaves)
            {
                window.wrapper.removeChildComponent (&watched.content);
                watched.presence.lookAgain();
                EXPECT_FALSE (watched.presence.isWindowPaused());
                EXPECT_TRUE (timer->isTimerRunning());
            }
        }
        EXPECT_TRUE (timer->isTimerRunning());
    }
}

TEST (ScreenPresence, aComponentWithoutAWindowIsNotOnScreenAndNothingIsPaused)
{
    Watched watched;
    watched.content.setVisible (true);
    watched.presence.setPausesWindowWhileHidden (true);
    watched.presence.check();
    EXPECT_FALSE (watched.presence.isOnScreen());
    EXPECT_FALSE (watched.presence.isWindowPaused());
    EXPECT_TRUE (watched.changes.empty());
}

TEST (ScreenPresence, theEditorRunsItsFramesOnlyWhileItCanBeSeen)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display: run under Xvfb, as the project's test script does";

    lyr::test::EditorHarness harness;
    auto& editor = harness.open();
    EXPECT_FALSE (editor.isRunningFrames()) << "an editor in no window runs no frames";
    EXPECT_FALSE (desktopPollsThePointer()) << "the value texts' global mouse listeners left JUCE polling the pointer";

    {
        EmbeddedWindow window;
        window.wrapper.setSize (editor.getWidth(), editor.getHeight());
        window.wrapper.addAndMakeVisible (editor);
        editor.getScreenPresence().setPausesWindowWhileHidden (true);

        editor.getScreenPresence().check();
        EXPECT_TRUE (editor.isRunningFrames());

        // The live curve of the AMP / VOICE page asks the audio thread for voice traces.
        auto& telemetry = harness.processor.getVoiceTelemetry();
        editor.getControlPanel().showPage (1);
        editor.getControlPanel().setTransitionProgress (1.0f);
        editor.frameTick();
        EXPECT_TRUE (telemetry.isEnabled());

        // Every mouse event JUCE delivers, and every global listener coming or going,
        // starts the polling again; the next frame stops it, and so does hiding.
        const auto restartPolling = [&window] {
            juce::Desktop::getInstance().addGlobalMouseListener (&window.host);
            juce::Desktop::getInstance().removeGlobalMouseListener (&window.host);
            return desktopPollsThePointer();
        };

        ASSERT_TRUE (restartPolling());
        editor.frameTick();
        EXPECT_FALSE (desktopPollsThePointer());
        ASSERT_TRUE (restartPolling());

        window.host.setVisible (false);
        editor.getScreenPresence().check();
        EXPECT_FALSE (editor.isRunningFrames());
        EXPECT_FALSE (desktopPollsThePointer());
        EXPECT_FALSE (telemetry.isEnabled()) << "the audio thread still makes traces for a hidden editor";
        EXPECT_TRUE (editor.getScreenPresence().isWindowPaused());
        EXPECT_FALSE (refreshTimerOf (window)->isTimerRunning()) << "the hidden editor's window still repaints";

        window.host.setVisible (true);
        editor.getScreenPresence().check();
        EXPECT_TRUE (refreshTimerOf (window)->isTimerRunning());
        EXPECT_TRUE (editor.isRunningFrames());

        window.wrapper.removeChildComponent (&editor);
    }

    editor.getScreenPresence().lookAgain();
    EXPECT_FALSE (editor.isRunningFrames()) << "an editor taken out of its window runs no frames";
}
