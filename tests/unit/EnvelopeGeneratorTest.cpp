/*
 * Drives lyr::EnvelopeGenerator one sample at a time at fixed rates and checks exact sample
 * indices and levels. Each test prepares a generator with a rate, triggers it with settings and
 * pulls samples with nextSample. Between pulls it may call noteOff, setParameters or trigger
 * again, then reads the level, the stage or a snapshot. Expected indices come from stage lengths
 * of rate × ms / 1000 samples, e.g. 48000 × 5 / 1000 = 240, where a stage's k-th sample lies k /
 * length of the way to its target. A curve of 0 gives straight ramps, and a curve of 1 follows (1
 * - e^(-5x)) / (1 - e^(-5)).
 */
#include "engine/EnvelopeGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// At 48 kHz this gives 240 attack, 480 decay and 960 release samples, all linear, with a release
// that runs to zero rather than into a final fade.
lyr::EnvelopeSettings linearSettings()
{
    lyr::EnvelopeSettings s;
    s.attackMs = 5.0f;
    s.decayMs = 10.0f;
    s.sustainLevel = 0.5f;
    s.releaseMs = 20.0f;
    s.attackCurve = s.decayCurve = s.releaseCurve = 0;
    s.releaseMinimumLevel = 0.0f;
    return s;
}

// Every test prepares before triggering, so stage lengths are counted in samples of this rate.
lyr::EnvelopeGenerator preparedAt (double rate)
{
    lyr::EnvelopeGenerator env;
    env.prepare (rate);
    return env;
}

std::vector<float> run (lyr::EnvelopeGenerator& env, int count)
{
    std::vector<float> out ((size_t) count);
    for (auto& v : out)
        v = env.nextSample();
    return out;
}

// Index of the first sample at which the envelope reads exactly `level`.
int firstIndexOf (const std::vector<float>& v, float level)
{
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] == level)
            return (int) i;
    return -1;
}
} // namespace

TEST (EnvelopeGenerator, idleEnvelopeIsSilentAndIgnoresNoteOff)
{
    auto env = preparedAt (48000.0);
    env.noteOff();
    EXPECT_EQ (env.getStage(), lyr::EnvelopeGenerator::idle);
    for (float v : run (env, 16))
        EXPECT_EQ (v, 0.0f);
}

TEST (EnvelopeGenerator, attackPeaksAtItsLastSampleThenDecaysToSustain)
{
    auto env = preparedAt (48000.0);
    env.trigger (linearSettings());
    // 820 samples: the whole attack, the whole decay and 100 sustained samples.
    const auto out = run (env, 240 + 480 + 100);

    // 5 ms at 48 kHz is 240 samples: the 240th sample (index 239) is exactly 1.
    EXPECT_EQ (firstIndexOf (out, 1.0f), 239);
    // The level is still below 1 one sample earlier, so the peak is not reached early.
    EXPECT_LT (out[238], 1.0f);
    for (int i = 1; i < 240; ++i)
        EXPECT_GT (out[(size_t) i], out[(size_t) i - 1]);

    // Linear attack: half way is half the level.
    EXPECT_NEAR (out[119], 0.5f, 1e-6f);

    // 10 ms decay = 480 samples, ending exactly at the sustain level.
    EXPECT_GT (out[239 + 479], 0.5f - 1e-6f);
    EXPECT_EQ (out[239 + 480], 0.5f);
    for (size_t i = 240 + 480; i < out.size(); ++i)
        EXPECT_EQ (out[i], 0.5f);
    EXPECT_EQ (env.getStage(), lyr::EnvelopeGenerator::sustain);
}

TEST (EnvelopeGenerator, zeroAttackReachesFullLevelOnTheFirstSample)
{
    auto env = preparedAt (48000.0);
    auto s = linearSettings();
    // A zero time still gives a one-sample stage (see the rounding cases below), so the first
    // sample is the full level.
    s.attackMs = 0.0f;
    env.trigger (s);
    EXPECT_EQ (env.nextSample(), 1.0f);
    EXPECT_EQ (env.getStage(), lyr::EnvelopeGenerator::decay);
    EXPECT_LT (env.nextSample(), 1.0f);
}

