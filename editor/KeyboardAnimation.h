/*
 * Declares the keyboard's animation state: one value and one animation per MIDI note, plus a lamp
 * amount, fed from the note activity queue by time in milliseconds.
 */
#pragma once

#include "engine/NoteActivityState.h"

#include <array>

namespace lyr
{
struct KeyAnimation
{
    double startTime = 0.0;
    float startValue = 0.0f;
    bool down = false;
    float valueAt (double timeMs) const noexcept;
};

struct KeyboardAnimationState
{
    std::array<float, 128> keyValues {};
    float lampAmount = 0.0f;
    std::array<KeyAnimation, 128> keyAnimations {};
    int lastOverflowCount = 0;
};

float lampAmountAfter (double sinceActivityMs) noexcept;
void resetKeyAnimations (KeyboardAnimationState& state, NoteActivityState& activity, double nowMs) noexcept;
bool stepKeyAnimations (KeyboardAnimationState& state, NoteActivityState& activity, double nowMs) noexcept;
} // namespace lyr
