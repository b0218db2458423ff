/*
 * Turns mouse presses, drags and demo-button presses into note and release pushes on the keyboard
 * note queue. heldNote tracks what was last pushed as pressed, so each new note is preceded by
 * exactly one release.
 */
#include "editor/widgets/OnScreenKeyboard.h"

#include <cstddef>

namespace lyr
{
namespace
{
// Note -1 with velocity 0 releases whatever the on-screen keyboard holds.
constexpr int releaseNote = -1;
constexpr int releaseVelocity = 0;
} // namespace

OnScreenKeyboard::OnScreenKeyboard (KeyboardNoteFifo& fifoToUse)
    : fifo (fifoToUse)
{
}

void OnScreenKeyboard::releaseHeldNote() noexcept
{
    // A release is pushed only when a note is held, so repeated releases add nothing to the queue.
    if (heldNote >= 0)
        fifo.push (releaseNote, releaseVelocity);

    heldNote = -1;
    keyPressActive = false;
    demoButtonDown = false;
}

void OnScreenKeyboard::pressDemoButton() noexcept
{
    releaseHeldNote();

    // The field is public; keep a stray value from indexing past the cycle.
    const int count = (int) demoNotes.size();
    // Double modulo keeps the index in range for any stored value: -1 → 3, and 5 → 1.
    const int index = ((demoNoteIndex % count) + count) % count;
    const int note = demoNotes[(std::size_t) index];

    heldNote = note;
    demoNoteIndex = (index + 1) % count;
    keyPressActive = true;
    demoButtonDown = true;
    fifo.push (note, demoVelocity);
}

void OnScreenKeyboard::pressKey (KeyHit hit) noexcept
{
    // A press off the keys changes nothing, and any held note stays held.
    if (hit.note < 0)
        return;

    releaseHeldNote();
    keyPressActive = true;
    moveTo (hit);
}

void OnScreenKeyboard::moveTo (KeyHit hit) noexcept
{
    // Every negative note collapses to -1, so off-key moves compare equal to the "nothing held"
    // state and push nothing twice.
    const int note = hit.note < 0 ? -1 : hit.note;

    if (note == heldNote)
        return;

    if (heldNote >= 0)
        fifo.push (releaseNote, releaseVelocity);

    heldNote = note;

    if (note >= 0)
        fifo.push (note, hit.velocity);
}
} // namespace lyr