TEST (EnvelopeGenerator, exponentialStagesMoveFastFirstAndStillEndOnTarget)
{
    auto linear = preparedAt (48000.0);
    auto curved = preparedAt (48000.0);
    auto s = linearSettings();
    linear.trigger (s);
    s.attackCurve = s.decayCurve = s.releaseCurve = 1;
    curved.trigger (s);

    const auto a = run (linear, 240);
    const auto b = run (curved, 240);

    // At a quarter of the attack the exponential shape is far ahead of the ramp:
    // (1 - e^-1.25) / (1 - e^-5) ~= 0.7183.
    EXPECT_NEAR (b[59], 0.7183f, 1e-4f);
    EXPECT_NEAR (a[59], 0.25f, 1e-6f);
    EXPECT_EQ (b[239], 1.0f);

    // The decay falls quickly toward sustain, also as a fraction of the way.
    const auto decay = run (curved, 480);
    // decay[119] is a quarter of the way into the 480-sample decay, so it covers 0.7183 of the 0.5
    // drop: 1 - 0.3592 = 0.6408.
    EXPECT_NEAR (decay[119], 1.0f - 0.5f * 0.7183f, 1e-4f);
    EXPECT_EQ (decay[479], 0.5f);
}

TEST (EnvelopeGenerator, releaseToZeroLastsItsTimeThenGoesIdle)
{
    auto env = preparedAt (48000.0);
    env.trigger (linearSettings());
    // 2000 samples is well past the attack and decay, so the release starts from the sustain level
    // of 0.5.
    run (env, 2000);
    env.noteOff();
    EXPECT_TRUE (env.isReleasing());

    const auto out = run (env, 960 + 10);
    // 20 ms = 960 samples from 0.5 to 0, linear.
    EXPECT_NEAR (out[479], 0.25f, 1e-6f);
    EXPECT_GT (out[958], 0.0f);
    EXPECT_EQ (out[959], 0.0f);
    EXPECT_TRUE (env.isIdle());
}

TEST (EnvelopeGenerator, releaseToMinimumLevelEndsWithOneMillisecondRaisedCosine)
{
    auto env = preparedAt (48000.0);
    auto s = linearSettings();
    s.sustainLevel = 0.8f;
    s.releaseMinimumLevel = 0.3f;
    env.trigger (s);
    run (env, 2000);
    env.noteOff();

    // The release falls from 0.8 to the 0.3 floor in its 960 samples, then hands over to the final
    // fade instead of going idle.
    const auto release = run (env, 960);
    EXPECT_EQ (release[959], 0.3f);
    EXPECT_EQ (env.getStage(), lyr::EnvelopeGenerator::finalFade);

    // 48 samples is 1 ms at 48 kHz; fade[23], the 24th sample, is half way, so 0.3 / 2 = 0.15.
    const auto fade = run (env, 48);
    // Raised cosine: half way down at the middle, slow at both ends.
    EXPECT_NEAR (fade[23], 0.15f, 1e-6f);
    EXPECT_LT (0.3f - fade[0], 0.001f);
    EXPECT_EQ (fade[47], 0.0f);
    EXPECT_TRUE (env.isIdle());
}

TEST (EnvelopeGenerator, releaseStartingBelowMinimumSkipsToTheFade)
{
    auto env = preparedAt (48000.0);
    auto s = linearSettings();
    s.sustainLevel = 0.4f;
    s.releaseMinimumLevel = 0.5f;
    env.trigger (s);
    run (env, 2000);
    ASSERT_EQ (env.getValue(), 0.4f);
    env.noteOff();
    // The sustain of 0.4 already lies below the 0.5 floor, so noteOff skips the release and fades
    // from 0.4; half way is 0.2.
    EXPECT_EQ (env.getStage(), lyr::EnvelopeGenerator::finalFade);

    const auto fade = run (env, 48);
    EXPECT_NEAR (fade[23], 0.2f, 1e-6f);
    EXPECT_EQ (fade[47], 0.0f);
    EXPECT_TRUE (env.isIdle());
}

