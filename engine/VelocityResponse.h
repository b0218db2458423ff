#pragma once

#include <cstdint>

namespace lyr
{
// Gain of a note from its velocity (0..1): curve 1 soft (square root), 2 hard
// (square), 3 fixed, anything else linear; sensitivity 0 makes every velocity play
// at full gain. Result 0..1. Pure; any thread.
float velocityCurveGain (float velocity, std::int32_t curve, float sensitivity) noexcept;

// How much of the filter cutoff a velocity opens, 0..1: from the minimum percentage
// at the softest velocity to 1 at the hardest, linearly (mode 0) or exponentially
// (mode 1, never closing below 20 Hz worth of the cutoff). Pure; any thread.
float filterVelocityFactor (float velocity, float minimumPercent, std::int32_t mode, float cutoffHz) noexcept;
} // namespace lyr
