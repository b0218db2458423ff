#pragma once

#include "engine/VoiceTraceFrame.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace lyr
{
// The ring of voice-trace frames from the audio thread to the editor's live curves.
//
// Threads: exactly one producer, the audio thread (publishFrame, hasRoom), and
// exactly one consumer, the message thread (setEnabled, copyNewestFrame).
// isEnabled and getNumUnread may be called from either side. The ring keeps one
// slot free, so the producer only ever writes the frame at writeIndex, which the
// consumer never reads; each side publishes its index with an interlocked exchange
// after its frame work is done. Neither side waits, locks or allocates after
// construction.
class VoiceTelemetry
{
public:
    static constexpr int capacity = 4;

    // Allocates the four frames and clears them; the ring starts disabled and empty.
    VoiceTelemetry();
    ~VoiceTelemetry();

    VoiceTelemetry (const VoiceTelemetry&) = delete;
    VoiceTelemetry& operator= (const VoiceTelemetry&) = delete;

    // Reader: whether live curves are wanted. A change is seen by the audio thread
    // at its next block at the latest.
    void setEnabled (bool shouldPublish) noexcept { enabled.store (shouldPublish, std::memory_order_relaxed); }
    bool isEnabled() const noexcept { return enabled.load (std::memory_order_relaxed); }

    // Frames published and not yet taken by the reader (0..capacity - 1).
    int getNumUnread() const noexcept;

    // Audio thread: false when the reader has not made room (three unread frames).
    bool hasRoom() const noexcept;

    // Audio thread: fills the frame at the write position and publishes it. The frame
    // gets the time and count 0, then capture (VoiceTraceFrame&) fills in the voices.
    // Returns false, and changes nothing, when the ring is full.
    template <typename Capture>
    bool publishFrame (double timeMs, Capture&& capture) noexcept
    {
        const int write = writeIndex.load (std::memory_order_relaxed);
        const int read = readIndex.load (std::memory_order_acquire);

        if (unreadBetween (read, write) >= capacity - 1)
            return false;

        VoiceTraceFrame& frame = frames[(size_t) write];
        frame.timeMs = timeMs;
        frame.count = 0;
        capture (frame);

        if (frame.count < 0 || frame.count > VoiceTraceFrame::maxSlots)
            frame.count = frame.count < 0 ? 0 : VoiceTraceFrame::maxSlots;

        writeIndex.exchange (advance (write, 1), std::memory_order_acq_rel);
        return true;
    }

    // Reader: copies the newest published frame whole into destination and releases
    // it together with every older unread frame. Returns false, leaving destination
    // as it was, when nothing new has been published. Only the copy may be read
    // afterwards: the released frames are the audio thread's again.
    bool copyNewestFrame (VoiceTraceFrame& destination) noexcept;

private:
    static int unreadBetween (int read, int write) noexcept
    {
        const int used = write - read;
        return used < 0 ? used + capacity : used;
    }

    static int advance (int index, int steps) noexcept { return (index + steps) % capacity; }

    std::unique_ptr<VoiceTraceFrame[]> frames;
    std::atomic<std::int32_t> readIndex { 0 };  // written only by the reader
    std::atomic<std::int32_t> writeIndex { 0 }; // written only by the audio thread
    std::atomic<bool> enabled { false };        // written only by the reader
};
} // namespace lyr
