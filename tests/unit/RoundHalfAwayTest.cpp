#include "engine/RoundHalfAway.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace
{
std::uint32_t bitsOf (float v)
{
    std::uint32_t bits = 0;
    std::memcpy (&bits, &v, sizeof bits);
    return bits;
}

void expectSameAsStdRound (float v)
{
    const float expected = std::round (v);
    const float actual = lyr::roundHalfAwayFromZero (v);

    if (std::isnan (expected))
        EXPECT_TRUE (std::isnan (actual)) << v;
    else
        EXPECT_EQ (bitsOf (expected), bitsOf (actual)) << "rounding " << v;
}
} // namespace

// The voices' rounding replaces std::round on every requantised sample: any difference,
// a sign of zero included, would change what a program sounds like.
TEST (RoundHalfAway, matchesStdRoundToTheBitAtEveryEdge)
{
    const float edges[] = { 0.0f, -0.0f, 0.5f, -0.5f, 1.5f, -1.5f, 2.5f, -2.5f, 0.49999997f, -0.49999997f,
                            0.50000006f, -0.50000006f, 1.0e-30f, -1.0e-30f, 32766.5f, -32767.5f, 4194303.5f,
                            -4194303.5f, 8388607.5f, -8388607.5f, 8388608.0f, -8388609.0f, 16777217.0f,
                            3.0e9f, -3.0e9f, std::numeric_limits<float>::denorm_min(),
                            -std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::lowest(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() };

    for (const float v : edges)
        expectSameAsStdRound (v);

    // Every float just around each half and whole the requantiser meets (levels up to
    // 32767), and a spread of others.
    for (int k = -40000; k <= 40000; k += 7)
    {
        for (const float centre : { (float) k, (float) k + 0.5f })
        {
            float v = centre;

            for (int step = 0; step < 3; ++step)
                v = std::nextafter (v, -1.0e30f);

            for (int step = 0; step < 7; ++step, v = std::nextafter (v, 1.0e30f))
                expectSameAsStdRound (v);
        }
    }

    std::mt19937 random (7);
    std::uniform_int_distribution<std::uint32_t> anyBits;

    for (int i = 0; i < 200000; ++i)
    {
        const std::uint32_t bits = anyBits (random);
        float v = 0.0f;
        std::memcpy (&v, &bits, sizeof v);
        expectSameAsStdRound (v);
    }
}
