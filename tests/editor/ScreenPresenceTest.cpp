// Whether the editor can be seen, as a plug-in's window in a host's: a window of the
// test's own plays the host's window, and a top-level component embedded in it (as
// JUCE's VST3 client embeds its wrapper in the window the host gives it) holds what
// is watched. The host hides its window the way Ardour hides a closed plug-in window:
// it unmaps it and keeps the plug-in's view. Every answer comes from the X server over
// JUCE's own connection, so it already reflects what JUCE asked of the server before.

#include "editor/window/ScreenPresence.h"
#include "support/EditorHarness.h"

#include <gtest/gtest.h>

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
// window taken down while the host hides it.
void placeInHostWindow (EmbeddedWindow& window, Watched& watched)
{
    window.wrapper.addAndMakeVisible (watched.content);
    watched.content.setBounds (0, 0, 100, 100);
    watched.presence.setTakesWindowDownWhileHidden (true);
}
} // namespace

TEST (ScreenPresence, aWindowTheHostHidesIsTakenDownAndPutBackWhenTheHostShowsItAgain)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display: run under Xvfb, as the project's test script does";

    EmbeddedWindow window;
    Watched watched;
    placeInHostWindow (window, watched);

    watched.presence.check();
    EXPECT_TRUE (watched.presence.isOnScreen());

    window.host.setVisible (false);
    EXPECT_TRUE (watched.content.isShowing()) << "JUCE sees no difference: the host hid its own window";
    watched.presence.check();
    EXPECT_FALSE (watched.presence.isOnScreen());
    EXPECT_TRUE (watched.presence.isWindowTakenDown());
    EXPECT_FALSE (window.wrapper.isOnDesktop()) << "the hidden window keeps its repaint timer running";

    // Still hidden: it stays down.
    watched.presence.check();
    EXPECT_FALSE (window.wrapper.isOnDesktop());

    window.host.setVisible (true);
    watched.presence.check();
    EXPECT_TRUE (window.wrapper.isOnDesktop());
    EXPECT_FALSE (watched.presence.isWindowTakenDown());
    EXPECT_TRUE (watched.presence.isOnScreen());
    EXPECT_EQ (window.wrapper.getBounds(), juce::Rectangle<int> (0, 0, 400, 300));
    EXPECT_EQ (watched.changes, (std::vector<bool> { true, false, true }));

    // Back inside the host's window, not on the desktop of its own.
    window.host.setVisible (false);
    watched.presence.check();
    EXPECT_FALSE (watched.presence.isOnScreen()) << "the window came back somewhere else than the host's window";
}

// While the window is down nothing looks on a timer: the X server's report that the
// host mapped its window again brings it back, with the message loop merely served.
TEST (ScreenPresence, aWindowTakenDownComesBackOnTheServersReportWithoutATimer)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display: run under Xvfb, as the project's test script does";

    EmbeddedWindow window;
    Watched watched;
    placeInHostWindow (window, watched);
    watched.presence.check();
    ASSERT_TRUE (watched.presence.isOnScreen());

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        window.host.setVisible (false);
        watched.presence.check();
        ASSERT_TRUE (watched.presence.isWindowTakenDown());
        EXPECT_FALSE (watched.presence.isLookingOnATimer()) << "a window taken down is still looked at on a timer";

        window.host.setVisible (true);
        const auto deadline = juce::Time::getMillisecondCounter() + 10000;

        while (! window.wrapper.isOnDesktop() && juce::Time::getMillisecondCounter() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        EXPECT_TRUE (window.wrapper.isOnDesktop()) << "the host showed its window and the plug-in's never came back";
        EXPECT_TRUE (watched.presence.isOnScreen());
        EXPECT_TRUE (watched.presence.isLookingOnATimer()) << "on screen, it no longer notices the host hiding it";
    }
}

TEST (ScreenPresence, onlyAWindowEmbeddedInAHiddenHostWindowIsTakenDown)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display: run under Xvfb, as the project's test script does";

    struct Case
    {
        const char* what;
        bool takesDown, hideHost, hideWrapper;
        bool onScreen, takenDown;
    };

    const Case cases[] = {
        { "shown", true, false, false, true, false },
        { "hidden by the host, not asked to take down", false, true, false, false, false },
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
        watched.presence.setTakesWindowDownWhileHidden (c.takesDown);
        window.host.setVisible (! c.hideHost);
        window.wrapper.setVisible (! c.hideWrapper);

        watched.presence.check();
        EXPECT_EQ (watched.presence.isOnScreen(), c.onScreen);
        EXPECT_EQ (watched.presence.isWindowTakenDown(), c.takenDown);
        EXPECT_EQ (window.wrapper.isOnDesktop(), ! c.takenDown);
    }
}

TEST (ScreenPresence, aComponentWithoutAWindowIsNotOnScreenAndNothingIsTakenDown)
{
    Watched watched;
    watched.content.setVisible (true);
    watched.presence.setTakesWindowDownWhileHidden (true);
    watched.presence.check();
    EXPECT_FALSE (watched.presence.isOnScreen());
    EXPECT_FALSE (watched.presence.isWindowTakenDown());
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
        editor.getScreenPresence().setTakesWindowDownWhileHidden (true);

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
        EXPECT_FALSE (window.wrapper.isOnDesktop());

        window.host.setVisible (true);
        editor.getScreenPresence().check();
        EXPECT_TRUE (window.wrapper.isOnDesktop());
        EXPECT_TRUE (editor.isRunningFrames());

        window.wrapper.removeChildComponent (&editor);
    }

    editor.getScreenPresence().lookAgain();
    EXPECT_FALSE (editor.isRunningFrames()) << "an editor taken out of its window runs no frames";
}
