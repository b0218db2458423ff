#pragma once

#include "engine/KeyboardNoteFifo.h"
#include "engine/NoteActivityState.h"

#include <cstdint>
#include <utility>

namespace lyr
{
// The audio thread's once-per-block pass over the on-screen keyboard queue, before
// the voices render. playKeyboardNote (note, velocity) forwards a request to the
// voice engine; it is called in place, never stored, so a lambda capturing the
// block's settings by reference costs no allocation. generationSeen is the audio
// thread's own record of the last generation it acted on.
//
// The generation is read once, before the drain. When it moved, every on-screen key
// is released (voices and display) and the new generation becomes the one acted on.
// Then every ready entry is taken; those of that generation are played and shown at
// nowMs, all others (older ones behind a dropped push, or newer ones pushed during
// the drain) are taken and ignored. One pass takes at most two full queues' worth of
// entries (all that was ready, and as much again pushed meanwhile), so an editor
// pushing without pause cannot hold the audio thread here.
template <typename PlayKeyboardNote>
void drainKeyboardNotes (KeyboardNoteFifo& fifo, std::int32_t& generationSeen, NoteActivityState& display,
                         double nowMs, PlayKeyboardNote&& playKeyboardNote)
{
    const std::int32_t current = fifo.getGeneration();

    if (current != generationSeen)
    {
        generationSeen = current;
        playKeyboardNote (-1, 0);
        display.setKeyboardNote (-1, false, nowMs);
    }

    KeyboardNoteEntry entry;

    for (int taken = 0; taken < 2 * KeyboardNoteFifo::capacity && fifo.pop (entry); ++taken)
    {
        if (entry.generation != generationSeen)
            continue;

        playKeyboardNote (entry.note, entry.velocity);
        display.setKeyboardNote (entry.note, entry.velocity > 0, nowMs);
    }
}
} // namespace lyr
