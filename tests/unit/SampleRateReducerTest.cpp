/*
 * Checks the sample-rate reducer stage: the windowed-sinc anti-alias filter, hold, linear and sinc
 * reconstruction at a target rate, quantisation to a bit depth, and the optional post filter.
 * runMono feeds one channel through process in chosen block sizes, and runFresh does so on a newly
 * prepared reducer, so outputs under different settings start from the same state. Tests compare
 * exact outputs to show that block size, reset, prepare, toggling the post filter and skipping
 * silence leave the result unchanged, and traced values to show delays and levels.
 * reducerRateForBlock is checked case by case.
 */
#include "engine/SampleRateReducer.h"
#include "engine/AntiAliasFir.h"
#include "engine/ReducerRate.h"
#include "support/StageSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
using lyr::SampleRateReducer;
namespace sig = lyr::signals;

// Mirrors process's arguments in order. The defaults are a 24 kHz target, 24 bits, mode 0 (hold),
// and no post filter.
struct ReducerSettings
{
    float rate = 24000.0f;
    int bits = 24;
    int mode = 0;
    bool postFilter = false;
    float cutoffPercent = 100.0f;
    int slope = 1;
};

// Runs one channel through the reducer in blocks of blockSize (0: one block).
std::vector<float> runMono (SampleRateReducer& reducer, std::vector<float> x, const ReducerSettings& s,
                            int blockSize = 0)
{
    const int n = (int) x.size();
    // Block size 0 means the whole signal at once; the max with 1 stops an empty signal from
    // giving a zero step and an endless loop.
    const int block = blockSize > 0 ? blockSize : std::max (n, 1);

    for (int start = 0; start < n; start += block)
    {
        // process works in place on an array of channel pointers, so x becomes the output.
        float* channel = x.data() + start;
        reducer.process (&channel, 1, std::min (block, n - start), s.rate, s.bits, s.mode, s.postFilter,
                         s.cutoffPercent, s.slope);
    }

    return x;
}

// A new reducer per call makes results from different settings comparable from the same empty
// state.
std::vector<float> runFresh (std::vector<float> x, const ReducerSettings& s, double hostRate = 48000.0)
{
    SampleRateReducer reducer;
    reducer.prepare (hostRate);
    return runMono (reducer, std::move (x), s);
}

std::vector<float> ramp (int numSamples, float step)
{
    std::vector<float> x ((size_t) numSamples);

    for (int i = 0; i < numSamples; ++i)
        x[(size_t) i] = (float) i * step;

    return x;
}

// Two tones and a little DC, so every part of the state matters.
std::vector<float> richSignal (int numSamples)
{
    // The constant 0.05 adds DC, so the quantiser, filter history and held values all carry
    // non-zero state.
    auto a = sig::sine (440.0, 48000.0, numSamples, 0.4);
    const auto b = sig::sine (7300.0, 48000.0, numSamples, 0.25);

    for (size_t i = 0; i < a.size(); ++i)
        a[i] += b[i] + 0.05f;

    return a;
}

// The anti-alias filter written out directly from its definition.
std::vector<double> referenceFir (double ratio)
{
    // Cutoff is 0.47 of the clamped ratio in host-rate cycles: ratio 0.25 gives 0.1175, just under
    // the 0.125 target Nyquist.
    const double a = std::min (std::max (ratio, 0.0), 1.0) * 0.47;
    std::vector<double> h (31);
    double sum = 0.0;

    for (int i = 0; i < 31; ++i)
    {
        const int d = i - 15;
        // At the centre tap the sinc takes its limit 2a instead of dividing zero by zero.
        const double sinc = d == 0 ? 2.0 * a : std::sin (2.0 * sig::pi * a * d) / (sig::pi * d);
        // Blackman window over the 31 taps, centred on tap 15, the delay every later timing test
        // adds.
        const double blackman = 0.42 - 0.5 * std::cos (2.0 * sig::pi * i / 30.0)
            + 0.08 * std::cos (4.0 * sig::pi * i / 30.0);
        h[(size_t) i] = sinc * blackman;
        sum += h[(size_t) i];
    }

    // Normalising to a sum of 1 gives unity DC gain, which the DC-level tests rely on.
    for (auto& v : h)
        v /= sum;

    return h;
}

