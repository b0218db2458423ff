#pragma once

#include "editor/window/RepaintTap.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace lyr
{
// Lets the window's repaint timer run at the display's rate only while the editor has
// something to draw, and slowly while nothing changes.
//
// JUCE 7's window on Linux paints, and calls the editor's frames, from a timer that
// runs at the display's refresh rate (100 Hz where the display names none) for as long
// as the window exists (see WindowRefreshTimer): two threads woken a hundred times a
// second, JUCE's timer thread and the host's UI thread, for an editor where nothing
// moves. Once the editor has asked for no repaint and had no mouse event for
// framesBeforeSlowing frames, the timer is slowed to idleIntervalMs; the editor's
// frames, which look for notes, parameters and programs the audio thread or the host
// changed, then run at that pace. The first repaint asked for anywhere in the editor
// (a value that changed, a key lit, an animation, a text being typed) or the first
// mouse event brings it back to the display's rate at once, before the window paints.
//
// Threads: message thread only: construction, destruction, the frames, JUCE's mouse and
// repaint calls.
class FramePacer final : private juce::MouseListener
{
public:
    explicit FramePacer (juce::Component& editor);
    ~FramePacer() override;

    FramePacer (const FramePacer&) = delete;
    FramePacer& operator= (const FramePacer&) = delete;

    // The editor calls it at the end of each of its frames.
    void frameDone();

    // Something will be drawn or looked at soon: the display's rate, now.
    void wake();

    bool isSlowed() const noexcept { return slowed; }

    static constexpr int framesBeforeSlowing = 30;
    static constexpr int idleIntervalMs = 50;

private:
    juce::Timer* refreshTimer();

    void mouseMove (const juce::MouseEvent&) override { wake(); }
    void mouseEnter (const juce::MouseEvent&) override { wake(); }
    void mouseExit (const juce::MouseEvent&) override { wake(); }
    void mouseDown (const juce::MouseEvent&) override { wake(); }
    void mouseDrag (const juce::MouseEvent&) override { wake(); }
    void mouseUp (const juce::MouseEvent&) override { wake(); }
    void mouseDoubleClick (const juce::MouseEvent&) override { wake(); }
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { wake(); }

    juce::Component& editor;
    bool active = true;
    int quietFrames = 0;
    bool slowed = false;
    int displayIntervalMs = 0;

    // The window whose timer was found last, and its timer.
    juce::ComponentPeer* timerPeer = nullptr;
    juce::Timer* timer = nullptr;
};
} // namespace lyr
