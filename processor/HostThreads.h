#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace lyr
{
// How the plug-in's own parameter writes reach the host while they happen.
enum class EditAnnouncement
{
    none,      // the writes are not the plug-in's own, or nobody must be told here
    byWrapper, // JUCE's VST3 client tells the host itself (its message thread is the host's UI thread)
    byRelay    // the VST3 adapter tells the host through its component handler
};

// Which thread may do work that writes parameters or talks to the host.
//
// VST3 allows performEdit, beginEdit, endEdit and restartComponent only on the host's
// UI thread while the host holds the instance. On Linux, JUCE 7's client runs timers
// and asynchronous updates on a private thread of its own until a host run loop is
// attached, concurrently with the host. So the processor serves requests that write
// parameters only on the host's UI thread, inside a host call, never on the audio
// thread and never on that private thread; everything posted elsewhere waits for the
// next such call.
//
// Threads: the host's UI thread is the thread that constructed the processor until
// the VST3 adapter names the thread that connected the controller. Reads are
// lock-free from any thread; the audio-callback mark and the edit scope are per thread.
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

    // Requests that write parameters are served only here.
    bool mayServeHere() const noexcept { return ! isInAudioCallback() && isHostUiThread(); }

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

    // Brackets the plug-in's own parameter writes; nested scopes keep the outer one.
    class EditScope
    {
    public:
        explicit EditScope (EditAnnouncement announcement) noexcept : previous (scopeAnnouncement)
        {
            if (previous == EditAnnouncement::none)
                scopeAnnouncement = announcement;
        }

        ~EditScope() { scopeAnnouncement = previous; }

    private:
        EditAnnouncement previous;
        JUCE_DECLARE_NON_COPYABLE (EditScope)
    };

private:
    std::atomic<juce::Thread::ThreadID> uiThread;
    std::atomic<bool> hosted { false };

    static thread_local bool inAudioCallback;
    static thread_local EditAnnouncement scopeAnnouncement;
};
} // namespace lyr