// Evaluates the filter's frequency response at a frequency in cycles per host sample; the phase
// term drops out in the magnitude.
double firMagnitude (const lyr::AntiAliasFir& h, double normalisedFrequency)
{
    double re = 0.0, im = 0.0;

    for (size_t k = 0; k < h.size(); ++k)
    {
        re += h[k] * std::cos (2.0 * sig::pi * normalisedFrequency * (double) k);
        im -= h[k] * std::sin (2.0 * sig::pi * normalisedFrequency * (double) k);
    }

    return std::sqrt (re * re + im * im);
}
} // namespace

// Symmetric taps give linear phase; the ratios include one near 1 kHz at 48 kHz and one just under
// 1.
TEST (AntiAliasFir, matchesTheWindowedSincReferenceAndPassesDcAtUnity)
{
    for (double ratio : { 0.5, 0.25, 0.1, 0.0208, 0.999 })
    {
        SCOPED_TRACE (ratio);
        const auto taps = lyr::designAntiAliasFir (ratio);
        const auto reference = referenceFir (ratio);
        double sum = 0.0;

        for (size_t k = 0; k < taps.size(); ++k)
        {
            EXPECT_NEAR (taps[k], reference[k], 1.0e-15);
            EXPECT_NEAR (taps[k], taps[taps.size() - 1 - k], 1.0e-15);
            sum += taps[k];
        }

        EXPECT_NEAR (sum, 1.0, 1.0e-12);
    }
}

TEST (AntiAliasFir, passesBelowTheTargetNyquistAndStopsWellAboveIt)
{
    // Ratio 0.25: the target Nyquist is 0.125 of the host rate, the cutoff 0.1175.
    const auto taps = lyr::designAntiAliasFir (0.25);

    // Flat within 1% well below the cutoff, under -3 dB at it, and under -50 dB from 0.3 of the
    // host rate up.
    EXPECT_NEAR (firMagnitude (taps, 0.02), 1.0, 0.01);
    EXPECT_LT (sig::gainDb (firMagnitude (taps, 0.1175), 1.0), -3.0);
    EXPECT_LT (sig::gainDb (firMagnitude (taps, 0.3), 1.0), -50.0);
    EXPECT_LT (sig::gainDb (firMagnitude (taps, 0.45), 1.0), -50.0);
}

// The target equals the host rate, so only quantisation acts: output is round(input × levels) /
// levels with levels 2^(bits-1) - 1. Example: 10 bits gives 511, and 0.5 × 511 = 255.5 rounds to
// 256. Bits clamp to 2..24, so 30 acts as 24 and 1 or -3 as 2 (one level).
TEST (SampleRateReducer, dcLevelsLandOnTheGridOfTheBitDepthWithoutRateReduction)
{
    struct Case
    {
        int bits;
        float input;
        double steps;
        double levels;
    };

    const Case cases[] = {
        { 10, 0.5f, 256, 511 }, // 255.5 rounds away from zero
        { 10, -0.5f, -256, 511 },
        { 8, -0.5f, -64, 127 },
        { 4, 0.3f, 2, 7 },
        { 16, 0.25f, 8192, 32767 },
        { 16, 1.5f, 49151, 32767 }, // not clipped to full scale first
        { 24, 0.1f, 838861, 8388607 },
        { 30, 0.1f, 838861, 8388607 }, // deeper than 24 bits counts as 24
        { 2, 0.49f, 0, 1 },
        { 1, 0.4f, 0, 1 }, // 1 bit behaves as 2
        { 1, 0.5f, 1, 1 },
        { 1, -1.49f, -1, 1 },
        { 1, 1.6f, 2, 1 },
        { -3, -0.6f, -1, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.bits << " bits, input " << c.input);
        ReducerSettings s;
        s.rate = 48000.0f;
        s.bits = c.bits;
        const auto out = runFresh (sig::constant (c.input, 64), s);

        for (float y : out)
            ASSERT_EQ (y, (float) (c.steps / c.levels));
    }
}

