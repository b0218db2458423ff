/*
 * Tests ReverbStage, a wrapper around juce::Reverb: its tail length, how the dry/wet control
 * splits into gains, stereo width and channel handling, freeze, and clamping of the host sample
 * rate. It also checks that a dead tail is replaced by exact zeros and the stage sleeps until
 * sound returns. Several tests compare sample for sample with a plain juce::Reverb, so the stage's
 * output must match the library's exactly while it is awake.
 */
#include "engine/ReverbStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr double rate = 48000.0;

double rms (const float* data, int count)
{
    double sum = 0.0;

    for (int i = 0; i < count; ++i)
        sum += (double) data[i] * data[i];

    // jmax keeps the divisor at least 1, so an empty range gives 0 instead of dividing by zero.
    return std::sqrt (sum / juce::jmax (1, count));
}

void fillNoise (juce::AudioBuffer<float>& buffer, int seed)
{
    // Each seed gives the same noise on every run, so the comparisons can be repeated.
    juce::Random random (seed);

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);
}

// Lets the reverb's own 10 ms gain smoothing settle on the given settings.
void settle (lyr::ReverbStage& stage, int channels, float mix, float width = 1.0f)
{
    juce::AudioBuffer<float> silence (channels, 2048);
    silence.clear();
    // 2048 samples at 48 kHz is more than four times the 480-sample ramp. The exact-value checks
    // later assume that reset clears the tail but keeps the settled gains.
    stage.process (silence, mix, 0.5f, 0.5f, width, false);
    stage.reset();
}
} // namespace

