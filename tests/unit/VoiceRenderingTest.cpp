/*
 * Drives the sampler engine through an EngineRig built on synthetic banks of constant, ramp, step
 * and sine waves, and checks the rendered output against values worked out by hand. The checks
 * cover note timing, channel layout, pitch, loops, requantisation, rate segments, smoothing,
 * envelope steps, the LFO, the filter and velocity. Three helpers turn a rendered buffer into a
 * number: the first sounding sample, a frequency from zero crossings, and an RMS level over a
 * window. Tests that reuse a rig call resetAll between renders so that no voice carries over. The
 * free functions sourceRateAt, velocityCurveGain and filterVelocityFactor are checked directly
 * against tables of cases.
 */
#include "engine/SourceRate.h"
#include "engine/VelocityResponse.h"
#include "shared/ToneParameters.h"
#include "support/SyntheticBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

using lyr::test::EngineRig;
using lyr::test::makeBank;
using lyr::test::makeRegion;
using lyr::test::makeSample;
using lyr::test::transparentSettings;

namespace
{
// Used only for the one-pole smoothing coefficient 1 - e^(-2 pi f / rate) in the held-smoothed
// test.
constexpr double pi = 3.14159265358979323846;

// The velocity is cast to juce::uint8, so callers pass MIDI values from 0 to 127; the default of
// 127 is full velocity on channel 1.
juce::MidiMessage on (int note, int velocity = 127, int channel = 1)
{
    return juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity);
}

// A note-off on the same default channel as on(), so the two pair up without naming a channel.
juce::MidiMessage off (int note, int channel = 1)
{
    return juce::MidiMessage::noteOff (channel, note);
}

// Gives the index of the first sample that is not exactly 0.0f, or -1 for an all-silent buffer;
// onset tests compare this index with the event offset.
int firstNonZero (const std::vector<float>& v)
{
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] != 0.0f)
            return (int) i;
    return -1;
}

// Frequency from the spacing of upward zero crossings, interpolated between samples.
double measuredFrequency (const std::vector<float>& v, double rate, int from)
{
    // Each entry is a fractional sample position, so the measured period is not rounded to whole
    // samples.
    std::vector<double> crossings;
    // Starting at from + 1 skips the onset, where a ramp-in could add a false crossing; the i - 1
    // read then stays inside the buffer.
    for (size_t i = (size_t) from + 1; i < v.size(); ++i)
        if (v[i - 1] < 0.0f && v[i] >= 0.0f)
            crossings.push_back ((double) (i - 1) + (double) v[i - 1] / (double) (v[i - 1] - v[i]));

    // Fewer than three crossings span fewer than two periods; 0.0 is returned so that the caller's
    // EXPECT_NEAR fails clearly.
    if (crossings.size() < 3)
        return 0.0;

    // Whole periods between the first and last crossing, divided by their span in samples: 11
    // crossings spread over 1000 samples at 48 kHz give 10 * 48 = 480 Hz.
    return rate * (double) (crossings.size() - 1) / (crossings.back() - crossings.front());
}

// Root mean square over the half-open range [from, to); the caller must pass to > from, or the
// division is by zero.
double rms (const std::vector<float>& v, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) v[i] * v[i];
    return std::sqrt (sum / (double) (to - from));
}
} // namespace

TEST (VoiceRendering, noteOnSoundsFromItsExactSample)
{
    // A 4000-frame constant at 0.5 outlasts the 512 rendered samples, so the level holds to the
    // end of the buffer.
    EngineRig rig (makeBank ({ makeSample (lyr::test::constantWave (4000, 0.5f)) }, { makeRegion (0, 127) }));
    // The note-on is placed at sample offset 100 inside the rendered buffer.
    const auto out = rig.render (512, transparentSettings(), { { 100, on (60) } });
    // The voice must start exactly at its event, with nothing leaking into the first 100 samples.
    EXPECT_EQ (firstNonZero (out), 100);
    // At the root key the very first sample already carries the full 0.5, so no ramp scales the
    // start of this note.
    EXPECT_FLOAT_EQ (out[100], 0.5f);
    EXPECT_FLOAT_EQ (out[511], 0.5f);
}