TEST (SampleRateReducer, dcLevelsSurviveRateReductionInEveryMode)
{
    struct Case
    {
        int bits;
        float input;
        double steps;
        double levels;
    };

    const Case cases[] = {
        { 10, 0.3f, 153, 511 },
        { 6, -0.7f, -22, 31 },
        { 16, 0.123f, 4030, 32767 },
        { 3, 0.9f, 3, 3 },
    };

    for (int mode : { 0, 1, 2 })
        for (float rate : { 24000.0f, 11025.0f, 1000.0f })
            for (const auto& c : cases)
            {
                SCOPED_TRACE (testing::Message() << "mode " << mode << ", rate " << rate << ", " << c.bits << " bits");
                ReducerSettings s;
                s.rate = rate;
                s.bits = c.bits;
                s.mode = mode;
                const auto out = runFresh (sig::constant (c.input, 2000), s);

                for (float y : out)
                    ASSERT_EQ (y, (float) (c.steps / c.levels));
            }
}

// NaN and infinity must come out finite and act like zeros. The clean signal has zeros at the same
// places, so past sample 500, when filter and held history have moved on, both runs match bit for
// bit.
TEST (SampleRateReducer, nonFiniteSamplesComeOutAsSilenceAndTheStageRecovers)
{
    auto clean = sig::sine (500.0, 48000.0, 1200, 0.5);
    clean[100] = 0.0f;
    auto dirty = clean;
    dirty[100] = std::numeric_limits<float>::quiet_NaN();
    dirty[101] = std::numeric_limits<float>::infinity();
    clean[101] = 0.0f;

    for (int mode : { 0, 1, 2 })
    {
        SCOPED_TRACE (mode);
        ReducerSettings s;
        s.mode = mode;
        s.postFilter = true;
        const auto a = runFresh (clean, s);
        const auto b = runFresh (dirty, s);

        for (size_t i = 0; i < b.size(); ++i)
            ASSERT_TRUE (std::isfinite (b[i])) << i;

        // Once the bad samples have left the filter and the held history, the output
        // is the same as if they had been silence.
        for (size_t i = 500; i < b.size(); ++i)
            ASSERT_EQ (a[i], b[i]) << i;
    }
}

// A 24 kHz target at 48 kHz samples at every even host sample and holds for two, so out[2j] is the
// filter's tap 2j - 1 applied to the impulse at sample 1. After 31 taps the filter is empty, so
// from sample 32 on all is zero. Tolerance is one 24-bit step.
TEST (SampleRateReducer, impulseAtHalfTheHostRateComesOutInPairsShapedByTheFilter)
{
    // The impulse at sample 1 reaches the filter's centre tap at sample 16, which is a
    // target-rate instant, so the peak is held for samples 16 and 17.
    std::vector<float> impulse (80, 0.0f);
    impulse[1] = 1.0f;

    ReducerSettings s;
    s.rate = 24000.0f;
    const auto out = runFresh (impulse, s);
    const auto h = referenceFir (0.5);
    const double step = 1.0 / 8388607.0;

    for (size_t j = 0; j + 1 < out.size(); j += 2)
        EXPECT_EQ (out[j], out[j + 1]) << j;

    EXPECT_EQ (out[0], 0.0f);

    for (int j = 1; j <= 15; ++j)
        EXPECT_NEAR (out[(size_t) (2 * j)], h[(size_t) (2 * j - 1)], step) << j;

    EXPECT_EQ (std::max_element (out.begin(), out.end()) - out.begin(), 16);
    EXPECT_NEAR (out[16], h[15], step);

    for (size_t i = 32; i < out.size(); ++i)
        EXPECT_EQ (out[i], 0.0f) << i;
}

// The held value is the ramp at the last instant m / 0.75 not after n, minus the 15-sample filter
// delay. Example: n = 41 gives floor(30.75) = 30, instant 40, expected 1e-4 × 25. Starting at 40
// skips the filter's warm-up.
TEST (SampleRateReducer, holdSamplesARampAtTheExactTargetInstants)
{
    // 36 kHz in 48 kHz: an instant every 4/3 host samples, most of them between two
    // host samples. The filter delays a ramp by its 15-sample centre.
    const float stepPerSample = 1.0e-4f;
    ReducerSettings s;
    s.rate = 36000.0f;
    const auto out = runFresh (ramp (400, stepPerSample), s);

    for (int n = 40; n < 400; ++n)
    {
        const double lastInstant = std::floor (n * 0.75) / 0.75;
        EXPECT_NEAR (out[(size_t) n], stepPerSample * (lastInstant - 15.0), 1.0e-6) << n;
    }
}

