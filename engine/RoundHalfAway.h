#pragma once

#include <cmath>
#include <cstdint>

namespace lyr
{
// Rounds halves away from zero, as std::round does, to the bit (signed zeros, NaN and
// infinities included), without a call into the C library: the voices round every
// sample they requantise and every envelope value they quantise, and libm's roundf is
// an out-of-line call that cost a quantised program about a tenth of its block.
inline float roundHalfAwayFromZero (float v) noexcept
{
    // The magnitude rounded half up, then the sign put back. Selects, not branches, so
    // that the voices' loops over a run stay vector loops. From 2^23 up every float is
    // whole; a NaN fails the test too and passes as it is.
    const float magnitude = std::abs (v);
    const bool fractional = magnitude < 8388608.0f;
    const float inRange = fractional ? magnitude : 0.0f;
    const float whole = (float) (std::int32_t) inRange;
    const float rounded = whole + (inRange - whole >= 0.5f ? 1.0f : 0.0f);
    return fractional ? std::copysign (rounded, v) : v;
}
} // namespace lyr