TEST (VoiceRendering, bothChannelsCarryAMonoSampleAndStereoSamplesKeepTheirSides)
{
    // Region 0 (keys 0 to 63) plays a mono 0.5 constant, and region 1 (keys 64 to 127) plays a
    // stereo sample with 0.25 on the left and -0.75 on the right; the extra makeSample arguments
    // are rate, root key, stored bits and the right-hand wave.
    EngineRig rig (makeBank ({ makeSample (lyr::test::constantWave (4000, 0.5f)),
                               makeSample (lyr::test::constantWave (4000, 0.25f), 48000.0, 60, 16,
                                           lyr::test::constantWave (4000, -0.75f)) },
                             { makeRegion (0, 63, 0), makeRegion (64, 127, 1) }));
    std::vector<float> right;
    auto settings = transparentSettings();
    settings.filterEnabled = true; // the filter keeps the channels apart too
    settings.filterCutoffHz = 20000.0f;
    // Key 60 selects the mono region; passing &right makes render return the second output channel
    // as well.
    auto left = rig.render (256, settings, { { 0, on (60) } }, &right);
    // A mono source must land identically on both sides, bit for bit, even with the filter
    // running.
    EXPECT_EQ (left, right);

    // Clears the first voice so that only the stereo note sounds in the second render.
    rig.engine.resetAll();
    // Key 70 falls in region 1, the stereo sample.
    left = rig.render (256, transparentSettings(), { { 0, on (70) } }, &right);
    // Past the onset ramp of a key above the root.
    EXPECT_FLOAT_EQ (left[200], 0.25f);
    EXPECT_FLOAT_EQ (right[200], -0.75f);
}

TEST (VoiceRendering, triggerDelayStartsTheVoiceLaterAcrossBlockBorders)
{
    EngineRig rig (makeBank ({ makeSample (lyr::test::constantWave (4000, 0.5f)) }, { makeRegion (0, 127) }));
    auto settings = transparentSettings();
    settings.triggerDelayMs = 1.0f; // 48 samples at 48 kHz

    // The event at offset 100 plus the 48-sample delay puts the first sound at 148.
    auto out = rig.render (1024, settings, { { 100, on (60) } });
    EXPECT_EQ (firstNonZero (out), 148);

    rig.engine.resetAll();
    // Offset 500 plus 48 gives 548.
    out = rig.render (1024, settings, { { 500, on (60) } });
    EXPECT_EQ (firstNonZero (out), 548);
    // Once the delayed note has sounded, no note is left waiting.
    EXPECT_EQ (rig.engine.getNumActivePendingNotes(), 0);
}

TEST (VoiceRendering, pitchFollowsKeyRootTuningRatesAndStandardPitch)
{
    // One pitch scenario: the source rate and root key of the sample, the key played, the region
    // tuning, the standard pitch offset, the output rate and the frequency worked out by hand.
    struct Case
    {
        double sourceRate;
        int root;
        int note;
        int coarse;
        float cents;
        float standardCents;
        double outputRate;
        double expectedHz;
    };

    // The sample holds 480 Hz at its own rate (100 frames per cycle at 48 kHz).
    const Case cases[] = {
        { 48000.0, 60, 60, 0, 0.0f, 0.0f, 48000.0, 480.0 },
        { 48000.0, 60, 72, 0, 0.0f, 0.0f, 48000.0, 960.0 },
        { 48000.0, 60, 55, 0, 0.0f, 0.0f, 48000.0, 480.0 * std::pow (2.0, -5.0 / 12.0) },
        { 48000.0, 64, 60, 2, 50.0f, 0.0f, 48000.0, 480.0 * std::pow (2.0, (2.0 - 4.0 + 0.5) / 12.0) },
        { 24000.0, 60, 60, 0, 0.0f, 0.0f, 48000.0, 480.0 },
        { 48000.0, 60, 60, 0, 0.0f, 0.0f, 44100.0, 480.0 },
        { 48000.0, 60, 60, 0, 0.0f, 100.0f, 48000.0, 480.0 * std::pow (2.0, 1.0 / 12.0) },
        { 48000.0, 60, 60, 0, -1200.0f, 0.0f, 96000.0, 240.0 },
    };

    for (const auto& c : cases)
    {
        auto region = makeRegion (0, 127);
        region.coarseTuneSemitones = c.coarse;
        region.tuneCents = c.cents;
        // 480 Hz at the sample's own rate, looped over its whole length.
        const auto sample = lyr::test::withLoop (
            makeSample (lyr::test::sineWave (48000, 480.0 / c.sourceRate), c.sourceRate, c.root), 0, 48000, 0);

        EngineRig rig (makeBank ({ sample }, { region }), c.outputRate);
        auto settings = transparentSettings();
        lyr::ToneParameters tone;
        tone.standardPitchOffsetCents = c.standardCents;
        // The ratio comes from makeVoiceEngineSettings rather than being computed here, so the
        // cents-to-ratio step is part of what the test checks.
        settings.standardPitchRatio = lyr::makeVoiceEngineSettings (tone).standardPitchRatio;

        // A quarter of a second at each output rate: 12000 samples at 48 kHz and 11025 at 44.1
        // kHz, which is 60 cycles even at 240 Hz.
        const auto out = rig.render ((int) c.outputRate / 4, settings, { { 0, on (c.note) } });
        // The relative tolerance of 1e-4 allows only about 0.05 Hz at 480 Hz, and measurement
        // starts at sample 100 to skip the onset.
        EXPECT_NEAR (measuredFrequency (out, c.outputRate, 100), c.expectedHz, c.expectedHz * 1e-4)
            << "source " << c.sourceRate << " root " << c.root << " note " << c.note << " output " << c.outputRate;
    }
}