// Linear interpolation rebuilds the ramp itself, one target period (4/3 host samples) plus the
// 15-sample filter delay late.
TEST (SampleRateReducer, linearModeRebuildsARampOneTargetPeriodLate)
{
    const float stepPerSample = 1.0e-4f;
    ReducerSettings s;
    s.rate = 36000.0f;
    s.mode = 1;
    const auto out = runFresh (ramp (400, stepPerSample), s);

    for (int n = 40; n < 400; ++n)
        EXPECT_NEAR (out[(size_t) n], stepPerSample * (n - 4.0 / 3.0 - 15.0), 1.0e-6) << n;
}

// The expected sine is scaled by the filter's gain at 1 kHz and delayed 15 + 8 × 2 = 31 host
// samples; the first 200 samples are skipped as warm-up.
TEST (SampleRateReducer, sincModeRebuildsASineEightTargetPeriodsLate)
{
    // 1 kHz in a 24 kHz target at 48 kHz: the filter's 15 samples plus 8 target
    // periods of 2 host samples.
    const double amplitude = 0.5;
    ReducerSettings s;
    s.mode = 2;
    const auto out = runFresh (sig::sine (1000.0, 48000.0, 2400, amplitude), s);
    const double firGain = firMagnitude (lyr::designAntiAliasFir (0.5), 1000.0 / 48000.0);

    double worst = 0.0;

    for (int n = 200; n < 2400; ++n)
    {
        const double expected = firGain * amplitude * std::sin (2.0 * sig::pi * 1000.0 * (n - 31) / 48000.0);
        worst = std::max (worst, std::abs (out[(size_t) n] - expected));
    }

    EXPECT_LT (worst, 2.0e-5);
}

// Images sit at 24 - 5 = 19 kHz; each smoother mode must leave a clearly weaker image while the
// tone stays near 0.5.
TEST (SampleRateReducer, smootherReconstructionLeavesWeakerImages)
{
    // A 5 kHz tone at a 24 kHz target leaves an image at 19 kHz; hold leaves the
    // most, sinc reconstruction the least.
    double image[3] {};

    for (int mode : { 0, 1, 2 })
    {
        ReducerSettings s;
        s.mode = mode;
        const auto out = runFresh (sig::sine (5000.0, 48000.0, 4800, 0.5), s);
        image[mode] = sig::toneAmplitude (out, 2400, 2400, 19000.0, 48000.0);
        EXPECT_NEAR (sig::toneAmplitude (out, 2400, 2400, 5000.0, 48000.0), 0.5, 0.15) << mode;
    }

    EXPECT_GT (image[0], 0.1);
    EXPECT_LT (image[1], image[0] * 0.5);
    EXPECT_LT (image[2], image[1] * 0.2);
}

// Rates under 1000 Hz act as 1000, and rates at or above the host act as the host: quantisation
// only, within half a 12-bit step (2047 levels) plus float slack.
TEST (SampleRateReducer, ratesBelow1000HzCountAs1000AndRatesAboveTheHostOnlyQuantise)
{
    const auto input = richSignal (3000);

    for (int mode : { 0, 1, 2 })
    {
        SCOPED_TRACE (mode);
        ReducerSettings low, floorRate, host, above;
        low.rate = 500.0f;
        floorRate.rate = 1000.0f;
        host.rate = 48000.0f;
        above.rate = 96000.0f;
        low.mode = floorRate.mode = host.mode = above.mode = mode;
        low.bits = floorRate.bits = host.bits = above.bits = 12;

        EXPECT_EQ (runFresh (input, low), runFresh (input, floorRate));
        EXPECT_EQ (runFresh (input, above), runFresh (input, host));

        const auto quantisedOnly = runFresh (input, host);
        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_NEAR (quantisedOnly[i], input[i], 0.5 / 2047.0 + 1.0e-7);
    }
}

