#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <optional>
#include <vector>

namespace lyr::host
{
// A connection of the host's own to the X server that shows the plug-in's editor,
// beside the two that JUCE opens (the host's, and the plug-in's: its JUCE is a
// separate copy inside the bundle). The plug-in draws into an X window of its own
// that JUCE's hosting embeds in the host's window (XEmbed), so neither the host's
// components nor their snapshots ever hold its pixels: only the server does.
// Windows are named by their X ids. Use each connection from one thread only.
class XServerConnection
{
public:
    // Connects to the display $DISPLAY names. The first connection also installs an
    // X error handler for the whole process that lets errors pass, as JUCE does in its
    // own applications only: Xlib's default one would end the process at the first
    // harmless error of a JUCE window. Make one before the host opens any window.
    XServerConnection();
    ~XServerConnection();

    XServerConnection (const XServerConnection&) = delete;
    XServerConnection& operator= (const XServerConnection&) = delete;

    bool isOpen() const noexcept;

    // Why there is no connection, or which display it reaches.
    juce::String describe() const;

    enum class WindowState
    {
        unknown,  // the server has no such window (yet: JUCE flushes its requests later)
        unmapped, // it exists but is not shown, or an ancestor is not
        viewable  // it is mapped along with all its ancestors
    };

    WindowState windowState (unsigned long window);

    // The windows directly inside the window, or nothing when there is no such window.
    std::optional<std::vector<unsigned long>> childrenOf (unsigned long window);

    // How many windows lie inside the window, at any depth (-1 when there is no such
    // window).
    int countWindowsInside (unsigned long window);

    // Has the server keep the window's pixels, and those of every window inside it,
    // in an off-screen buffer of their own (Composite's automatic redirection), so
    // that a grab sees them wherever other windows or the screen's edge cover them.
    // Call before the window is mapped. False when the server refuses.
    bool keepContentsOffScreen (unsigned long window);

    // The pixels of `area` (window coordinates) of the window with every window inside
    // it, as the server holds them; a null image when the window is not viewable.
    juce::Image grab (unsigned long window, juce::Rectangle<int> area);

    // A left click at `point` of the window, sent as pointer motion, press and
    // release to the innermost window under that point (the plug-in's, inside the
    // host's frame), with the server's own time. Sent to that window and no other,
    // it reaches it even where another client's window lies on top. False when no
    // event could be sent.
    bool click (unsigned long window, juce::Point<int> point);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
} // namespace lyr::host