TEST (EnvelopeGenerator, noteOffDuringAttackReleasesFromTheCurrentLevel)
{
    auto env = preparedAt (48000.0);
    env.trigger (linearSettings());
    // 120 of 240 attack samples leaves the level at 0.5.
    const auto attack = run (env, 120);
    env.noteOff();
    const float first = env.nextSample();
    // The release continues from that level, so its first sample is a small step below it rather
    // than a jump.
    EXPECT_LT (first, attack.back());
    EXPECT_GT (first, attack.back() - 0.01f);
}

TEST (EnvelopeGenerator, secondNoteOffWhileReleasingChangesNothing)
{
    auto env = preparedAt (48000.0);
    env.trigger (linearSettings());
    run (env, 2000);
    env.noteOff();
    run (env, 100);
    // Taken after 100 release samples; the second noteOff must not restart the release or move its
    // progress.
    const auto before = env.snapshot();
    env.noteOff();
    const auto after = env.snapshot();
    EXPECT_EQ (before.stageProgress, after.stageProgress);
    EXPECT_EQ (before.level, after.level);
    EXPECT_EQ (before.stage, after.stage);
}

TEST (EnvelopeGenerator, levelsAreClampedWhenTaken)
{
    auto env = preparedAt (48000.0);
    auto s = linearSettings();
    s.sustainLevel = 1.5f;
    s.releaseMinimumLevel = -0.2f;
    env.trigger (s);
    // trigger clamps both levels into [0, 1], and getSettings returns the clamped values.
    EXPECT_EQ (env.getSettings().sustainLevel, 1.0f);
    EXPECT_EQ (env.getSettings().releaseMinimumLevel, 0.0f);
}

TEST (EnvelopeGenerator, newSustainLevelAppliesOnTheNextSampleWithoutRamp)
{
    auto env = preparedAt (48000.0);
    env.trigger (linearSettings());
    run (env, 2000);
    auto s = linearSettings();
    s.sustainLevel = 0.9f;
    env.setParameters (s);
    // The generator is sustaining at 0.5 here; the new level is output on the very next sample
    // with no glide.
    EXPECT_EQ (env.nextSample(), 0.9f);
}

TEST (EnvelopeGenerator, newTimesApplyFromTheNextStage)
{
    auto env = preparedAt (48000.0);
    env.trigger (linearSettings());
    run (env, 100);
    auto s = linearSettings();
    s.attackMs = 50.0f;
    s.decayMs = 1.0f;
    env.setParameters (s);
    // The running attack keeps its 240 samples; the decay takes the new 48.
    const auto out = run (env, 140 + 48);
    // Counting the 100 samples already run, index 139 is the attack's 240th sample, at 1.
    EXPECT_EQ (out[139], 1.0f);
    EXPECT_EQ (out[139 + 48], 0.5f);
    EXPECT_GT (out[139 + 47], 0.5f);
}

TEST (EnvelopeGenerator, stageLengthsRoundToNearestWithTiesToEven)
{
    struct Case
    {
        double rate;
        float ms;
        int expected;
    };

    // 44100 × 1 / 1000 = 44.1 rounds to 44, and 2.5 and 3.5 samples are ties that go to 2 and 4.
    // Zero, negative and sub-sample lengths (0.5 Hz × 100 ms = 0.05) give one sample, and 768000 ×
    // 100000 / 1000 = 76,800,000 still fits an int.
    const Case cases[] = {
        { 48000.0, 5.0f, 240 },
        { 44100.0, 1.0f, 44 },
        { 1000.0, 2.5f, 2 },
        { 1000.0, 3.5f, 4 },
        { 48000.0, 0.0f, 1 },
        { 48000.0, -3.0f, 1 },
        { 0.5, 100.0f, 1 },
        { 192000.0, 1.0f, 192 },
        { 768000.0, 1.0e5f, 76800000 },
    };

    for (const auto& c : cases)
    {
        auto env = preparedAt (c.rate);
        EXPECT_EQ (env.stageLengthFor (c.ms), c.expected) << c.rate << " Hz, " << c.ms << " ms";
    }
}