// Modes outside 0..2, negative included, must give the hold output exactly.
TEST (SampleRateReducer, unknownModesBehaveAsHold)
{
    const auto input = richSignal (2000);
    ReducerSettings hold, other;

    for (int mode : { 3, 7, -1 })
    {
        other.mode = mode;
        EXPECT_EQ (runFresh (input, other), runFresh (input, hold)) << mode;
    }
}

// Every block size, down to single samples, must give the one-block output bit for bit, with and
// without the post filter.
TEST (SampleRateReducer, outputDoesNotDependOnHowTheSignalIsCutIntoBlocks)
{
    const auto input = richSignal (3000);

    for (int mode : { 0, 1, 2 })
        for (bool postFilter : { false, true })
        {
            SCOPED_TRACE (testing::Message() << "mode " << mode << ", post filter " << postFilter);
            ReducerSettings s;
            s.rate = 17000.0f;
            s.bits = 14;
            s.mode = mode;
            s.postFilter = postFilter;
            s.cutoffPercent = 150.0f;
            s.slope = 2;
            const auto whole = runFresh (input, s);

            for (int block : { 1, 7, 64, 500 })
            {
                SampleRateReducer reducer;
                reducer.prepare (48000.0);
                EXPECT_EQ (runMono (reducer, input, s, block), whole) << block;
            }
        }
}

// Only the first two channels are processed, each with its own state, so each matches a fresh mono
// run; the third must come back untouched.
TEST (SampleRateReducer, processesOnlyTheFirstTwoChannelsEachOnItsOwn)
{
    const int n = 1500;
    auto left = richSignal (n);
    auto right = sig::sine (3000.0, 48000.0, n, 0.7);
    auto third = sig::sine (200.0, 48000.0, n, 0.9);
    const auto thirdBefore = third;

    ReducerSettings s;
    s.rate = 9000.0f;
    s.bits = 8;
    s.mode = 2;
    s.postFilter = true;
    s.slope = 3;

    SampleRateReducer reducer;
    reducer.prepare (48000.0);
    float* channels[] { left.data(), right.data(), third.data() };
    reducer.process (channels, 3, n, s.rate, s.bits, s.mode, s.postFilter, s.cutoffPercent, s.slope);

    EXPECT_EQ (left, runFresh (richSignal (n), s));
    EXPECT_EQ (right, runFresh (sig::sine (3000.0, 48000.0, n, 0.7), s));
    EXPECT_EQ (third, thirdBefore);
}

// The AudioBuffer overload must give each channel the same result as the pointer form.
TEST (SampleRateReducer, worksOnAJuceBuffer)
{
    const int n = 700;
    juce::AudioBuffer<float> buffer (2, n);
    const auto input = richSignal (n);

    for (int ch = 0; ch < 2; ++ch)
        buffer.copyFrom (ch, 0, input.data(), n);

    ReducerSettings s;
    SampleRateReducer reducer;
    reducer.prepare (48000.0);
    reducer.process (buffer, s.rate, s.bits, s.mode, s.postFilter, s.cutoffPercent, s.slope);

    const auto expected = runFresh (input, s);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (std::vector<float> (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + n), expected);
}

// reset must clear all state but keep the host rate; prepare must also clear it, even after
// running at a different rate.
TEST (SampleRateReducer, resetAndPrepareStartEveryChannelAfresh)
{
    const auto before = sig::sine (300.0, 48000.0, 777, 0.8);
    const auto after = richSignal (1500);

    for (int mode : { 0, 1, 2 })
    {
        SCOPED_TRACE (mode);
        ReducerSettings s;
        s.rate = 13000.0f;
        s.mode = mode;
        s.postFilter = true;
        const auto fresh = runFresh (after, s);

        SampleRateReducer reducer;
        reducer.prepare (48000.0);
        runMono (reducer, before, s);
        reducer.reset();
        EXPECT_EQ (runMono (reducer, after, s), fresh);
        EXPECT_EQ (reducer.getHostRate(), 48000.0);

        reducer.prepare (44100.0);
        runMono (reducer, before, s);
        reducer.prepare (48000.0);
        EXPECT_EQ (runMono (reducer, after, s), fresh);

        // Without a reset the state carries over and the start differs.
        runMono (reducer, before, s);
        EXPECT_NE (runMono (reducer, after, s), fresh);
    }
}