TEST (VoiceRendering, loopCrossfadesIntoItsStartAndWrapsPastTheFade)
{
    // A ramp shows the read position: value = frame / 4096.
    constexpr float slope = 1.0f / 4096.0f;
    // The loop runs from frame 1000 to 3000 with a 200-frame crossfade, so the fade covers output
    // frames 2800 to 2999 at unity speed.
    const auto sample = lyr::test::withLoop (makeSample (lyr::test::rampWave (4000, slope)), 1000, 3000, 200);
    EngineRig rig (makeBank ({ sample }, { makeRegion (0, 127) }));
    const auto out = rig.render (5000, transparentSettings(), { { 0, on (60) } });

    // Frame 2799 is the last frame before the fade begins, so it must be the raw ramp value.
    EXPECT_FLOAT_EQ (out[2799], 2799 * slope);
    // Half way through the fade: equal parts of frame 2900 and frame 1100.
    EXPECT_NEAR (out[2900], 0.5 * (2900 + 1100) * slope, 1e-6);
    // 150 frames into the 200-frame fade, the loop-start side (frame 1000 + 150) weighs 0.75 and
    // the end side (frame 2950) weighs 0.25, which shows that the fade is linear.
    EXPECT_NEAR (out[2950], (0.75 * 1150 + 0.25 * 2950) * slope, 1e-6);
    // The wrap continues behind the faded-in part of the loop start.
    EXPECT_NEAR (out[3000], 1200 * slope, 1e-6);
    EXPECT_NEAR (out[3100], 1300 * slope, 1e-6);
    // Second pass: 1200 .. 3000 is 1800 frames long, so the same fade and wrap repeat
    // 1800 samples later.
    EXPECT_NEAR (out[4599], 2799 * slope, 1e-6);
    EXPECT_NEAR (out[4700], 0.5 * (2900 + 1100) * slope, 1e-6);
    EXPECT_NEAR (out[4800], 1200 * slope, 1e-6);
}

TEST (VoiceRendering, unloopedSampleFallsSilentButTheVoiceLivesUntilItsRelease)
{
    auto settings = transparentSettings();
    // 10 ms is 480 samples at 48 kHz, the figure the release check below relies on.
    settings.amplitudeEnvelope.releaseMs = 10.0f;
    EngineRig rig (makeBank ({ makeSample (lyr::test::constantWave (1000, 0.5f)) }, { makeRegion (0, 127) }));

    // The 1000-frame sample ends at frame 999, well inside the 1536 rendered samples.
    const auto out = rig.render (1536, settings, { { 0, on (60) } });
    EXPECT_FLOAT_EQ (out[999], 0.5f);
    // Every sample after the source runs out must be exactly zero.
    for (size_t i = 1000; i < out.size(); ++i)
        ASSERT_EQ (out[i], 0.0f) << i;
    // The voice still counts as active while silent, because no note-off has arrived yet.
    EXPECT_EQ (rig.engine.getNumActiveVoices(), 1);

    // The note-off at offset 100 starts a 480-sample release that ends near sample 580, past the
    // end of this 512-sample block.
    rig.render (512, settings, { { 100, off (60) } });
    EXPECT_EQ (rig.engine.getNumActiveVoices(), 1); // 480-sample release still running
    // The next block passes the end of the release, so the voice is freed.
    rig.render (512, settings);
    EXPECT_EQ (rig.engine.getNumActiveVoices(), 0);
}

