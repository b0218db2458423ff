/*
 * Declares the keyboard's single-voice state, where a held note of -1 means none; it pushes to a
 * FIFO held by reference, which must outlive it.
 */
#pragma once

#include "editor/VectorRenderOptions.h"
#include "engine/KeyboardNoteFifo.h"

#include <array>

namespace lyr
{
class OnScreenKeyboard
{
public:
    explicit OnScreenKeyboard (KeyboardNoteFifo& fifo);
    // A C major triad plus its octave, one per demo press.
    static constexpr std::array<int, 4> demoNotes { 60, 64, 67, 72 };
    static constexpr int demoVelocity = 100;
    void releaseHeldNote() noexcept;
    void pressDemoButton() noexcept;
    void pressKey (KeyHit hit) noexcept;
    void moveTo (KeyHit hit) noexcept;
    int heldNote = -1;
    int demoNoteIndex = 0;
    bool keyPressActive = false;
    bool demoButtonDown = false;

private:
    KeyboardNoteFifo& fifo;
};
} // namespace lyr
