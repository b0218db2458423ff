#pragma once

#include <juce_core/juce_core.h>

namespace lyr
{
// Opens a web address outside the plug-in, in whatever the desktop uses for it.
// Message thread.
class ILinkLauncher
{
public:
    virtual ~ILinkLauncher();

    virtual void open (const juce::String& url) = 0;
};

// Opens an address with the desktop's "xdg-open", found on PATH and started with the
// address as its one argument: no shell ever reads the address, and a failed start
// cannot run the host's exit handlers (JUCE's own launcher goes through "/bin/sh -c"
// from a forked copy of the host). The start is detached: xdg-open becomes a child
// of the system's reaper, so the host neither waits for the browser nor collects it.
// Without xdg-open on PATH nothing happens but a line in the log.
class XdgOpenLauncher : public ILinkLauncher
{
public:
    void open (const juce::String& url) override;
};

// The launcher links are opened with: the process's XdgOpenLauncher, or what a test
// has installed in its place.
ILinkLauncher& getLinkLauncher();

// Makes `launcher` (not owned; it must stay alive while installed) what
// getLinkLauncher returns; null brings back the XdgOpenLauncher.
void setLinkLauncherForTesting (ILinkLauncher* launcher);
} // namespace lyr