TEST (VoiceRendering, requantisesOnlyBelowTheStoredDepth)
{
    struct Case
    {
        int storageBits;
        int depth;
        float expected;
    };

    const float value = 0.3f;
    // Depth d keeps 2^(d-1) - 1 positive steps: at 8 bits, 0.3 * 127 = 38.1 rounds to 38, giving
    // 38 / 127, about 0.2992; 12, 4 and 6 bits use 2047, 7 and 31 in the same way.
    const Case cases[] = {
        { 16, 8, std::round (value * 127.0f) / 127.0f },
        { 24, 12, std::round (value * 2047.0f) / 2047.0f },
        { 16, 4, std::round (value * 7.0f) / 7.0f },
        { 8, 8, value },   // not below the stored depth
        { 16, 16, value }, // never above 16 bits
        { 8, 6, std::round (value * 31.0f) / 31.0f },
    };

    for (const auto& c : cases)
    {
        // The fourth makeSample argument sets the bits the sample is stored at, which is the depth
        // the requested depth is compared against.
        EngineRig rig (makeBank ({ makeSample (lyr::test::constantWave (2000, value), 48000.0, 60, c.storageBits) },
                                 { makeRegion (0, 127) }));
        auto settings = transparentSettings();
        settings.sampleBitDepth = c.depth;
        const auto out = rig.render (256, settings, { { 0, on (60) } });
        EXPECT_FLOAT_EQ (out[100], c.expected) << c.storageBits << " bits stored, depth " << c.depth;
    }

    // A full-scale sine at 8 bits keeps at most 255 distinct levels.
    EngineRig rig (makeBank ({ makeSample (lyr::test::sineWave (4000, 0.0123)) }, { makeRegion (0, 127) }));
    auto settings = transparentSettings();
    settings.sampleBitDepth = 8;
    const auto out = rig.render (3000, settings, { { 0, on (60) } });
    EXPECT_LE (std::set<float> (out.begin(), out.end()).size(), 255u);
    EXPECT_GT (std::set<float> (out.begin(), out.end()).size(), 200u);
}

TEST (VoiceRendering, rateSegmentsChangeThePlaybackSpeedAlongTheSample)
{
    // Frames 0 .. 1000 were stored at twice the base rate; the rest at the base rate.
    constexpr float slope = 1.0f / 8192.0f;
    auto sample = makeSample (lyr::test::rampWave (6000, slope));
    // Frames 0 to 1000 are marked as 96 kHz, twice the 48 kHz base, so each output sample advances
    // two frames there.
    sample.rateSegments.push_back ({ 0.0, 1000.0, 96000.0, 96000.0, 0.0, 500.0 });
    EngineRig rig (makeBank ({ sample }, { makeRegion (0, 127) }));

    const auto out = rig.render (2000, transparentSettings(), { { 0, on (60) } });
    // 250 output samples at two frames each reach frame 500.
    EXPECT_NEAR (out[250], 500 * slope, 1e-6);
    EXPECT_NEAR (out[500], 1000 * slope, 1e-6);
    // After frame 1000 at output sample 500, the read moves one frame per sample: 500 + 1000 =
    // 1500 output samples reach frame 2000.
    EXPECT_NEAR (out[1500], 2000 * slope, 1e-6);
}

