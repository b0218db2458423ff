#pragma once

#include "host/XServerConnection.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace lyr::host
{
// The instance's editor in a window of the host's own on the X desktop, as a host
// shows it: the frame JUCE's hosting makes (createEditorIfNeeded), with the plug-in's
// view embedded in it as an X window of the plug-in's. What the plug-in draws is read
// back from the X server, the only place that holds it.
//
// Threads: the host's message thread only. The plug-in's editor runs on the host's
// run loop, so it draws, animates and takes clicks only while the loop is pumped.
class HostedEditorWindow
{
public:
    // Opens the editor in a window whose top left lies at `position` on the screen and
    // waits (pumping the loop, up to the limit) until the server shows the window.
    HostedEditorWindow (juce::AudioPluginInstance& instance, XServerConnection& server,
                        juce::Point<int> position = { 40, 40 }, int limitMs = 10000);

    // Closes the editor as a host does: the editor first, then its window.
    ~HostedEditorWindow();

    HostedEditorWindow (const HostedEditorWindow&) = delete;
    HostedEditorWindow& operator= (const HostedEditorWindow&) = delete;

    // Empty when the editor is open and its window on screen; else why not.
    const juce::String& getError() const noexcept { return error; }
    bool isOpen() const noexcept { return error.isEmpty(); }

    juce::Rectangle<int> getEditorBounds() const; // in the window, at its top left

    // Asks for a new size as a user dragging the window's corner does; the plug-in
    // answers with the size it takes (its limits, its aspect ratio), which is returned.
    juce::Rectangle<int> resizeEditor (int width, int height);

    // The editor's pixels as the X server holds them now; null when there are none.
    juce::Image grab();

    // A left click at a point of the editor (in its current pixels).
    bool click (juce::Point<int> point);

    // Hides the host's window with the editor left open in it, as a host that keeps a
    // closed plug-in window does (Ardour), or shows it again; waits (pumping the loop,
    // up to the limit) until the server has the plug-in's view hidden or viewable.
    bool setHidden (bool hidden, int limitMs = 10000);

    // How many X windows of the plug-in's the host's window holds now, or -1 when it
    // is gone. The host's own windows lie directly in its frame: JUCE's embedding
    // window, and a 1x1 key proxy JUCE makes and deletes as keyboard focus comes and
    // goes; the plug-in's windows lie inside the embedding window.
    int countPluginWindows();

private:
    class Frame;

    juce::AudioPluginInstance& instance;
    XServerConnection& server;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<Frame> frame;
    unsigned long window = 0;
    juce::String error;
};
} // namespace lyr::host
