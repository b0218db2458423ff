/*
 * Checks a saturation stage that shapes each sample with tanh(g·x)/tanh(g), where g is the drive
 * as a linear gain, blends the shaped and dry signals by the mix, and applies an output gain.
 * Settings are clamped to ranges and ramp in over a length that prepare sets. Tests feed one
 * channel through runMono or a buffer through the stage's buffer entry points. settled and
 * levelAfterRamp let the ramps finish first, so the measured levels reflect only the targets. Many
 * checks compare two stages bit for bit on the same input.
 */
#include "engine/SaturationStage.h"
#include "support/StageSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
using lyr::SaturationStage;
namespace sig = lyr::signals;

// Targets handed to every process call. Drive and output are in decibels and mix runs from dry to
// wet. The defaults give 0 dB drive, a fully wet mix and 0 dB output.
struct Settings
{
    float driveDb = 0.0f;
    float mix = 1.0f;
    float outputDb = 0.0f;
};

// Processes x in place as one channel, split into blocks, and returns it. Every block gets the
// same targets, so a ramp carries across block edges. The last block is shorter when n is not a
// multiple of the block size: 3000 samples in blocks of 128 give 23 full blocks and one of 56.
std::vector<float> runMono (SaturationStage& stage, std::vector<float> x, const Settings& s, int blockSize = 0)
{
    const int n = (int) x.size();
    // A blockSize of 0 or less means one block for the whole input. The max with 1 keeps the step
    // at least 1 even for an empty input.
    const int block = blockSize > 0 ? blockSize : std::max (n, 1);

    for (int start = 0; start < n; start += block)
    {
        // process takes an array of channel pointers, so the offset pointer is passed by address
        // as a one-channel array.
        float* channel = x.data() + start;
        stage.process (&channel, 1, std::min (block, n - start), s.driveDb, s.mix, s.outputDb);
    }

    return x;
}

// A stage prepared at 48 kHz whose ramps toward s have finished.
SaturationStage settled (const Settings& s)
{
    SaturationStage stage;
    stage.prepare (48000.0);
    // 1000 samples of silence outlast the 960-sample ramp at 48 kHz, so later calls with s start
    // from the reached targets.
    runMono (stage, sig::constant (0.0f, 1000), s);
    return stage;
}

float levelAfterRamp (const Settings& s, float input)
{
    // A fresh stage for each call keeps one case's state out of the next.
    auto stage = settled (s);
    return runMono (stage, { input }, s)[0];
}

// Turns decibels into a linear factor: −6 dB gives about 0.501 and 30 dB about 31.6.
double decibels (double db)
{
    return std::pow (10.0, db / 20.0);
}
} // namespace

// Dividing by tanh(g) pins input ±1 to exactly ±1 at any drive, including drives past the 30 dB
// cap.
TEST (SaturationStage, fullScaleStaysFullScaleAtAnyDrive)
{
    for (float drive : { 0.0f, 6.0f, 17.5f, 30.0f })
    {
        SCOPED_TRACE (drive);
        EXPECT_EQ (levelAfterRamp ({ drive, 1.0f, 0.0f }, 1.0f), 1.0f);
        EXPECT_EQ (levelAfterRamp ({ drive, 1.0f, 0.0f }, -1.0f), -1.0f);
    }

    // Drive 0 dB, mix 1: x = 1 gives exactly the output gain.
    EXPECT_EQ (levelAfterRamp ({ 0.0f, 1.0f, -6.0f }, 1.0f), (float) decibels (-6.0));
}