TEST (VoiceRendering, sourceRateFollowsSegmentsGapsAndJumps)
{
    auto sample = makeSample (lyr::test::constantWave (4000, 0.0f), 44100.0);
    // Three segments, each ramping its rate linearly from start to end position; frames 1000 to
    // 1500 are a gap between segments, and the second and third segments touch at frame 2000.
    sample.rateSegments = { { 0.0, 1000.0, 20000.0, 40000.0, 0.0, 1.0 },
                            { 1500.0, 2000.0, 30000.0, 30000.0, 0.0, 1.0 },
                            { 2000.0, 3000.0, 10000.0, 20000.0, 0.0, 1.0 } };

    struct Case
    {
        double position;
        double expected;
    };

    // Worked rows: at 999, 20000 + 20000 * 999 / 1000 = 39980; at 1200, inside the gap, and at
    // 3500, past the end, the sample's own 44100; at 2500, halfway through the third segment,
    // 15000.
    const Case forward[] = { { 0.0, 20000.0 }, { 500.0, 30000.0 }, { 999.0, 39980.0 }, { 1200.0, 44100.0 }, { 1500.0, 30000.0 }, { 2500.0, 15000.0 }, { 3500.0, 44100.0 } };
    // The cursor holds the index of the segment last found and is updated by each call, so forward
    // reads pick up where the previous one left off.
    std::uint64_t cursor = 0;
    for (const auto& c : forward)
        EXPECT_DOUBLE_EQ (lyr::sourceRateAt (sample, c.position, cursor), c.expected) << c.position;

    // Jumping back (a loop wrap) finds the right segment again by search.
    EXPECT_DOUBLE_EQ (lyr::sourceRateAt (sample, 250.0, cursor), 25000.0);
    EXPECT_EQ (cursor, 0u);
    // Three quarters through the third segment: 10000 + 10000 * 0.75 = 17500.
    EXPECT_DOUBLE_EQ (lyr::sourceRateAt (sample, 2750.0, cursor), 17500.0);
    EXPECT_EQ (cursor, 2u);
    // A stale cursor past the end is taken as the last segment.
    cursor = 99;
    EXPECT_DOUBLE_EQ (lyr::sourceRateAt (sample, 2500.0, cursor), 15000.0);

    sample.rateSegments.clear();
    // With no segments at all, the sample's own rate applies whatever the cursor holds.
    EXPECT_DOUBLE_EQ (lyr::sourceRateAt (sample, 10.0, cursor), 44100.0);
}

TEST (VoiceRendering, heldSmoothedModeLowPassesAtTheSourceRate)
{
    // 8 kHz source: every frame is held for six output samples, then smoothed by a
    // one-pole low-pass at 0.45 x 8000 = 3600 Hz.
    std::vector<float> step (100, 0.0f);
    std::fill (step.begin() + 10, step.end(), 1.0f);
    // At 8 kHz against a 48 kHz output, each frame spans six output samples, so the step at frame
    // 10 arrives near output sample 60.
    EngineRig rig (makeBank ({ makeSample (step, 8000.0) }, { makeRegion (0, 127) }));
    auto settings = transparentSettings();
    // Mode 3 is the held-and-smoothed read that the comment above describes.
    settings.sampleInterpolationMode = 3;
    const auto out = rig.render (200, settings, { { 0, on (60) } });

    // The per-sample one-pole coefficient for a 3600 Hz cutoff at 48 kHz, about 0.376.
    const double c = 1.0 - std::exp (-2.0 * pi * 3600.0 / 48000.0);
    const int edge = firstNonZero (out);
    // A window from 59 to 61 leaves room for where the hold places the step edge.
    ASSERT_GE (edge, 59);
    ASSERT_LE (edge, 61);
    // The smoother starts from zero, so its first response to a step of 1 is exactly c.
    EXPECT_NEAR (out[(size_t) edge], c, 1e-6);
    // After five samples of input 1, the remaining gap is (1 - c)^5.
    EXPECT_NEAR (out[(size_t) edge + 4], 1.0 - std::pow (1.0 - c, 5.0), 1e-6);

    // At a 44 Hz source rate (a rate segment over the whole sample) the smoothing
    // cutoff stops at 20 Hz.
    auto slowSample = makeSample (step, 1000.0);
    // The segment plays all 101 frames at 44 Hz, so each frame lasts about 1091 output samples and
    // frame 10 is reached after roughly 10900 samples.
    slowSample.rateSegments.push_back ({ 0.0, 101.0, 44.0, 44.0, 0.0, 100.0 });
    EngineRig slow (makeBank ({ slowSample }, { makeRegion (0, 127) }));
    const auto slowOut = slow.render (12000, settings, { { 0, on (60) } });
    // 0.45 * 44 would give 19.8 Hz, below the 20 Hz floor, so the coefficient uses 20 Hz.
    const double slowC = 1.0 - std::exp (-2.0 * pi * 20.0 / 48000.0);
    const int slowEdge = firstNonZero (slowOut);
    ASSERT_GT (slowEdge, 10000);
    EXPECT_NEAR (slowOut[(size_t) slowEdge], slowC, 1e-6);
    EXPECT_NEAR (slowOut[(size_t) slowEdge + 99], 1.0 - std::pow (1.0 - slowC, 100.0), 1e-5);
}

