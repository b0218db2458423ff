/*
 * A single-writer, single-reader ring of 256 entries that keeps one slot free, so equal indices
 * mean empty and it holds at most 255. For example, with read 0 and write 255, freeBetween gives 0
 * and readyBetween gives 255.
 */
#include "engine/KeyboardNoteFifo.h"

namespace lyr
{
bool KeyboardNoteFifo::push (int note, int velocity) noexcept
{
    const int write = writeIndex.load (std::memory_order_relaxed);
    const int read = readIndex.load (std::memory_order_acquire);

    // When the queue is full, the request is dropped and the generation is bumped in its place.
    if (freeBetween (read, write) < 1)
    {
        // Wrapping is intended: only equality is ever compared.
        generation.fetch_add (1, std::memory_order_acq_rel);
        return false;
    }

    // The entry is stamped with the current generation and stored before writeIndex is published.
    // The reader's acquire of writeIndex therefore sees the finished entry.
    entries[(std::size_t) write] = { note, velocity, generation.load (std::memory_order_relaxed) };
    writeIndex.exchange (advance (write), std::memory_order_acq_rel);
    return true;
}

bool KeyboardNoteFifo::pop (KeyboardNoteEntry& destination) noexcept
{
    const int read = readIndex.load (std::memory_order_relaxed);
    const int write = writeIndex.load (std::memory_order_acquire);

    if (readyBetween (read, write) < 1)
        return false;

    // The slot is copied out before readIndex is published, so the writer cannot reuse the slot
    // while it is still being read.
    destination = entries[(std::size_t) read];
    readIndex.exchange (advance (read), std::memory_order_acq_rel);
    return true;
}

void KeyboardNoteFifo::discardPending() noexcept
{
    KeyboardNoteEntry ignored;

    while (pop (ignored))
    {
    }
}

int KeyboardNoteFifo::getNumReady() const noexcept
{
    return readyBetween (readIndex.load (std::memory_order_acquire), writeIndex.load (std::memory_order_acquire));
}

int KeyboardNoteFifo::getNumFree() const noexcept
{
    return freeBetween (readIndex.load (std::memory_order_acquire), writeIndex.load (std::memory_order_acquire));
}
} // namespace lyr