TEST (SaturationStage, levelsAfterTheRamp)
{
    struct Case
    {
        Settings s;
        float input;
        double expected;
        double tolerance;
    };

    // At 30 dB, g ≈ 31.6, so tanh(31.6·0.001)/tanh(31.6) ≈ 0.0316. tanh is nearly linear near zero
    // and tanh(31.6) is about 1. Mix 3 clamps to 1, which is why that case uses the full wet
    // formula.
    const Case cases[] = {
        { { 0.0f, 1.0f, 0.0f }, 0.5f, std::tanh (0.5) / std::tanh (1.0), 1.0e-6 },
        { { -5.0f, 1.0f, 0.0f }, 0.5f, std::tanh (0.5) / std::tanh (1.0), 1.0e-6 }, // below 0 dB counts as 0 dB
        { { 30.0f, 1.0f, 0.0f }, 0.001f, 0.0316, 1.0e-4 },                          // small signals gain the drive
        { { 30.0f, 1.0f, 0.0f }, 0.5f, 1.0, 1.0e-6 },                               // large ones flatten at full scale
        { { 40.0f, 1.0f, 0.0f }, 0.001f, 0.0316, 1.0e-4 },                          // drive tops out at 30 dB
        { { 12.0f, 0.0f, 0.0f }, 0.3f, 0.3, 1.0e-7 },                               // mix 0: output gain alone
        { { 20.0f, 0.0f, -30.0f }, 0.3f, 0.3 * decibels (-24.0), 1.0e-7 },          // output floor -24 dB
        { { 0.0f, 0.0f, 10.0f }, 0.3f, 0.3 * decibels (6.0), 1.0e-6 },              // output ceiling +6 dB
        { { 0.0f, 1.0f, -24.0f }, -1.0f, -decibels (-24.0), 1.0e-7 },
        { { 12.0f, -0.5f, 0.0f }, 0.3f, 0.3, 1.0e-7 }, // mix clamps to 0..1
        { { 12.0f, 3.0f, 0.0f }, 0.3f, std::tanh (decibels (12.0) * 0.3) / std::tanh (decibels (12.0)), 1.0e-6 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (levelAfterRamp (c.s, c.input), c.expected, c.tolerance)
            << c.s.driveDb << " dB, mix " << c.s.mix << ", out " << c.s.outputDb << " dB, in " << c.input;
}

// Measures the fully wet and fully dry levels separately. Every mix must then give their
// straight-line blend, for example their average at 0.5.
TEST (SaturationStage, mixBlendsDryAndWet)
{
    const float wet = levelAfterRamp ({ 18.0f, 1.0f, -3.0f }, 0.2f);
    const float dry = levelAfterRamp ({ 18.0f, 0.0f, -3.0f }, 0.2f);

    for (float mix : { 0.25f, 0.5f, 0.9f })
        EXPECT_NEAR (levelAfterRamp ({ 18.0f, mix, -3.0f }, 0.2f), mix * wet + (1.0f - mix) * dry, 1.0e-6f) << mix;
}

// 4800 samples of a 1 kHz sine at 48 kHz hold exactly 100 cycles, so 1, 2 and 3 kHz each fall on
// whole cycles of the window. An odd, symmetric curve gives a strong third harmonic and almost no
// second.
TEST (SaturationStage, shapesASineSymmetricallyWithOddHarmonics)
{
    const Settings s { 18.0f, 1.0f, 0.0f };
    auto stage = settled (s);
    const auto out = runMono (stage, sig::sine (1000.0, 48000.0, 4800), s);

    EXPECT_LE (*std::max_element (out.begin(), out.end()), 1.0f);
    EXPECT_GE (*std::min_element (out.begin(), out.end()), -1.0f);

    const double fundamental = sig::toneAmplitude (out, 0, 4800, 1000.0, 48000.0);
    EXPECT_GT (sig::toneAmplitude (out, 0, 4800, 3000.0, 48000.0), 0.1 * fundamental);
    EXPECT_LT (sig::toneAmplitude (out, 0, 4800, 2000.0, 48000.0), 1.0e-5 * fundamental);
}

// 20 ms is 960 samples at 48 kHz and 882 at 44.1 kHz.
TEST (SaturationStage, afterPrepareTheSettingsArriveOverTwentyMilliseconds)
{
    // Drive 0 dB and output 0 dB stay where prepare left them, so only the mix moves:
    // from dry 0.5 toward tanh (0.5) / tanh (1).
    for (const auto& [rate, ramp] : { std::pair { 48000.0, 960 }, std::pair { 44100.0, 882 } })
    {
        SCOPED_TRACE (rate);
        SaturationStage stage;
        stage.prepare (rate);
        EXPECT_EQ (stage.getRampLength(), ramp);

        const Settings s { 0.0f, 1.0f, 0.0f };
        // Blocks of 128 make the ramp cross block edges. Twice the ramp length covers the ramp
        // plus a settled tail.
        const auto out = runMono (stage, sig::constant (0.5f, 2 * ramp), s, 128);
        const float final = out.back();

        EXPECT_NEAR (final, std::tanh (0.5) / std::tanh (1.0), 1.0e-6);
        // The first sample has already taken one step, one ramp-th of the way from dry to the
        // target.
        EXPECT_NEAR (out[0], 0.5f + (final - 0.5f) / (float) ramp, 1.0e-6f);
        // out[k] has taken k + 1 steps, so sample ramp/2 − 1 is halfway: sample 479 of 960.
        EXPECT_NEAR (out[(size_t) ramp / 2 - 1], 0.5f + 0.5f * (final - 0.5f), 1.0e-5f);
        EXPECT_LT (out[(size_t) ramp - 2], final);
        // The last ramp sample equals the target exactly, leaving no rounding tail.
        EXPECT_EQ (out[(size_t) ramp - 1], final);

        // The ramp rises strictly on every sample, so no step stalls or overshoots.
        for (int i = 1; i < ramp; ++i)
            ASSERT_GT (out[(size_t) i], out[(size_t) i - 1]) << i;
    }
}

// Blocks of 10 call process 300 times with the same targets. The result must match one call bit
// for bit, so a repeated target must not restart a ramp.
TEST (SaturationStage, sameSettingsEveryBlockDoNotRestartTheRamps)
{
    const Settings s { 24.0f, 0.7f, -9.0f };
    const auto input = sig::sine (220.0, 48000.0, 3000, 0.8);

    SaturationStage whole, blocks;
    whole.prepare (48000.0);
    blocks.prepare (48000.0);

    EXPECT_EQ (runMono (blocks, input, s, 10), runMono (whole, input, s));
}

TEST (SaturationStage, resetStartsAgainFromTheNeutralSettings)
{
    const Settings s { 12.0f, 1.0f, -6.0f };
    const auto input = sig::sine (440.0, 48000.0, 2000, 0.6);

    SaturationStage fresh;
    fresh.prepare (48000.0);
    const auto expected = runMono (fresh, input, s);

    auto stage = settled (s);
    // reset must return a settled stage to exactly the state of a freshly prepared one, keeping
    // the 960-sample ramp.
    stage.reset();
    EXPECT_EQ (stage.getRampLength(), 960);
    EXPECT_EQ (runMono (stage, input, s), expected);

    // Neutral means the signal passes untouched.
    SaturationStage neutral;
    neutral.prepare (48000.0);
    neutral.reset();
    // Drive 0 dB, mix 0 and output 0 dB must return the input bit for bit.
    const auto untouched = runMono (neutral, input, { 0.0f, 0.0f, 0.0f });
    EXPECT_EQ (untouched, input);
}

// Switched off while a note sounds, the colour the stage adds to a steady input must
// fade over the ramp, no sample moving by more than a few times the even share of it,
// and the stage then pass the input untouched and start again from the neutral
// settings. (Mix and output glide together, so the fade is not quite a straight line.)
TEST (SaturationStage, switchingOffGlidesIntoTheDrySoundThenResets)
{
    // With this drive, mix and output, a steady 0.5 comes out more than 0.05 away from the input,
    // enough to measure a glide.
    const Settings s { 12.0f, 0.5f, -5.0f };
    const float input = 0.5f;
    auto stage = settled (s);
    const float coloured = runMono (stage, { input }, s)[0];
    ASSERT_GT (std::abs (coloured - input), 0.05f);

    constexpr int blockSize = 256;
    std::vector<float> out;
    int blocksGliding = 0;
    // processSwitchingOff returns true while it is still gliding. The assertion stops a glide that
    // never ends after 100 blocks.
    for (bool gliding = true; gliding; ++blocksGliding)
    {
        ASSERT_LT (blocksGliding, 100) << "the glide never ends";
        // Two channels are filled with the steady input, and only channel 1 is collected.
        juce::AudioBuffer<float> block (2, blockSize);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (block.getWritePointer (ch), input, blockSize);
        gliding = stage.processSwitchingOff (block);
        out.insert (out.end(), block.getReadPointer (1), block.getReadPointer (1) + blockSize);
    }
    // The glide takes ceil(ramp / blockSize) blocks: 960 samples at 256 per block gives 4.
    EXPECT_EQ (blocksGliding, (stage.getRampLength() + blockSize - 1) / blockSize);

    // evenStep is the per-sample change of a straight fade over the ramp. The factor of three
    // allows for mix and output gliding together.
    const float evenStep = std::abs (coloured - input) / (float) stage.getRampLength();
    float previous = coloured, largestStep = 0.0f;
    for (float y : out)
    {
        largestStep = std::max (largestStep, std::abs (y - previous));
        previous = y;
    }
    EXPECT_LT (largestStep, 3.0f * evenStep);
    // From the end of the ramp through the rest of the last block, every sample must equal the
    // input.
    for (size_t i = (size_t) stage.getRampLength(); i < out.size(); ++i)
        ASSERT_EQ (out[i], input) << "sample " << i;

    SaturationStage fresh;
    fresh.prepare (48000.0);
    const auto sine = sig::sine (440.0, 48000.0, 2000, 0.6);
    // After switching off, the stage must behave like a freshly prepared one on a new sine.
    EXPECT_EQ (runMono (stage, sine, s), runMono (fresh, sine, s));
}

TEST (SaturationStage, withoutPrepareSettingsApplyAtOnce)
{
    SaturationStage stage;
    // Without prepare the ramp length is 0, so the targets apply from the first sample. Input 1
    // with drive 0 and mix 1 gives exactly the −6 dB gain.
    EXPECT_EQ (stage.getRampLength(), 0);
    const auto out = runMono (stage, { 1.0f, 0.5f }, { 0.0f, 1.0f, -6.0f });
    EXPECT_EQ (out[0], (float) decibels (-6.0));
}

// Each of four identical channels must match a single-channel run on its own prepared stage. So
// the ramp advances once per sample frame, not once per channel.
TEST (SaturationStage, processesEveryChannelOfAJuceBuffer)
{
    const Settings s { 9.0f, 0.6f, 2.0f };
    const int n = 1500;
    const auto input = sig::sine (330.0, 48000.0, n, 0.9);

    juce::AudioBuffer<float> buffer (4, n);
    for (int ch = 0; ch < 4; ++ch)
        buffer.copyFrom (ch, 0, input.data(), n);

    SaturationStage stage, reference;
    stage.prepare (48000.0);
    reference.prepare (48000.0);
    stage.process (buffer, s.driveDb, s.mix, s.outputDb);
    const auto expected = runMono (reference, input, s);

    for (int ch = 0; ch < 4; ++ch)
        EXPECT_EQ (std::vector<float> (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + n), expected) << ch;
}

// NaN settings fall to the bottom of their ranges: drive 0 dB, mix 0 and output −24 dB.
TEST (SaturationStage, settingsThatAreNotNumbersCountAsTheBottomOfTheirRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ (levelAfterRamp ({ nan, 0.0f, 0.0f }, 0.3f), levelAfterRamp ({ 0.0f, 0.0f, 0.0f }, 0.3f));
    EXPECT_EQ (levelAfterRamp ({ 12.0f, nan, 0.0f }, 0.3f), levelAfterRamp ({ 12.0f, 0.0f, 0.0f }, 0.3f));
    EXPECT_EQ (levelAfterRamp ({ 12.0f, 1.0f, nan }, 0.3f), levelAfterRamp ({ 12.0f, 1.0f, -24.0f }, 0.3f));
}

// Exact silence after the ramps is left as it is; it must equal shaping every sample,
// including blocks in which a ramp ends part of the way through.
TEST (SaturationStage, silenceLeftUnshapedEqualsShapingIt)
{
    const struct
    {
        const char* name;
        Settings first, second;
        int blockSize;
    } cases[] {
        { "neutral", { 0.0f, 0.0f, 0.0f }, { 0.0f, 0.0f, 0.0f }, 512 },
        { "hard drive, full mix", { 30.0f, 1.0f, -6.0f }, { 30.0f, 1.0f, -6.0f }, 256 },
        { "settings glide while silent", { 12.0f, 0.5f, 3.0f }, { 3.0f, 1.0f, -24.0f }, 100 },
        { "not-a-number settings", { std::nanf (""), std::nanf (""), std::nanf ("") }, { 6.0f, 0.3f, 0.0f }, 64 },
    };

    for (const auto& c : cases)
    {
        SaturationStage skipping, reference;
        skipping.prepare (48000.0);
        reference.prepare (48000.0);
        // The reference shapes every sample. The other stage may leave exact silence alone, yet
        // every stretch must match it bit for bit.
        reference.setSkipsSilence (false);
        const auto note = sig::sine (440.0, 48000.0, 3000, 0.8);
        float largestDifference = 0.0f;

        // A note, silence under the first settings, then silence in which the second
        // settings glide in, then a note.
        for (int stretch = 0; stretch < 4; ++stretch)
        {
            // Stretches 0 and 3 carry the note, and 1 and 2 are silent. The second settings arrive
            // at stretch 2, so their ramp runs through silence. Block sizes such as 100 make the
            // 960-sample ramp end partway through a block.
            const bool sounding = stretch == 0 || stretch == 3;
            const Settings& s = stretch < 2 ? c.first : c.second;
            auto a = sounding ? note : sig::constant (0.0f, 3000);
            auto b = a;
            a = runMono (skipping, std::move (a), s, c.blockSize);
            b = runMono (reference, std::move (b), s, c.blockSize);

            for (size_t i = 0; i < a.size(); ++i)
                largestDifference = std::max (largestDifference, std::abs (a[i] - b[i]));
        }

        EXPECT_EQ (largestDifference, 0.0f) << c.name;
    }
}
