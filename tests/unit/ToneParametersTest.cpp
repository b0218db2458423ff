/*
 * Checks that mode 1 at 880 Hz gives 1200 cents.
 */
#include "engine/ToneParameters.h"

#include <gtest/gtest.h>

TEST (StandardPitch, placeholder)
{
    EXPECT_FLOAT_EQ (lyr::standardPitchToCents (1, 0.0f, 880.0f, 32000.0f), 1200.0f);
}
