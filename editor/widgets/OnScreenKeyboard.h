#pragma once

#include "editor/vector/VectorRenderOptions.h"
#include "engine/KeyboardNoteFifo.h"

#include <array>

namespace lyr
{
// The mouse's side of the on-screen keyboard: at most one note held at a time, every
// change of it preceded by a release, and the demo button's four-note arpeggio.
// The pushes go into the processor's on-screen keyboard queue; a full queue drops
// the push and advances its generation, and nothing here retries (the audio thread
// then lets go of every on-screen note, and the next push proceeds as usual).
// Message thread only: the editor owns it and reads its fields to paint.
class OnScreenKeyboard
{
public:
    explicit OnScreenKeyboard (KeyboardNoteFifo& fifo);

    // C4, E4, G4, C5: one note per press of the demo button.
    static constexpr std::array<int, 4> demoNotes { 60, 64, 67, 72 };
    static constexpr int demoVelocity = 100;

    // Lets go of the held note, if any, and ends a key or demo press.
    void releaseHeldNote() noexcept;

    // Plays the next note of the demo cycle and holds it until released. The editor
    // does not glide (moveTo) during a press that began here.
    void pressDemoButton() noexcept;

    // A press on a key (hit.note >= 0; anything else is ignored).
    void pressKey (KeyHit hit) noexcept;

    // The pointer moved during a key press: glides to the key under it, one note at a
    // time; off the keys (a negative note) the held note is released.
    void moveTo (KeyHit hit) noexcept;

    int heldNote = -1;     // -1, or the note last pushed as pressed
    int demoNoteIndex = 0; // 0..3, the next note of demoNotes; lives as long as the editor
    bool keyPressActive = false;
    bool demoButtonDown = false;

private:
    KeyboardNoteFifo& fifo;
};
} // namespace lyr
