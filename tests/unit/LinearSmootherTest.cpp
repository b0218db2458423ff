/*
 * Tests lyr::stageRampSamples, which turns a sample rate into 20 ms worth of samples rounded down,
 * and LinearSmoother, which steps from its current value to a target in equal increments over a
 * set number of samples. A setTarget call whose value is approximatelyEqual to the current target
 * is ignored, so repeating a target does not restart the ramp. A real change ramps from wherever
 * the value stands, and with a ramp length of 0 a target is taken at once. setCurrentAndTarget
 * stops any ramp.
 */
#include "engine/LinearSmoother.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using lyr::LinearSmoother;

// Collects the next n values the smoother produces.
std::vector<float> take (LinearSmoother& s, int n)
{
    std::vector<float> out ((size_t) n);

    for (auto& v : out)
        v = s.getNextValue();

    return out;
}
} // namespace

TEST (StageRampSamples, isTwentyMillisecondsRoundedDown)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 22099 x 0.02 = 441.98 rounds down to 441 and 49 x 0.02 = 0.98 to 0; zero, negative and NaN
    // rates give 0.
    const double cases[][2] = { { 48000.0, 960 }, { 44100.0, 882 }, { 96000.0, 1920 }, { 22050.0, 441 }, { 22099.0, 441 }, { 49.0, 0 }, { 0.0, 0 }, { -48000.0, 0 }, { nan, 0 } };

    for (const auto& c : cases)
        EXPECT_EQ (lyr::stageRampSamples (c[0]), (int) c[1]) << c[0];
}

TEST (LinearSmoother, startsAtZeroAndJumpsWithoutARampLength)
{
    LinearSmoother s;
    EXPECT_EQ (s.getNextValue(), 0.0f);

    s.setTarget (0.7f);
    EXPECT_FALSE (s.isSmoothing());
    EXPECT_EQ (s.getCurrentValue(), 0.7f);
    EXPECT_EQ (s.getNextValue(), 0.7f);
}

TEST (LinearSmoother, rampsInEqualStepsAndLandsExactlyOnTheTarget)
{
    LinearSmoother s;
    s.setRampLength (4);
    // Sets the start to 0 with no ramp, so the next target ramps from 0.
    s.setCurrentAndTarget (0.0f);
    s.setTarget (1.0f);

    EXPECT_TRUE (s.isSmoothing());
    // Steps of 0.25 reach 1.0 on the fourth sample, which then holds.
    EXPECT_EQ (take (s, 6), (std::vector<float> { 0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 1.0f }));
    EXPECT_FALSE (s.isSmoothing());

    // A step that does not divide evenly still ends on the exact target.
    s.setRampLength (3);
    // From 1.0 to 0.1 over 3 samples the step is -0.3, giving 0.7, 0.4 and then exactly 0.1.
    s.setTarget (0.1f);
    const auto values = take (s, 3);
    EXPECT_NEAR (values[0], 0.7f, 1.0e-6f);
    EXPECT_NEAR (values[1], 0.4f, 1.0e-6f);
    EXPECT_EQ (values[2], 0.1f);
}

TEST (LinearSmoother, theSameTargetAgainDoesNotRestartTheRamp)
{
    LinearSmoother s;
    s.setRampLength (10);
    s.setCurrentAndTarget (0.0f);
    s.setTarget (1.0f);
    take (s, 4);

    s.setTarget (1.0f);
    // Both neighbours of 1.0 fall within the tolerance, so the target stays 1.0 and the ramp goes
    // on: 0.4 after four steps, 0.5 next, 1.0 at the sixth.
    s.setTarget (std::nextafter (1.0f, 2.0f)); // differs only by rounding
    s.setTarget (std::nextafter (1.0f, 0.0f));
    EXPECT_EQ (s.getTargetValue(), 1.0f);

    const auto rest = take (s, 6);
    EXPECT_NEAR (rest[0], 0.5f, 1.0e-6f);
    EXPECT_EQ (rest[5], 1.0f);
    EXPECT_FALSE (s.isSmoothing());
}

TEST (LinearSmoother, aNewTargetRampsFromWhereTheOldRampStood)
{
    LinearSmoother s;
    s.setRampLength (10);
    s.setCurrentAndTarget (0.0f);
    s.setTarget (1.0f);
    take (s, 5); // at 0.5

    // 8 epsilon exceeds the tolerance, so a new ramp starts; no sample is taken before the next
    // target replaces it.
    s.setTarget (1.0f + 8.0f * std::numeric_limits<float>::epsilon()); // a real change
    EXPECT_TRUE (s.isSmoothing());

    s.setTarget (0.0f);
    // From 0.5 to 0 over 10 samples the step is -0.05: 0.45 first, 0.25 at the fifth, exactly 0 at
    // the tenth.
    const auto values = take (s, 10);
    EXPECT_NEAR (values[0], 0.45f, 1.0e-6f);
    EXPECT_NEAR (values[4], 0.25f, 1.0e-6f);
    EXPECT_EQ (values[9], 0.0f);
}

TEST (LinearSmoother, setCurrentAndTargetStopsARamp)
{
    LinearSmoother s;
    s.setRampLength (100);
    s.setTarget (1.0f);
    take (s, 3);

    s.setCurrentAndTarget (-0.5f);
    EXPECT_FALSE (s.isSmoothing());
    EXPECT_EQ (take (s, 2), (std::vector<float> { -0.5f, -0.5f }));
    // Stopping the ramp keeps the ramp length.
    EXPECT_EQ (s.getRampLength(), 100);
}

TEST (LinearSmoother, approximatelyEqualIsRelativeToSinglePrecisionEpsilon)
{
    const float eps = std::numeric_limits<float>::epsilon();
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();

    struct Case
    {
        float a, b;
        bool equal;
    };

    // Neighbouring floats count as equal at any scale while 4 epsilon apart does not; 0 against
    // 1e-38 shows there is no absolute floor near zero.
    const Case cases[] = {
        { 1.0f, 1.0f, true },
        { 1.0f, 1.0f + eps, true },
        { 1.0f, 1.0f + 4.0f * eps, false },
        { 1000.0f, std::nextafter (1000.0f, inf), true },
        { 1000.0f, 1000.0f + 4.0f * 1000.0f * eps, false },
        { 1.0e-30f, std::nextafter (1.0e-30f, 1.0f), true },
        { 1.0e-30f, 2.0e-30f, false },
        { 0.0f, -0.0f, true },
        { 0.0f, 1.0e-38f, false },
        { inf, inf, true },
        { inf, 1.0f, false },
        { 1.0f, -inf, false },
        { nan, nan, false },
        { nan, 1.0f, false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (LinearSmoother::approximatelyEqual (c.a, c.b), c.equal) << c.a << " " << c.b;
        EXPECT_EQ (LinearSmoother::approximatelyEqual (c.b, c.a), c.equal) << c.b << " " << c.a;
    }
}
