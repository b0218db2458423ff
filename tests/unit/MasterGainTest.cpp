/*
 * Tests MasterGain, which turns a level in decibels into a linear gain and multiplies every
 * channel by it, ramping linearly to a new level over 20 ms (960 samples at 48 kHz, 882 at 44.1
 * kHz). prepare sets the ramp length for the rate and jumps to the given level. process takes the
 * level on each call, and repeating the same level does not restart a ramp. gainForDecibels maps
 * -100 dB and below, and NaN, to silence.
 */
#include "engine/MasterGain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using lyr::MasterGain;

// Runs a stereo DC of 1 through the gain in blocks and returns the left channel.
std::vector<float> runOnes (MasterGain& gain, int numSamples, float db, int blockSize)
{
    // Both channels hold ones, so each output sample is the gain itself, and the check below shows
    // both get the same gain.
    std::vector<float> left ((size_t) numSamples, 1.0f), right ((size_t) numSamples, 1.0f);

    for (int start = 0; start < numSamples; start += blockSize)
    {
        // Pointers offset to the block's start; the last block may be shorter through std::min.
        float* channels[] { left.data() + start, right.data() + start };
        gain.process (channels, 2, std::min (blockSize, numSamples - start), db);
    }

    EXPECT_EQ (left, right);
    return left;
}
} // namespace

TEST (MasterGain, startsAtZeroWithNoRampLength)
{
    MasterGain gain;
    EXPECT_EQ (gain.getCurrentGain(), 0.0f);
    EXPECT_EQ (gain.getRampLength(), 0);

    // Without a ramp length a level is taken at once.
    const auto out = runOnes (gain, 8, -6.0f, 8);
    EXPECT_FALSE (gain.isRamping());
    // 10^(-6/20) is 0.501187.
    EXPECT_NEAR (out[0], 0.501187f, 1.0e-6f);
}

TEST (MasterGain, prepareSetsTheLevelAtOnce)
{
    MasterGain gain;
    gain.prepare (48000.0, -6.0f);
    EXPECT_FALSE (gain.isRamping());

    const auto out = runOnes (gain, 16, -6.0f, 16);
    for (float v : out)
        EXPECT_NEAR (v, 0.501187f, 1.0e-6f);
}

TEST (MasterGain, rampsOverTwentyMillisecondsAtEachRate)
{
    struct Case
    {
        double rate;
        int rampSamples;
    };

    for (const Case c : { Case { 48000.0, 960 }, Case { 44100.0, 882 } })
    {
        SCOPED_TRACE (c.rate);
        MasterGain gain;
        // Prepared at 0 dB so the gain starts at 1 and the first block asks for -6 dB.
        gain.prepare (c.rate, 0.0f);
        EXPECT_EQ (gain.getRampLength(), c.rampSamples);

        const auto out = runOnes (gain, 2 * c.rampSamples, -6.0f, 256);
        const float target = (float) std::pow (10.0, -0.3);

        EXPECT_NEAR (target, 0.501f, 0.0005f);
        // The first sample is one step of (1 - target) / N below 1.
        EXPECT_NEAR (out[0], 1.0f - (1.0f - target) / (float) c.rampSamples, 1.0e-6f);
        // Sample N/2 - 1 is N/2 steps down, halfway between 1 and the target.
        EXPECT_NEAR (out[(size_t) c.rampSamples / 2 - 1], 0.5f * (1.0f + target), 5.0e-5f);
        EXPECT_GT (out[(size_t) c.rampSamples - 2], target);
        // The ramp lands exactly on the target at sample N - 1 and holds there.
        EXPECT_EQ (out[(size_t) c.rampSamples - 1], target);
        EXPECT_EQ (out.back(), target);

        for (int i = 1; i < c.rampSamples; ++i)
            ASSERT_LT (out[(size_t) i], out[(size_t) i - 1]) << i;
    }
}

TEST (MasterGain, settingTheSameLevelEveryBlockDoesNotRestartTheRamp)
{
    // In blocks of 10 the level is set again 96 times during the ramp.
    MasterGain a, b;
    a.prepare (48000.0, 0.0f);
    b.prepare (48000.0, 0.0f);

    // Blocks of 10 against one block of 2000 must give bit-identical output; sample 959 is the
    // ramp's last.
    const auto blocks = runOnes (a, 2000, -6.0f, 10);
    EXPECT_EQ (blocks, runOnes (b, 2000, -6.0f, 2000));
    EXPECT_EQ (blocks[959], (float) std::pow (10.0, -0.3));
}

TEST (MasterGain, minusOneHundredDecibelsAndBelowIsSilence)
{
    // -100 dB and below, and NaN, give exactly 0, while -99.9 dB stays above it; 0 dB is exactly
    // 1.
    EXPECT_EQ (MasterGain::gainForDecibels (-100.0f), 0.0f);
    EXPECT_EQ (MasterGain::gainForDecibels (-250.0f), 0.0f);
    EXPECT_EQ (MasterGain::gainForDecibels (std::nanf ("")), 0.0f);
    EXPECT_GT (MasterGain::gainForDecibels (-99.9f), 0.0f);
    EXPECT_EQ (MasterGain::gainForDecibels (0.0f), 1.0f);
    EXPECT_NEAR (MasterGain::gainForDecibels (12.0f), 3.98107f, 1.0e-5f);

    MasterGain gain;
    gain.prepare (48000.0, -6.0f);
    // The ramp from 0.501 ends exactly at 0 at sample 959.
    const auto out = runOnes (gain, 1200, -120.0f, 512);
    EXPECT_GT (out[0], 0.0f);
    EXPECT_EQ (out[959], 0.0f);
    EXPECT_EQ (out.back(), 0.0f);
}

TEST (MasterGain, scalesEveryChannelAndAJuceBuffer)
{
    MasterGain gain;
    gain.prepare (48000.0, 6.0f);

    // Each channel holds its own level, so a mix-up between channels would show.
    juce::AudioBuffer<float> buffer (4, 32);
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < 32; ++i)
            buffer.setSample (ch, i, 0.1f * (float) (ch + 1));

    gain.process (buffer, 6.0f);

    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < 32; ++i)
            ASSERT_NEAR (buffer.getSample (ch, i), 0.1f * (float) (ch + 1) * 1.99526f, 1.0e-5f);
}

TEST (MasterGain, prepareDuringARampJumpsToTheNewLevel)
{
    MasterGain gain;
    gain.prepare (48000.0, 0.0f);
    // 100 samples into a 960-sample ramp, so it is still ramping.
    runOnes (gain, 100, -12.0f, 100);
    EXPECT_TRUE (gain.isRamping());

    // The new rate gives 882 samples, and the gain jumps to -12 dB, 0.251189.
    gain.prepare (44100.0, -12.0f);
    EXPECT_FALSE (gain.isRamping());
    EXPECT_EQ (gain.getRampLength(), 882);
    EXPECT_NEAR (runOnes (gain, 4, -12.0f, 4)[0], 0.251189f, 1.0e-6f);
}
