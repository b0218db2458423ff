#pragma once

#include "engine/NoteActivityState.h"

#include <array>

namespace lyr
{
// The highlight of one key: a smoothstep from `startValue` towards 1 over 5 ms while
// `down`, towards 0 over 20 ms otherwise. A change of direction starts from the
// value reached, so a short tap lights the key only part of the way.
struct KeyAnimation
{
    double startTime = 0.0; // ms
    float startValue = 0.0f;
    bool down = false;

    float valueAt (double timeMs) const noexcept;
};

// What the editor's frames keep of the keys and the status lamp between them.
// Message thread only.
struct KeyboardAnimationState
{
    std::array<float, 128> keyValues {}; // 0..1 per MIDI note, as last painted
    float lampAmount = 0.0f;
    std::array<KeyAnimation, 128> keyAnimations {};
    int lastOverflowCount = 0; // the note-event queue's overflow count as last seen
};

// Lamp brightness `sinceActivityMs` after the latest note activity: fully lit for
// 60 ms, then fading out over 40 ms.
float lampAmountAfter (double sinceActivityMs) noexcept;

// Seeds the state when an editor opens: the keys start where the note words say they
// are, without replaying the events queued while no editor was there.
void resetKeyAnimations (KeyboardAnimationState& state, NoteActivityState& activity, double nowMs) noexcept;

// One frame: applies the note events due by now in queue order, resynchronises
// from the note words when the audio thread had to drop events, then updates the key
// values and the lamp. True when a key value or the lamp changed, i.e. the keyboard
// area needs a repaint. Takes no lock and allocates nothing.
bool stepKeyAnimations (KeyboardAnimationState& state, NoteActivityState& activity, double nowMs) noexcept;
} // namespace lyr