TEST (ReverbStage, tailLengthFollowsRoomSizeAndFreeze)
{
    struct Case
    {
        float room;
        bool freeze;
        double seconds;
    };
    // Room size 0 gives 0.5 s and 1 gives 20 s. Sizes outside that range clamp to the ends, NaN is
    // treated as 0.5, which gives 10.25 s, and freeze always gives 120 s.
    const Case cases[] = {
        { 1.0f, false, 20.0 },
        { 0.0f, false, 0.5 },
        { 0.5f, false, 10.25 },
        { 2.0f, false, 20.0 },
        { -0.1f, false, 0.5 },
        { std::numeric_limits<float>::quiet_NaN(), false, 10.25 },
        { 0.0f, true, 120.0 },
        { 1.0f, true, 120.0 },
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (lyr::reverbTailSeconds (c.room, c.freeze), c.seconds) << "room " << c.room << " freeze " << c.freeze;
}

TEST (ReverbStage, dryWetSplitsIntoDryAndReverbGains)
{
    // Dry/wet 0.25: the impulse comes through at 0.75 before the first comb echo arrives,
    // and the reverb that follows is a quarter of the fully wet one.
    constexpr int length = 16384;
    constexpr int impulseAt = 100;
    juce::AudioBuffer<float> results[2];
    const float mixes[2] = { 0.25f, 1.0f };

    for (int k = 0; k < 2; ++k)
    {
        lyr::ReverbStage stage;
        stage.prepare (rate);
        // Without settling, the gains would still be ramping at the impulse and the 0.75 check
        // would miss.
        settle (stage, 2, mixes[k]);

        results[k].setSize (2, length);
        results[k].clear();
        results[k].setSample (0, impulseAt, 1.0f);
        results[k].setSample (1, impulseAt, 1.0f);
        stage.process (results[k], mixes[k], 0.5f, 0.5f, 1.0f, false);
    }

    EXPECT_NEAR (results[0].getSample (0, impulseAt), 0.75f, 1e-6f);
    // Fully wet, the dry path is zero, and no echo has arrived yet at the impulse's sample.
    EXPECT_NEAR (results[1].getSample (0, impulseAt), 0.0f, 1e-6f);

    const int lateStart = impulseAt + 1000;
    const double fullWet = rms (results[1].getReadPointer (0, lateStart), length - lateStart);
    const double quarterWet = rms (results[0].getReadPointer (0, lateStart), length - lateStart);
    ASSERT_GT (fullWet, 1e-4);
    // The wet gain scales the whole reverb, so late RMS ratios come out at 0.25 within 1e-4.
    EXPECT_NEAR (quarterWet / fullWet, 0.25, 1e-4);
}

TEST (ReverbStage, stereoPairAppliesWidthMonoAndExtraChannelsAsSpecified)
{
    auto runImpulse = [] (int channels, float width) {
        lyr::ReverbStage stage;
        stage.prepare (rate);
        // Only the first two channels feed the reverb, so settling uses at most two.
        settle (stage, juce::jmin (channels, 2), 1.0f, width);
        juce::AudioBuffer<float> buffer (channels, 8192);
        buffer.clear();

        for (int channel = 0; channel < channels; ++channel)
            buffer.setSample (channel, 0, 1.0f);

        stage.process (buffer, 1.0f, 0.5f, 0.5f, width, false);
        return buffer;
    };

    // Width 0 sends the same mix of both reverb channels to both outputs.
    const auto narrow = runImpulse (2, 0.0f);
    const auto wide = runImpulse (2, 1.0f);
    double narrowDifference = 0.0, wideDifference = 0.0;

    for (int i = 0; i < 8192; ++i)
    {
        narrowDifference = std::fmax (narrowDifference, std::abs (narrow.getSample (0, i) - narrow.getSample (1, i)));
        wideDifference = std::fmax (wideDifference, std::abs (wide.getSample (0, i) - wide.getSample (1, i)));
    }

    // Width 0 must make the outputs equal within 1e-6, while width 1 must leave them at least 1e-3
    // apart somewhere.
    EXPECT_LT (narrowDifference, 1e-6);
    EXPECT_GT (wideDifference, 1e-3);

    const auto mono = runImpulse (1, 1.0f);
    // A single channel still gets reverb.
    EXPECT_GT (rms (mono.getReadPointer (0), 8192), 1e-4);

    const auto three = runImpulse (3, 1.0f);
    // A third channel passes through: its impulse stays 1 and every later sample stays exactly 0.
    EXPECT_EQ (three.getSample (2, 0), 1.0f);

    for (int i = 1; i < 8192; ++i)
        ASSERT_EQ (three.getSample (2, i), 0.0f) << i;
}

TEST (ReverbStage, freezeSustainsUntilResetClearsTheTail)
{
    lyr::ReverbStage stage;
    stage.prepare (rate);
    settle (stage, 2, 1.0f);

    juce::AudioBuffer<float> burst (2, 4800);
    // A 0.1 s noise burst at 48 kHz fills the reverb before freezing.
    fillNoise (burst, 7);
    stage.process (burst, 1.0f, 0.5f, 0.5f, 1.0f, false);

    // One second of silence with the reverb frozen, then one more.
    juce::AudioBuffer<float> first (2, 48000), second (2, 48000);
    first.clear();
    second.clear();
    stage.process (first, 1.0f, 0.5f, 0.5f, 1.0f, true);
    stage.process (second, 1.0f, 0.5f, 0.5f, 1.0f, true);

    const double early = rms (first.getReadPointer (0, 24000), 24000);
    const double late = rms (second.getReadPointer (0, 24000), 24000);
    ASSERT_GT (early, 1e-3);
    // Reads the second half of each frozen second. A ratio above 0.7 means the tail barely decays
    // while frozen.
    EXPECT_GT (late / early, 0.7);

    stage.reset();
    juce::AudioBuffer<float> after (2, 4800);
    after.clear();
    stage.process (after, 1.0f, 0.5f, 0.5f, 1.0f, true);
    // Reset must wipe even a frozen tail, so fresh silence comes out as exact zero.
    EXPECT_EQ (after.getMagnitude (0, 4800), 0.0f);
}

TEST (ReverbStage, brokenHostRatesNeverReachTheReverb)
{
    // Zero, negative, tiny, NaN, infinite and huge rates must each map into the allowed range and
    // give finite output.
    const double broken[] = { 0.0, -48000.0, 1.0, 50.0, 195.0, std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity(), 1.0e12 };

    for (double hostRate : broken)
    {
        const double used = lyr::ReverbStage::reverbRateFor (hostRate);
        EXPECT_GE (used, lyr::ReverbStage::minimumReverbRate) << hostRate;
        EXPECT_LE (used, lyr::ReverbStage::maximumReverbRate) << hostRate;

        lyr::ReverbStage stage;
        stage.prepare (hostRate);
        juce::AudioBuffer<float> buffer (2, 2048);
        fillNoise (buffer, 3);
        stage.process (buffer, 0.5f, 0.9f, 0.2f, 1.0f, false);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 2048; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (channel, i))) << hostRate;
    }

    EXPECT_EQ (lyr::ReverbStage::reverbRateFor (44100.0), 44100.0);
    // Ordinary rates inside the range pass unchanged.
    EXPECT_EQ (lyr::ReverbStage::reverbRateFor (192000.0), 192000.0);
}

