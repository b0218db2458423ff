#pragma once

#include <functional>
#include <vector>

namespace lyr
{
// Tells when a host's window may have been shown or hidden: the X server reports every
// map, unmap, reparent and destruction of the window and of each window above it (a
// window is viewable when it and all of those are mapped), so nothing has to look
// again on a timer while a host hides a plug-in's window.
//
// It reads the reports on an X connection of its own, opened the first time it
// watches and kept until it is deleted, so that the set of descriptors the host's run
// loop serves changes once and never while it watches: JUCE's connection hands every
// event to JUCE, which drops those of windows it does not own. The connection's
// descriptor is served with the plug-in's others (JUCE's event loop, which JUCE's VST3
// client hands to the host's run loop).
//
// Threads: message thread only; the callback runs there, from the descriptor's callback.
class HostWindowWatch
{
public:
    using Callback = std::function<void()>;

    explicit HostWindowWatch (Callback onChange);
    ~HostWindowWatch();

    HostWindowWatch (const HostWindowWatch&) = delete;
    HostWindowWatch& operator= (const HostWindowWatch&) = delete;

    // Watches the window and those above it; false without an X server.
    bool watch (unsigned long window);

    // Reports nothing more until the next watch.
    void stop();

    bool isWatching() const noexcept { return watched != 0; }

private:
    void selectChain (long eventMask);
    void drainEvents();

    Callback onChange;
    void* display = nullptr;
    int descriptor = -1;
    unsigned long watched = 0;
    // The windows selected for reports: the watched one and those above it.
    std::vector<unsigned long> chain;
};
} // namespace lyr
