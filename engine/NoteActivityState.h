#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace lyr
{
// A key of the display going down or up. Written whole before it is published.
struct NoteEvent
{
    double timeMs = 0.0;   // when the change takes effect (juce::Time::getMillisecondCounterHiRes)
    std::int32_t note = 0; // 0..127
    bool on = false;       // true when the note's word became non-zero
};

// Which keys are down, and the queue of down/up events the editor animates from.
//
// Threads: one writer at a time, the audio thread in processBlock, or the message
// thread in prepareToPlay / releaseResources while no block runs: updateNote,
// setKeyboardNote, releaseChannel, releaseAll, setLastActivityTime.
// One reader, the editor's timer on the message thread: popEvent, popEventDueBy,
// and the getters. The writer stores an entry, then publishes writeIndex with an
// interlocked exchange; the reader copies the entry, then publishes readIndex the
// same way. One slot always stays free. A full queue drops the event and counts it
// in overflowCount; nobody ever waits, locks or allocates after construction.
// The note words are single atomic words; the reader may see them out of step with
// the queue and uses them only to resynchronise after an overflow.
class NoteActivityState
{
public:
    static constexpr int numNotes = 128;
    static constexpr int capacity = 4096;

    // Bits of a note word: bit c (0..15) = MIDI channel c + 1 holds the note,
    // keyboardBit = the on-screen keyboard holds it.
    static constexpr std::uint32_t keyboardBit = 1u << 16;
    static constexpr std::uint32_t allHolderBits = (1u << 17) - 1u;
    static constexpr double noActivityTimeMs = -1.0e12;

    NoteActivityState();
    ~NoteActivityState();

    NoteActivityState (const NoteActivityState&) = delete;
    NoteActivityState& operator= (const NoteActivityState&) = delete;

    //==========================================================================
    // Writer side.

    // Sets (on) or clears the holder bits of mask on one note; an event is queued
    // only when the note as a whole goes down or up. Notes outside 0..127 are ignored.
    void updateNote (int note, std::uint32_t mask, bool on, double timeMs) noexcept;

    // A key of the on-screen keyboard: 0..127 presses or releases that key, a
    // negative note releases every on-screen key, anything else only counts as
    // activity.
    void setKeyboardNote (int note, bool on, double timeMs) noexcept;

    // The all-notes controllers of one MIDI channel (0..15): that channel lets go of
    // every note, in note order.
    void releaseChannel (int channelIndex, double timeMs) noexcept;

    // Every note up, on-screen keys included, in note order. Leaves the activity time.
    void releaseAll (double timeMs) noexcept;

    void setLastActivityTime (double timeMs) noexcept { lastActivityTimeMs.store (timeMs, std::memory_order_relaxed); }

    //==========================================================================
    // Reader side.

    // Takes the oldest queued event. False when the queue is empty.
    bool popEvent (NoteEvent& destination) noexcept;

    // Takes the oldest queued event only when it is due (timeMs <= nowMs), so events
    // stamped later in an audio block wait for their moment.
    bool popEventDueBy (double nowMs, NoteEvent& destination) noexcept;

    // Either side.
    std::uint32_t getNoteWord (int note) const noexcept;
    bool isNoteDown (int note) const noexcept { return getNoteWord (note) != 0; }
    double getLastActivityTimeMs() const noexcept { return lastActivityTimeMs.load (std::memory_order_relaxed); }
    int getOverflowCount() const noexcept { return overflowCount.load (std::memory_order_acquire); }
    int getNumReady() const noexcept;
    int getNumFree() const noexcept;

private:
    void clearBitsEverywhere (std::uint32_t mask, double timeMs) noexcept;
    void push (const NoteEvent& event) noexcept;
    bool take (const double* dueByMs, NoteEvent& destination) noexcept;

    static int readyBetween (int read, int write) noexcept
    {
        return write >= read ? write - read : capacity - (read - write);
    }

    static int freeBetween (int read, int write) noexcept
    {
        return (read > write ? read - write : capacity - (write - read)) - 1;
    }

    static int advance (int index) noexcept { return index + 1 == capacity ? 0 : index + 1; }

    std::array<std::atomic<std::uint32_t>, numNotes> noteWords;  // written only by the writer
    std::unique_ptr<NoteEvent[]> events;                         // the ring storage
    std::atomic<std::int32_t> readIndex { 0 };                   // written only by the reader
    std::atomic<std::int32_t> writeIndex { 0 };                  // written only by the writer
    std::atomic<double> lastActivityTimeMs { noActivityTimeMs }; // written only by the writer
    std::atomic<std::int32_t> overflowCount { 0 };               // only ever increased, interlocked
};
} // namespace lyr
