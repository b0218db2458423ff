#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace lyr
{
// One request of the on-screen keyboard: note 0..127 with velocity >= 1 presses it,
// velocity below 1 releases it, a negative note releases every on-screen key.
struct KeyboardNoteEntry
{
    std::int32_t note = -1;
    std::int32_t velocity = 0;
    std::int32_t generation = 0;
};

// The editor's key presses on their way to the audio thread.
//
// Threads: one writer, the editor on the message thread (push). One reader, the
// audio thread (getGeneration, pop), or the message thread in discardPending while
// processing is stopped. The writer stores the entry, then publishes writeIndex
// with an interlocked exchange; the reader copies the entry, then publishes
// readIndex the same way. One slot always stays free. A push into a full queue is
// dropped and the generation advanced instead, which tells the audio thread to
// release every on-screen key and to ignore the older entries still queued.
// Nobody waits, locks or allocates.
class KeyboardNoteFifo
{
public:
    static constexpr int capacity = 256;

    KeyboardNoteFifo() = default;
    KeyboardNoteFifo (const KeyboardNoteFifo&) = delete;
    KeyboardNoteFifo& operator= (const KeyboardNoteFifo&) = delete;

    // Writer. False when the queue was full: the request is gone and the generation
    // has moved on.
    bool push (int note, int velocity) noexcept;

    // Reader. Takes the oldest entry; false when none is ready.
    bool pop (KeyboardNoteEntry& destination) noexcept;

    // Reader. Takes every ready entry without acting on it.
    void discardPending() noexcept;

    // Only grows (wrapping); equality with the reader's last seen value is all that counts.
    std::int32_t getGeneration() const noexcept { return generation.load (std::memory_order_acquire); }

    int getNumReady() const noexcept;
    int getNumFree() const noexcept;

private:
    static int readyBetween (int read, int write) noexcept
    {
        return write >= read ? write - read : capacity - (read - write);
    }

    static int freeBetween (int read, int write) noexcept
    {
        return (read > write ? read - write : capacity - (write - read)) - 1;
    }

    static int advance (int index) noexcept { return index + 1 == capacity ? 0 : index + 1; }

    std::array<KeyboardNoteEntry, capacity> entries {};
    std::atomic<std::int32_t> readIndex { 0 };  // written only by the reader
    std::atomic<std::int32_t> writeIndex { 0 }; // written only by the writer
    std::atomic<std::int32_t> generation { 0 }; // increased only by the writer, interlocked
};
} // namespace lyr