// Before any prepare the host rate is 44100; zero, negative and NaN rates clamp to 1 Hz.
TEST (SampleRateReducer, prepareKeepsTheHostRateAtLeastOne)
{
    SampleRateReducer reducer;
    EXPECT_EQ (reducer.getHostRate(), 44100.0);

    reducer.prepare (0.0);
    EXPECT_EQ (reducer.getHostRate(), 1.0);
    reducer.prepare (-5.0);
    EXPECT_EQ (reducer.getHostRate(), 1.0);
    reducer.prepare (std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (reducer.getHostRate(), 1.0);

    // A host rate of 1 Hz means no target rate is a reduction: quantise only.
    ReducerSettings s;
    s.bits = 10;
    const auto out = runMono (reducer, sig::constant (0.5f, 16), s);
    // At a 1 Hz host the 24 kHz target is no reduction, so 0.5 only quantises: 0.5 × 511 = 255.5
    // rounds to 256.
    EXPECT_EQ (out[15], 256.0f / 511.0f);
}

// Changing the target rate between blocks keeps state, so the next output differs from a fresh
// run; a block at the host rate clears it, so the next output matches one.
TEST (SampleRateReducer, changingTheRateKeepsStateButABlockWithoutReductionClearsIt)
{
    const auto first = richSignal (600);
    const auto third = sig::sine (900.0, 48000.0, 1200, 0.6);
    ReducerSettings reduced, other, none;
    reduced.rate = 12000.0f;
    other.rate = 20000.0f;
    none.rate = 48000.0f;

    const auto fresh = runFresh (third, reduced);

    SampleRateReducer kept;
    kept.prepare (48000.0);
    runMono (kept, first, other);
    EXPECT_NE (runMono (kept, third, reduced), fresh);

    SampleRateReducer cleared;
    cleared.prepare (48000.0);
    runMono (cleared, first, other);
    runMono (cleared, first, none);
    EXPECT_EQ (runMono (cleared, third, reduced), fresh);
}

// With cutoff as a percentage of the target Nyquist, 400 % puts the corner at or above the host
// Nyquist for every rate tried (6 kHz × 4 = 24 kHz at a 12 kHz target), where the filter passes
// the signal unchanged for slopes 0..3.
TEST (SampleRateReducerPostFilter, atItsHighestCornerTheSignalIsUnchanged)
{
    const auto input = richSignal (2000);

    for (float rate : { 24000.0f, 12000.0f, 48000.0f })
        for (int slope : { 0, 1, 2, 3 })
        {
            SCOPED_TRACE (testing::Message() << "rate " << rate << ", slope " << slope);
            ReducerSettings off, top;
            off.rate = top.rate = rate;
            top.postFilter = true;
            top.cutoffPercent = 400.0f;
            top.slope = slope;
            EXPECT_EQ (runFresh (input, top), runFresh (input, off));

            // Beyond the top the percentage is clamped.
            top.cutoffPercent = 1000.0f;
            EXPECT_EQ (runFresh (input, top), runFresh (input, off));
        }
}

// The 11 kHz image is 12 - 1 kHz; slope 3 is the 24 dB per octave case. The image must drop over
// 20 dB while the tone moves under 0.05 dB.
TEST (SampleRateReducerPostFilter, removesTheImagesAboveTheTargetNyquist)
{
    // 1 kHz held at 12 kHz leaves an image at 11 kHz; a 24 dB per octave corner at
    // the target Nyquist (6 kHz) takes it well down and leaves the tone alone.
    const auto input = sig::sine (1000.0, 48000.0, 4800, 0.5);
    ReducerSettings plain, filtered;
    plain.rate = filtered.rate = 12000.0f;
    filtered.postFilter = true;
    filtered.slope = 3;

    const auto a = runFresh (input, plain);
    const auto b = runFresh (input, filtered);

    const double imageDrop = sig::gainDb (sig::toneAmplitude (b, 2400, 2400, 11000.0, 48000.0),
                                          sig::toneAmplitude (a, 2400, 2400, 11000.0, 48000.0));
    const double toneChange = sig::gainDb (sig::toneAmplitude (b, 2400, 2400, 1000.0, 48000.0),
                                           sig::toneAmplitude (a, 2400, 2400, 1000.0, 48000.0));
    EXPECT_LT (imageDrop, -20.0);
    EXPECT_NEAR (toneChange, 0.0, 0.05);

    // Below 100 % the percentage is clamped to 100.
    filtered.cutoffPercent = 20.0f;
    EXPECT_EQ (runFresh (input, filtered), b);
}

// Switching the filter on again must start from silence, so the third block matches a reducer
// whose filter first runs there.
TEST (SampleRateReducerPostFilter, startsFromSilenceEachTimeItIsSwitchedOn)
{
    const auto input = richSignal (1024);
    ReducerSettings on, off;
    on.rate = off.rate = 8000.0f;
    on.postFilter = true;
    on.slope = 3;

    // Filter on, off, on again ...
    SampleRateReducer toggled;
    toggled.prepare (48000.0);
    runMono (toggled, input, on);
    runMono (toggled, input, off);
    const auto third = runMono (toggled, input, on);

    // ... gives the same third block as a filter that never ran before it.
    SampleRateReducer late;
    late.prepare (48000.0);
    runMono (late, input, off);
    runMono (late, input, off);
    EXPECT_EQ (third, runMono (late, input, on));

    // While it stays on, its state carries from block to block.
    SampleRateReducer steady;
    steady.prepare (48000.0);
    runMono (steady, input, on);
    runMono (steady, input, on);
    // Kept on, carried state makes the third block differ from the one that started from silence.
    EXPECT_NE (runMono (steady, input, on), third);
}

// After a bypassed block the filter restarts from silence, so reducer a matches b, which never
// filtered.
TEST (SampleRateReducerPostFilter, aBypassedCornerClearsTheFilter)
{
    // At a target rate at or above the host's, the corner sits at the host Nyquist:
    // the filter passes the block and starts afresh afterwards.
    const auto input = richSignal (1024);
    ReducerSettings reduced, unreduced;
    reduced.rate = 8000.0f;
    unreduced.rate = 48000.0f;
    reduced.postFilter = unreduced.postFilter = true;

    SampleRateReducer a;
    a.prepare (48000.0);
    runMono (a, input, reduced);
    runMono (a, input, unreduced);

    SampleRateReducer b;
    b.prepare (48000.0);
    runMono (b, input, unreduced);
    runMono (b, input, unreduced);

    EXPECT_EQ (runMono (a, input, reduced), runMono (b, input, reduced));
}

// Arguments are the follow flag, the prepared and current host rates, and the tone's own rate.
TEST (ReducerRate, followsTheHostOnlyWhenAskedAndTheRateIsUsable)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    struct Case
    {
        bool follows;
        double prepared;
        double current;
        float tone;
        float expected;
    };

    // The cases cover following the prepared rate, rounded half away from zero; falling back to
    // the current rate when the prepared one is zero, negative or NaN; and using the tone's rate
    // when the prepared one is below 1000 Hz or infinite, or when following is off.
    const Case cases[] = {
        { true, 96000.0, 44100.0, 24000.0f, 96000.0f },
        { true, 0.0, 48000.0, 24000.0f, 48000.0f }, // not prepared: the current rate
        { true, -1.0, 48000.0, 24000.0f, 48000.0f },
        { true, nan, 48000.0, 24000.0f, 48000.0f },
        { true, 500.0, 48000.0, 24000.0f, 24000.0f }, // too low: the tone's rate
        { true, 0.0, 0.0, 22050.0f, 22050.0f },
        { true, inf, 48000.0, 24000.0f, 24000.0f },
        { true, 44100.5, 0.0, 24000.0f, 44101.0f }, // halves away from zero
        { true, 44100.4, 0.0, 24000.0f, 44100.0f },
        { true, 1000.0, 0.0, 24000.0f, 1000.0f },
        { false, 96000.0, 96000.0, 24000.0f, 24000.0f },
    };

    for (const auto& c : cases)
        EXPECT_EQ (lyr::reducerRateForBlock (c.follows, c.prepared, c.current, c.tone), c.expected)
            << c.follows << " " << c.prepared << " " << c.current;
}

