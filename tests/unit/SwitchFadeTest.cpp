// The fade a program switch goes through: exact silence at its end, exact unity once
// open again, and steps no larger than a raised cosine's.

#include "engine/SwitchFade.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

TEST (SwitchFade, closesToExactZeroAndOpensFromItWithRaisedCosineSteps)
{
    for (const double rate : { 22050.0, 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        lyr::SwitchFade fade;
        fade.prepare (rate);
        const int n = fade.getRampLength();
        ASSERT_EQ (n, (int) std::floor (rate * lyr::SwitchFade::rampSeconds));
        EXPECT_TRUE (fade.isSettled());

        // Ones through the fade show its gain; a block longer than the ramp ends silent,
        // a non-finite sample after the ramp included.
        std::vector<float> closing ((size_t) n + 64, 1.0f);
        closing.back() = std::numeric_limits<float>::quiet_NaN();
        float* channels[] = { closing.data() };
        fade.close();
        fade.processOutput (channels, 1, (int) closing.size());
        ASSERT_TRUE (fade.isClosed());

        const double largestStep = std::sin (3.14159265358979323846 / (2.0 * n)) + 1.0e-6;
        float previous = 1.0f;

        for (int i = 0; i < (int) closing.size(); ++i)
        {
            if (i >= n - 1)
            {
                ASSERT_EQ (closing[(size_t) i], 0.0f) << i;
            }

            ASSERT_LE (std::abs (closing[(size_t) i] - previous), largestStep) << i;
            previous = closing[(size_t) i];
        }

        // Opening ramps the stages' input: the first sample is zero, unity after n.
        fade.open();
        std::vector<float> opening ((size_t) n + 64, 1.0f);
        channels[0] = opening.data();
        fade.processOutput (channels, 1, (int) opening.size());
        fade.processInput (channels, 1, (int) opening.size());
        EXPECT_EQ (opening.front(), 0.0f);
        EXPECT_TRUE (fade.isSettled());
        previous = 0.0f;

        for (int i = 0; i < (int) opening.size(); ++i)
        {
            if (i >= n)
            {
                ASSERT_EQ (opening[(size_t) i], 1.0f) << i;
            }

            ASSERT_LE (std::abs (opening[(size_t) i] - previous), largestStep) << i;
            previous = opening[(size_t) i];
        }
    }
}