TEST (VoiceRendering, envelopeQuantisationWithTwoLevelsIsAllOrNothing)
{
    EngineRig rig (makeBank ({ makeSample (lyr::test::constantWave (48000, 1.0f)) }, { makeRegion (0, 127) }));
    auto settings = transparentSettings();
    // 20 ms attack, decay and release with a sustain of 0.3, in the order that the make lambda in
    // the run-wise tests assigns the fields.
    settings.amplitudeEnvelope = { 20.0f, 20.0f, 0.3f, 20.0f, 1, 1, 1, 0.0f };
    // With two levels, each envelope value snaps to 0 or 1; against a constant 1.0 sample the
    // output shows the envelope directly.
    settings.envelopeQuantizationLevels = 2;

    // The note-off at 4800 leaves a 960-sample release that ends long before 9600, so the buffer
    // holds rise, sustain, release and silence.
    const auto out = rig.render (9600, settings, { { 0, on (60) }, { 4800, off (60) } });
    std::set<float> levels (out.begin(), out.end());
    EXPECT_EQ (levels, (std::set<float> { 0.0f, 1.0f }));
}

TEST (VoiceRendering, lfoModulatesAmplitudeAndPitchWithItsDelayAndQuantisation)
{
    auto settings = transparentSettings();
    settings.lfoEnabled = true;
    settings.lfoRateHz = 10.0f;
    settings.lfoAmd = 0.5f;
    // A 10 ms delay is 480 samples, during which the LFO must leave the level untouched.
    settings.lfoDelayMs = 10.0f;

    {
        EngineRig rig (makeBank ({ makeSample (lyr::test::constantWave (48000, 0.5f)) }, { makeRegion (0, 127) }));
        const auto out = rig.render (9600, settings, { { 0, on (60) } });
        // Still during the 480-sample delay, then a 10 Hz swing of +-50 % around 0.5.
        EXPECT_FLOAT_EQ (out[479], 0.5f);
        // At 10 Hz one cycle is 4800 samples; a quarter cycle after the delay, the sine peak lifts
        // 0.5 by half, to 0.75.
        EXPECT_NEAR (out[480 + 1200], 0.75f, 1e-4);
        // Three quarters of a cycle after the delay is the trough: 0.5 * (1 - 0.5) = 0.25.
        EXPECT_NEAR (out[480 + 3600], 0.25f, 1e-4);
        EXPECT_NEAR (*std::max_element (out.begin(), out.end()), 0.75f, 1e-4);
        EXPECT_NEAR (*std::min_element (out.begin(), out.end()), 0.25f, 1e-4);
    }

    // Pitch: 100 cents deep, quantised to 100-cent steps, read off a ramp's slope.
    settings.lfoAmd = 0.0f;
    settings.lfoDelayMs = 0.0f;
    settings.lfoPmdCents = 100.0f;
    settings.lfoPitchQuantizationCents = 100;
    constexpr float slope = 1.0f / 65536.0f;
    EngineRig rig (makeBank ({ makeSample (lyr::test::rampWave (60000, slope)) }, { makeRegion (0, 127) }));
    const auto out = rig.render (9600, settings, { { 0, on (60) } });

    // The step between neighbouring ramp samples divided by the slope is the playback speed;
    // scaling by 1000 and rounding turns it into an integer key.
    std::set<long> ratios;
    for (size_t i = 1; i + 1 < out.size(); ++i)
        ratios.insert (std::lround ((out[i] - out[i - 1]) / slope * 1000.0));

    // One semitone either way: 2^(-1/12) gives 944, unity gives 1000 and 2^(1/12) gives 1059.
    const std::set<long> expected { std::lround (1000.0 * std::pow (2.0, -1.0 / 12.0)), 1000,
                                    std::lround (1000.0 * std::pow (2.0, 1.0 / 12.0)) };
    for (long r : ratios)
        EXPECT_TRUE (expected.count (r) || expected.count (r - 1) || expected.count (r + 1)) << r;
    // All three steps must occur, so the LFO really swings across both neighbouring semitones.
    EXPECT_GE (ratios.size(), 3u);
}

