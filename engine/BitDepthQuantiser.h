#pragma once

#include <cmath>

namespace lyr
{
// Rounds a value to the grid of a signed converter with the given bit depth (clamped
// to 2..24): L = 2^(bits - 1) - 1 steps each side of zero, halves away from zero.
// The value is not clipped to -1..1 first; a non-finite value becomes 0.
class BitDepthQuantiser
{
public:
    explicit BitDepthQuantiser (int bitDepth) noexcept
    {
        const int bits = bitDepth < 2 ? 2 : (bitDepth > 24 ? 24 : bitDepth);
        levels = (double) ((1 << (bits - 1)) - 1);
    }

    double getLevels() const noexcept { return levels; }

    float operator() (double x) const noexcept
    {
        if (! std::isfinite (x))
            return 0.0f;

        return (float) (std::round (x * levels) / levels);
    }

private:
    double levels = 1.0;
};
} // namespace lyr