// Silence into a stage that holds only zeros is passed without filtering; the samples and
// every later output must be those of a stage that filters every sample.
TEST (SampleRateReducer, passingSilenceUnfilteredSoundsExactlyLikeFilteringIt)
{
    // Each case pairs settings with block sizes cycled through the whole run, including uneven
    // rates and slopes 0..3.
    const struct
    {
        const char* name;
        ReducerSettings settings;
        std::vector<int> blockSizes;
    } cases[] {
        { "hold, 24 kHz, no post filter", { 24000.0f, 24, 0, false, 100.0f, 1 }, { 512 } },
        { "linear, uneven rate, 6 dB post filter", { 11025.0f, 12, 1, true, 150.0f, 0 }, { 480, 17, 1 } },
        { "sinc, 8 kHz, 24 dB post filter", { 8000.0f, 16, 2, true, 100.0f, 3 }, { 64, 333 } },
        { "sinc, 1 kHz floor, 18 dB post filter", { 500.0f, 8, 2, true, 400.0f, 2 }, { 256 } },
        { "no reduction, quantising only", { 48000.0f, 10, 0, true, 100.0f, 1 }, { 100 } },
    };

    // A note, silence long enough for every state to empty, a note, a short silence, a note.
    const struct
    {
        int length;
        bool sounding;
    } stretches[] { { 4000, true }, { 30000, false }, { 3000, true }, { 40, false }, { 2000, true }, { 20000, false } };

    const juce::ScopedNoDenormals noDenormals; // as processBlock runs

    for (const auto& c : cases)
    {
        SampleRateReducer skipping, reference;
        skipping.prepare (48000.0);
        reference.prepare (48000.0);
        // Only the reference reducer is told not to skip silence; the other keeps the default.
        reference.setSkipsSilence (false);
        const auto& s = c.settings;
        size_t turn = 0;
        int position = 0;
        float largestDifference = 0.0f;
        float largestOutput = 0.0f;
        const auto note = richSignal (50000);

        for (const auto& stretch : stretches)
        {
            for (int done = 0; done < stretch.length;)
            {
                // Sizes are cycled but cut at the stretch's end, so every stretch boundary also
                // falls on a block boundary.
                const int n = std::min (c.blockSizes[turn++ % c.blockSizes.size()], stretch.length - done);
                std::vector<float> left ((size_t) n, 0.0f), right ((size_t) n, 0.0f);

                // The right channel falls silent half way through each note, so one
                // channel skips while the other filters.
                for (int i = 0; i < n && stretch.sounding; ++i)
                {
                    left[(size_t) i] = note[(size_t) (position + i)];
                    // The right channel turns to zero half way through each note, so one channel
                    // can skip while the other still filters.
                    right[(size_t) i] = done + i < stretch.length / 2 ? -0.5f * note[(size_t) (position + i)] : 0.0f;
                }

                auto leftReference = left, rightReference = right;
                float* a[] { left.data(), right.data() };
                float* b[] { leftReference.data(), rightReference.data() };
                skipping.process (a, 2, n, s.rate, s.bits, s.mode, s.postFilter, s.cutoffPercent, s.slope);
                reference.process (b, 2, n, s.rate, s.bits, s.mode, s.postFilter, s.cutoffPercent, s.slope);

                for (int i = 0; i < n; ++i)
                {
                    largestDifference = std::max ({ largestDifference, std::abs (left[(size_t) i] - leftReference[(size_t) i]),
                                                    std::abs (right[(size_t) i] - rightReference[(size_t) i]) });
                    largestOutput = std::max (largestOutput, std::abs (leftReference[(size_t) i]));
                }

                done += n;
                // Wrapping at 40000 keeps reads inside the 50000-sample note, since no block
                // exceeds 512 samples.
                position = (position + n) % 40000;
            }
        }

        // The output check shows the runs carried real signal, so a zero difference is not a
        // comparison of silence.
        EXPECT_GT (largestOutput, 0.1f) << c.name;
        // Bitwise equality: skipping silence may not change a single sample in either channel.
        EXPECT_EQ (largestDifference, 0.0f) << c.name;
    }
}