TEST (VoiceRendering, triangleLfoPeaksAtAQuarterOfItsCycle)
{
    EngineRig rig (makeBank ({ makeSample (lyr::test::constantWave (48000, 0.5f)) }, { makeRegion (0, 127) }));
    auto settings = transparentSettings();
    settings.lfoEnabled = true;
    settings.lfoWaveform = 1;
    // Waveform 1 is the triangle that the test name refers to.
    settings.lfoRateHz = 30.0f; // 1600 samples per cycle
    settings.lfoAmd = 1.0f;

    // 400 samples into a 1600-sample cycle is phase 0.25, where the triangle reaches +1.
    rig.render (400, settings, { { 0, on (60) } });
    lyr::VoiceTraceFrame frame;
    // The trace frame holds one slot per sounding voice, so the single note gives a count of 1.
    rig.engine.captureTraceFrame (frame, settings);
    ASSERT_EQ (frame.count, 1);
    EXPECT_NEAR (frame.slots[0].lfoPhase, 0.25f, 1e-6f);
    EXPECT_NEAR (frame.slots[0].lfoValue, 1.0f, 1e-6f);

    // 400 + 800 = 1200 samples is phase 0.75, the triangle's trough of -1.
    rig.render (800, settings);
    rig.engine.captureTraceFrame (frame, settings);
    EXPECT_NEAR (frame.slots[0].lfoValue, -1.0f, 1e-6f);
}

TEST (VoiceRendering, filterShapesTheSignalAndTypeZeroLeavesItAlone)
{
    // A 5 kHz sine at amplitude 0.5, rebuilt for each rig so that every level comes from a fresh
    // voice.
    auto bankOf = [] { return makeBank ({ makeSample (lyr::test::sineWave (48000, 5000.0 / 48000.0, 0.5f)) }, { makeRegion (0, 127) }); };

    auto levelWith = [&] (auto configure) {
        EngineRig rig (bankOf());
        auto settings = transparentSettings();
        configure (settings);
        const auto out = rig.render (4800, settings, { { 0, on (60) } });
        // Only the second half is measured, so the onset and the filter's settling do not count.
        return rms (out, 2400, 4800);
    };

    const double dry = levelWith ([] (auto&) {});
    // The RMS of a sine is its amplitude over sqrt(2): 0.5 / 1.414, about 0.354.
    EXPECT_NEAR (dry, 0.5 / std::sqrt (2.0), 1e-3);

    const double typeZero = levelWith ([] (auto& s) { s.filterEnabled = true; s.filterType = 0; s.filterCutoffHz = 100.0f; });
    // With type 0 the enabled filter must leave the signal bit for bit unchanged, even at a 100 Hz
    // cutoff.
    EXPECT_DOUBLE_EQ (typeZero, dry);

    const double lowPass = levelWith ([] (auto& s) { s.filterEnabled = true; s.filterType = 1; s.filterCutoffHz = 500.0f; });
    EXPECT_LT (lowPass, dry * 0.02); // two octaves and more above a 12 dB/octave cutoff

    const double highPass = levelWith ([] (auto& s) { s.filterEnabled = true; s.filterType = 2; s.filterCutoffHz = 500.0f; });
    // 5 kHz is more than three octaves above a 500 Hz high-pass, so it must pass within 2 %.
    EXPECT_NEAR (highPass, dry, dry * 0.02);

    // The filter envelope opens a closed low-pass: +4 octaves from 400 Hz at full level.
    const double opened = levelWith ([] (auto& s) {
        s.filterEnabled = true;
        s.filterCutoffHz = 400.0f;
        s.filterEnvelopeAmountOctaves = 4.0f;
    });
    const double closed = levelWith ([] (auto& s) { s.filterEnabled = true; s.filterCutoffHz = 400.0f; });
    // Opened, the cutoff is 400 * 2^4 = 6400 Hz, above the 5 kHz tone; closed at 400 Hz it removes
    // most of the tone, so the two levels differ more than tenfold.
    EXPECT_GT (opened, closed * 10.0);
}

