/*
 * Keeps one word of holder bits per note and a fixed ring of down/up events, queuing an event only
 * when a note's word goes from zero to non-zero or back. Every writer call ends in updateNote,
 * which rewrites the word and calls push. The reader drains the ring through take, which can hold
 * back events stamped later than now. Each side loads its own index relaxed and the other side's
 * with acquire, touches the slot, then publishes its index with an acq_rel exchange, so a slot is
 * complete before the other side can see its index move.
 */
#include "engine/NoteActivityState.h"

namespace lyr
{
NoteActivityState::NoteActivityState()
    : events (std::make_unique<NoteEvent[]> (capacity))
{
    // Every word is stored as zero here, so no note starts with a holder.
    for (auto& word : noteWords)
        word.store (0, std::memory_order_relaxed);
}

NoteActivityState::~NoteActivityState() = default;

void NoteActivityState::updateNote (int note, std::uint32_t mask, bool on, double timeMs) noexcept
{
    if (note < 0 || note >= numNotes)
        return;

    auto& word = noteWords[(std::size_t) note];
    const std::uint32_t oldWord = word.load (std::memory_order_relaxed);
    // Masking with allHolderBits keeps bits outside the 17 holder bits out of the word; for
    // example, an on with mask 1u << 20 leaves the word as it was.
    const std::uint32_t newWord = (on ? (oldWord | mask) : (oldWord & ~mask)) & allHolderBits;
    word.store (newWord, std::memory_order_relaxed);

    // Only a transition is queued: a second channel holding a note that is already down turns 0x1
    // into 0x3 and queues nothing.
    if ((oldWord == 0) != (newWord == 0))
        push ({ timeMs, note, newWord != 0 });
}

void NoteActivityState::setKeyboardNote (int note, bool on, double timeMs) noexcept
{
    setLastActivityTime (timeMs);

    if (note < 0)
        clearBitsEverywhere (keyboardBit, timeMs);
    else if (note < numNotes)
        updateNote (note, keyboardBit, on, timeMs);
}

void NoteActivityState::releaseChannel (int channelIndex, double timeMs) noexcept
{
    if (channelIndex >= 0 && channelIndex < 16)
        clearBitsEverywhere (1u << channelIndex, timeMs);
}

void NoteActivityState::releaseAll (double timeMs) noexcept
{
    clearBitsEverywhere (allHolderBits, timeMs);
}

void NoteActivityState::clearBitsEverywhere (std::uint32_t mask, double timeMs) noexcept
{
    for (int note = 0; note < numNotes; ++note)
        updateNote (note, mask, false, timeMs);
}

void NoteActivityState::push (const NoteEvent& event) noexcept
{
    const int write = writeIndex.load (std::memory_order_relaxed);
    const int read = readIndex.load (std::memory_order_acquire);

    // freeBetween already keeps one slot unused, so a full ring reads 0 here; for example, read 0
    // and write 4095 gives 4096 - 4095 - 1 = 0.
    if (freeBetween (read, write) < 1)
    {
        overflowCount.fetch_add (1, std::memory_order_acq_rel);
        return;
    }

    events[(size_t) write] = event;
    writeIndex.exchange (advance (write), std::memory_order_acq_rel);
}

bool NoteActivityState::take (const double* dueByMs, NoteEvent& destination) noexcept
{
    const int read = readIndex.load (std::memory_order_relaxed);
    const int write = writeIndex.load (std::memory_order_acquire);

    if (readyBetween (read, write) < 1)
        return false;

    // The entry is copied before the due check, and readIndex moves only after a successful take,
    // so an event that is not yet due stays at the head for the next call.
    const NoteEvent event = events[(size_t) read];

    if (dueByMs != nullptr && event.timeMs > *dueByMs)
        return false;

    destination = event;
    readIndex.exchange (advance (read), std::memory_order_acq_rel);
    return true;
}

bool NoteActivityState::popEvent (NoteEvent& destination) noexcept
{
    return take (nullptr, destination);
}

bool NoteActivityState::popEventDueBy (double nowMs, NoteEvent& destination) noexcept
{
    return take (&nowMs, destination);
}

std::uint32_t NoteActivityState::getNoteWord (int note) const noexcept
{
    if (note < 0 || note >= numNotes)
        return 0;

    return noteWords[(std::size_t) note].load (std::memory_order_relaxed);
}

int NoteActivityState::getNumReady() const noexcept
{
    return readyBetween (readIndex.load (std::memory_order_acquire), writeIndex.load (std::memory_order_acquire));
}

int NoteActivityState::getNumFree() const noexcept
{
    return freeBetween (readIndex.load (std::memory_order_acquire), writeIndex.load (std::memory_order_acquire));
}
} // namespace lyr
