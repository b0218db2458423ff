#include "editor/window/FramePacer.h"

#include "editor/window/WindowRefreshTimer.h"

namespace lyr
{
FramePacer::FramePacer (juce::Component& editorIn) : editor (editorIn)
{
    editor.setCachedComponentImage (new RepaintTap (editor, [this] { wake(); }));
    editor.addMouseListener (this, true);
}

FramePacer::~FramePacer()
{
    editor.removeMouseListener (this);
    editor.setCachedComponentImage (nullptr);

    // The window may outlive the editor (a host's window): it is left as JUCE made it.
    wake();
}

juce::Timer* FramePacer::refreshTimer()
{
    auto* peer = editor.getPeer();

    if (peer != timerPeer)
    {
        // A new window runs its timer at the display's rate.
        timerPeer = peer;
        timer = peer != nullptr ? findWindowRefreshTimer (*peer) : nullptr;
        slowed = false;
    }

    return timer;
}

void FramePacer::wake()
{
    active = true;
    quietFrames = 0;

    if (! slowed)
        return;

    slowed = false;

    // JUCE may have set the period again since (the window moved to another display).
    if (auto* t = refreshTimer(); t != nullptr && t->getTimerInterval() == idleIntervalMs)
        t->startTimer (displayIntervalMs);
}

void FramePacer::frameDone()
{
    auto* t = refreshTimer();

    // Someone else set the period since: JUCE does when the window is moved or resized,
    // and a window the host hid and shows again starts at the display's rate. The
    // quiet frames slow it again.
    if (slowed && (t == nullptr || t->getTimerInterval() != idleIntervalMs))
    {
        slowed = false;
        quietFrames = 0;
    }

    if (active)
    {
        active = false;
        quietFrames = 0;
        return;
    }

    if (slowed || ++quietFrames < framesBeforeSlowing)
        return;

    if (t == nullptr || ! t->isTimerRunning())
        return;

    displayIntervalMs = t->getTimerInterval();

    if (displayIntervalMs >= idleIntervalMs)
        return;

    t->startTimer (idleIntervalMs);
    slowed = true;
}
} // namespace lyr