TEST (VoiceRendering, softerNotesPlayQuieterThroughTheVelocityCurve)
{
    EngineRig rig (makeBank ({ makeSample (lyr::test::constantWave (48000, 1.0f)) }, { makeRegion (0, 127) }));
    auto settings = transparentSettings();
    settings.velocitySensitivity = 1.0f;
    settings.velocityCurve = 2; // hard: square

    const auto out = rig.render (256, settings, { { 0, on (60, 64) } });
    const float v = 64.0f / 127.0f;
    // 64 / 127 is about 0.504; squared under curve 2 it gives about 0.254 at full sensitivity.
    EXPECT_FLOAT_EQ (out[100], v * v);
}

TEST (VelocityResponse, curvesAndSensitivity)
{
    struct Case
    {
        float velocity;
        int curve;
        float sensitivity;
        float expected;
    };

    // Curve 0 is linear, 1 a square root (0.25 to 0.5), 2 a square (0.0625), 3 full gain for any
    // velocity, and the unknown 9 falls back to linear. Sensitivity s blends toward 1: 1 - 0.5 *
    // (1 - 0.25) = 0.625. Velocities outside 0 to 1 are clamped, and 1 - 3 * 0.5 = -0.5 clamps to
    // 0.
    const Case cases[] = {
        { 0.25f, 0, 1.0f, 0.25f },
        { 0.25f, 1, 1.0f, 0.5f },
        { 0.25f, 2, 1.0f, 0.0625f },
        { 0.25f, 3, 1.0f, 1.0f },
        { 0.25f, 9, 1.0f, 0.25f },
        { 0.25f, 0, 0.0f, 1.0f },
        { 0.25f, 0, 0.5f, 0.625f },
        { 1.5f, 0, 1.0f, 1.0f },
        { -1.0f, 1, 1.0f, 0.0f },
        { 0.5f, 0, 3.0f, 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (lyr::velocityCurveGain (c.velocity, c.curve, c.sensitivity), c.expected)
            << c.velocity << " " << c.curve << " " << c.sensitivity;
}

TEST (VelocityResponse, filterFactorRunsFromTheMinimumToFullyOpen)
{
    const float softest = 1.0f / 127.0f;
    // Mode 1 with a zero minimum still leaves a 0.02 floor at the softest velocity, whereas mode 0
    // gives the minimum itself (0.25 for 25 %).
    EXPECT_NEAR (lyr::filterVelocityFactor (softest, 0.0f, 1, 1000.0f), 0.02f, 1e-6f);
    EXPECT_NEAR (lyr::filterVelocityFactor (1.0f, 0.0f, 1, 1000.0f), 1.0f, 1e-6f);
    EXPECT_NEAR (lyr::filterVelocityFactor (softest, 50.0f, 1, 1000.0f), 0.5f, 1e-6f);
    EXPECT_NEAR (lyr::filterVelocityFactor (softest, 25.0f, 0, 1000.0f), 0.25f, 1e-6f);
    // Velocity is rescaled so that 1/127 maps to 0 and 1 maps to 1: (64 - 1) / (127 - 1) = 63 /
    // 126 with a zero minimum.
    EXPECT_NEAR (lyr::filterVelocityFactor (64.0f / 127.0f, 0.0f, 0, 1000.0f), 63.0f / 126.0f, 1e-5f);
    EXPECT_NEAR (lyr::filterVelocityFactor (softest, 100.0f, 1, 1000.0f), 1.0f, 1e-6f);
    // A negative minimum clamps to 0, and a minimum of 100 % holds the filter fully open at any
    // velocity.
    EXPECT_NEAR (lyr::filterVelocityFactor (softest, -20.0f, 0, 1000.0f), 0.0f, 1e-6f);
}
