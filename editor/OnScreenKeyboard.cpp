/*
 * Turns key presses and the demo button into note messages on the FIFO, keeping at most one held
 * note: each new note first sends a release, pushed as note -1 with velocity 0.
 */
#include "editor/OnScreenKeyboard.h"

namespace lyr
{
OnScreenKeyboard::OnScreenKeyboard (KeyboardNoteFifo& f) : fifo (f) {}
void OnScreenKeyboard::releaseHeldNote() noexcept
{
    if (heldNote >= 0)
        fifo.push (-1, 0);
    heldNote = -1;
    keyPressActive = demoButtonDown = false;
}
void OnScreenKeyboard::pressDemoButton() noexcept
{
    releaseHeldNote();
    heldNote = demoNotes[(size_t) demoNoteIndex];
    // Cycles through the four demo notes: 60, 64, 67, 72, then back to 60.
    demoNoteIndex = (demoNoteIndex + 1) % 4;
    keyPressActive = demoButtonDown = true;
    fifo.push (heldNote, demoVelocity);
}
void OnScreenKeyboard::pressKey (KeyHit hit) noexcept
{
    if (hit.note < 0)
        return;
    releaseHeldNote();
    keyPressActive = true;
    moveTo (hit);
}
void OnScreenKeyboard::moveTo (KeyHit hit) noexcept
{
    if (hit.note == heldNote)
        return;
    if (heldNote >= 0)
        fifo.push (-1, 0);
    heldNote = hit.note;
    if (heldNote >= 0)
        fifo.push (heldNote, hit.velocity);
}
} // namespace lyr