TEST (ReverbStage, diedTailBecomesExactZeroAndSoundWakesTheStage)
{
    // A noise burst, then silence. Until the tail has died the stage sounds exactly like
    // JUCE's reverb run alone; then its output is exact zero and it sleeps. It falls
    // silent once the reverb stayed below -120 dBFS, or, where the reverb's own rounding
    // hums above that (a large room), when the silence has lasted the reported tail.
    // A second burst then sounds exactly as through a reverb cleared by hand.
    constexpr int block = 480;
    constexpr float mix = 0.5f, damping = 0.2f;
    const float rooms[] = { 0.3f, 0.9f };

    for (const float room : rooms)
    {
        SCOPED_TRACE (room);
        lyr::ReverbStage stage;
        stage.prepare (rate);

        juce::Reverb plain;
        juce::Reverb::Parameters dryOnly = stage.getParameters();
        // Starts the plain reverb from the freshly prepared stage's parameters, so both gain ramps
        // begin at the same values.
        plain.setParameters (dryOnly);
        plain.setSampleRate (rate);
        juce::Reverb::Parameters settings;
        settings.roomSize = room;
        settings.damping = damping;
        settings.wetLevel = mix / 3.0f;
        // juce::Reverb scales wetLevel by 3 and dryLevel by 2, so these settings give wet gain mix
        // and dry gain 1 − mix, 0.5 each here.
        settings.dryLevel = (1.0f - mix) * 0.5f;
        plain.setParameters (settings);

        juce::AudioBuffer<float> a (2, block), b (2, block);
        const int burstBlocks = 20;
        // Number of blocks in the reported tail; a 20 s tail at 48 kHz in 480-sample blocks is
        // 2000 blocks.
        const int tailBlocks = (int) std::ceil (lyr::reverbTailSeconds (room, false) * rate / block);
        int firstZeroBlock = -1;
        float plainQuietest = 1.0f;

        // The 200 extra blocks check that the stage stays at zero after it first goes silent.
        for (int k = 0; k < burstBlocks + tailBlocks + 200; ++k)
        {
            if (k < burstBlocks)
                fillNoise (a, k);
            else
                a.clear();

            b.makeCopyOf (a);
            stage.process (a, mix, room, damping, 1.0f, false);
            plain.processStereo (b.getWritePointer (0), b.getWritePointer (1), block);

            const float peak = juce::jmax (a.getMagnitude (0, 0, block), a.getMagnitude (1, 0, block));

            // Once the stage has gone silent, every later block must stay exact zero.
            if (firstZeroBlock >= 0)
            {
                ASSERT_EQ (peak, 0.0f) << "block " << k << " after silence at " << firstZeroBlock;
                continue;
            }

            if (k >= burstBlocks && peak == 0.0f)
            {
                firstZeroBlock = k;
                EXPECT_TRUE (stage.isAsleep());
                // Nothing audible was cut: the plain reverb was at most a faint hum there.
                EXPECT_LT (juce::jmax (b.getMagnitude (0, 0, block), b.getMagnitude (1, 0, block)), 1.0e-5f);
                continue;
            }

            // Tracked only to explain a failure if the stage never goes silent.
            plainQuietest = juce::jmin (plainQuietest, juce::jmax (b.getMagnitude (0, 0, block), b.getMagnitude (1, 0, block)));

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < block; ++i)
                    ASSERT_EQ (a.getSample (channel, i), b.getSample (channel, i)) << "block " << k << " sample " << i;
        }

        ASSERT_GE (firstZeroBlock, 0) << "never silent; the plain reverb's quietest block " << plainQuietest;
        EXPECT_LE (firstZeroBlock, burstBlocks + tailBlocks);
        // Silence must start within the reported tail but more than 10 blocks after the burst, so
        // real reverb is not cut.
        EXPECT_GT (firstZeroBlock, burstBlocks + 10);

        // The plain reverb cleared by hand is what the woken stage must match from its first
        // block.
        plain.reset();
        fillNoise (a, 99);
        b.makeCopyOf (a);
        stage.process (a, mix, room, damping, 1.0f, false);
        plain.processStereo (b.getWritePointer (0), b.getWritePointer (1), block);
        EXPECT_FALSE (stage.isAsleep());

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < block; ++i)
                ASSERT_EQ (a.getSample (channel, i), b.getSample (channel, i)) << "woken, sample " << i;
    }
}