TEST (EnvelopeGenerator, retriggerRestartsTheAttackFromZero)
{
    auto env = preparedAt (48000.0);
    env.trigger (linearSettings());
    run (env, 2000);
    env.trigger (linearSettings());
    EXPECT_EQ (env.getValue(), 0.0f);
    // Retriggering from the sustain drops the level to 0 at once; the first attack sample is then
    // 1/240 of the way up.
    EXPECT_NEAR (env.nextSample(), 1.0f / 240.0f, 1e-7f);
}

TEST (EnvelopeGenerator, snapshotPlacesStagesOnTheTimeline)
{
    auto env = preparedAt (48000.0);
    env.trigger (linearSettings()); // attack 5 ms, decay 10 ms
    run (env, 120);

    auto s = env.snapshot();
    EXPECT_EQ (s.stage, lyr::EnvelopeGenerator::attack);
    // 120 of 240 attack samples is half the stage; the timeline spans attack plus decay, 15 ms, so
    // 2.5 ms in is 2.5 / 15.
    EXPECT_NEAR (s.stageProgress, 0.5f, 1e-6f);
    EXPECT_NEAR (s.timelinePosition, 2.5f / 15.0f, 1e-6f);
    EXPECT_NEAR (s.stageLengthMs, 5.0f, 1e-5f);
    EXPECT_FALSE (s.releasing);

    run (env, 120 + 240);
    s = env.snapshot();
    EXPECT_EQ (s.stage, lyr::EnvelopeGenerator::decay);
    // 480 samples in all: the 5 ms attack plus 5 ms of the 10 ms decay.
    EXPECT_NEAR (s.timelinePosition, (5.0f + 5.0f) / 15.0f, 1e-6f);

    run (env, 1000);
    env.noteOff();
    run (env, 240);
    s = env.snapshot();
    EXPECT_TRUE (s.releasing);
    // While releasing, the timeline is the release's own fraction, 240 / 960 = 0.25, and the level
    // is 0.5 × 0.75 = 0.375.
    EXPECT_NEAR (s.timelinePosition, 0.25f, 1e-6f);
    EXPECT_NEAR (s.level, 0.375f, 1e-6f);
}

TEST (EnvelopeGenerator, exponentialStagesFollowTheirFormulaOverLongStages)
{
    // (1 - e^(-5x)) / (1 - e^(-5)) of the way from start to target, x = k / length,
    // also many thousands of samples into a stage.
    for (float attackMs : { 5.0f, 2000.0f })
    {
        auto env = preparedAt (48000.0);
        auto s = linearSettings();
        s.attackCurve = 1;
        s.attackMs = attackMs;
        env.trigger (s);
        // Taken from the generator so that x uses its own rounding; 2000 ms is 96000 samples,
        // where error built up sample by sample would show.
        const int length = env.stageLengthFor (attackMs);

        for (int k = 1; k < length; ++k)
        {
            const double x = (double) k / length;
            const double expected = (1.0 - std::exp (-5.0 * x)) / (1.0 - std::exp (-5.0));
            ASSERT_NEAR (env.nextSample(), expected, 1e-6) << attackMs << " ms, sample " << k;
        }

        // After length - 1 checked samples, the last attack sample must be exactly 1.
        EXPECT_EQ (env.nextSample(), 1.0f);
    }
}
