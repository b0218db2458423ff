#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace lyr
{
// How the plug-in's own parameter writes reach the host while they happen.
enum class EditAnnouncement
{
    none,     // nobody is told now: the host takes the values in through what it reads
              // (JUCE's client queues them for the next block's output changes)
    byWrapper // JUCE's VST3 client tells the host itself: its message thread is the
              // host's UI thread and the host is inside no call of its own
};

// Which thread may do work that writes parameters or talks to the host.
//
// The rule: inside a call in which the host changes the plug-in (a parameter, the
// program, the state, activation) the plug-in never calls the host's component
// handler (performEdit, beginEdit/endEdit, restartComponent). Hosts hold locks there
// (Ardour's preset loading holds a non-recursive mutex that its restartComponent takes
// again) or answer synchronously (JUCE's host answers performEdit with
// setParamNormalized, which recursed without end). A change the host made is never
// announced back to it. What follows from it (the other standard-pitch inputs, a
// program's parameter values, a changed latency) reaches the host once:
// - a program the host chose is carried out inside its call on a thread that is not
//   JUCE's message thread, where JUCE's client only queues the writes: the host takes
//   them in with the next block's output changes and its own reads, as after a restore;
// - the followers of a standard-pitch input, when JUCE's message thread is the host's
//   UI thread (a host run loop is attached while an editor is open), are written by the
//   asynchronous update after the host's call has returned, and JUCE's client passes
//   each on; otherwise no point outside a host call is open to the plug-in, so they are
//   written inside the call (or, for automation, at the start of the next block) where
//   JUCE's client only queues them.
// On Linux, JUCE 7's client runs timers and asynchronous updates on a private thread
// until a host run loop is attached; nothing that writes parameters runs there.
//
// Threads: the host's UI thread is the thread that constructed the processor until
// the VST3 adapter names the thread that connected the controller. Reads are
// lock-free from any thread; the audio-callback mark, the host-change mark and the
// edit scope are per thread.
class HostThreads
{
public:
    HostThreads() noexcept : uiThread (juce::Thread::getCurrentThreadId()) {}

    // VST3 adapter, inside the host's connection call on its UI thread.
    void setHostUiThread (juce::Thread::ThreadID id) noexcept { uiThread.store (id, std::memory_order_release); }
    void setHostedByVst3() noexcept { hosted.store (true, std::memory_order_release); }

    bool isHostedByVst3() const noexcept { return hosted.load (std::memory_order_acquire); }
    bool isHostUiThread() const noexcept { return juce::Thread::getCurrentThreadId() == uiThread.load (std::memory_order_acquire); }

    // True inside processBlock on the calling thread.
    static bool isInAudioCallback() noexcept { return inAudioCallback; }

    // True while a call in which the host (or the editor, through the same entry
    // points) changes the plug-in runs on the calling thread.
    static bool isInsideHostChange() noexcept { return hostChangeDepth > 0; }

    // True while the plug-in writes parameters of its own accord on the calling thread.
    static bool isPluginWriting() noexcept { return pluginWriteDepth > 0; }

    // Requests that write parameters are served only where this holds: on the host's
    // UI thread, outside processBlock, and never where JUCE's client would pass the
    // writes to the host synchronously from inside a host call.
    bool mayServeHere() const noexcept;

    // How the plug-in's own writes made on this thread now are told to the host.
    EditAnnouncement announcementHere() const noexcept;

    // The announcement in force on this thread, set by an EditScope.
    static EditAnnouncement currentAnnouncement() noexcept { return scopeAnnouncement; }

    // Marks processBlock on the audio thread.
    class AudioCallbackMark
    {
    public:
        AudioCallbackMark() noexcept : previous (inAudioCallback) { inAudioCallback = true; }
        ~AudioCallbackMark() { inAudioCallback = previous; }

    private:
        bool previous;
        JUCE_DECLARE_NON_COPYABLE (AudioCallbackMark)
    };

    // Brackets an entry point through which the host changes the plug-in.
    class HostChangeCall
    {
    public:
        HostChangeCall() noexcept { ++hostChangeDepth; }
        ~HostChangeCall() { --hostChangeDepth; }

        JUCE_DECLARE_NON_COPYABLE (HostChangeCall)
    };

    // Brackets the plug-in's own parameter writes; nested scopes keep the outer one.
    class EditScope
    {
    public:
        explicit EditScope (EditAnnouncement announcement) noexcept : previous (scopeAnnouncement)
        {
            if (pluginWriteDepth++ == 0)
                scopeAnnouncement = announcement;
        }

        ~EditScope()
        {
            --pluginWriteDepth;
            scopeAnnouncement = previous;
        }

    private:
        EditAnnouncement previous;
        JUCE_DECLARE_NON_COPYABLE (EditScope)
    };

private:
    std::atomic<juce::Thread::ThreadID> uiThread;
    std::atomic<bool> hosted { false };

    static thread_local bool inAudioCallback;
    static thread_local int hostChangeDepth;
    static thread_local int pluginWriteDepth;
    static thread_local EditAnnouncement scopeAnnouncement;
};
} // namespace lyr
