// The keys and the status lamp of the on-screen keyboard, driven by a real note
// activity state written the way the audio thread writes it, with chosen time stamps.

#include "editor/widgets/KeyboardAnimation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
using lyr::KeyAnimation;
using lyr::KeyboardAnimationState;
using lyr::NoteActivityState;

// Every note event in these tests is sent on this channel.
constexpr std::uint32_t channel1 = 1u;
constexpr float tolerance = 1.0e-6f;

// Written out apart from the code under test: 3x^2 - 2x^3 on 0..1.
double smooth (double x)
{
    // x is clamped to 0..1 before the cubic, so times before a ramp give 0 and times after it give
    // 1.
    const double c = x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
    return 3.0 * c * c - 2.0 * c * c * c;
}

// A key pressed at 1000 ms reaches 0.4 of its 5 ms rise by 1002 ms:
// 3 x 0.16 - 2 x 0.064 = 0.352.
constexpr float reachedAfterTwoMs = 0.352f;
// Note 31 in the overflow test is pressed at 27 ms and read at 30 ms, which is 3 ms of its 5 ms
// rise.
constexpr float risenAfterThreeMs = 0.648f; // 3 x 0.36 - 2 x 0.216

// Each test gets one activity state and one animation state. step runs a single tick at nowMs and
// returns whether any key or the lamp changed.
class KeyboardAnimation : public ::testing::Test
{
protected:
    bool step (double nowMs) { return lyr::stepKeyAnimations (state, activity, nowMs); }
    float key (int note) const { return state.keyValues[(std::size_t) note]; }

    // Presses and releases note 0 until the event queue is full: every further event
    // is dropped and counted.
    void fillEventQueue (double timeMs)
    {
        // Alternates note 0 on and off, starting with on, until getNumFree reaches 0. After that,
        // the next updateNote is the first event to be dropped.
        bool on = true;

        while (activity.getNumFree() > 0)
        {
            activity.updateNote (0, channel1, on, timeMs);
            on = ! on;
        }
    }

    NoteActivityState activity;
    KeyboardAnimationState state;
};
} // namespace

// Starting at 1000 ms, a key going down rises from its start value to 1 over 5 ms, and a key going
// up falls from it to 0 over 20 ms. From 0.5 down at 2.5 ms: 0.5 + 0.5 × 0.5 = 0.75. From 1 up at
// 5 ms: x = 0.25 gives smooth 0.15625 and a value of 0.84375. Before the start, the value is the
// start value.
TEST_F (KeyboardAnimation, valueAtRisesOverFiveMsAndFallsOverTwentyFromItsStartValue)
{
    const struct
    {
        float startValue;
        bool down;
        double sinceStartMs;
        float expected;
    } cases[] = {
        { 0.0f, true, -10.0, 0.0f },
        { 0.0f, true, 0.0, 0.0f },
        { 0.0f, true, 2.0, reachedAfterTwoMs },
        { 0.0f, true, 2.5, 0.5f },
        { 0.0f, true, 5.0, 1.0f },
        { 0.0f, true, 500.0, 1.0f },
        { 0.5f, true, 2.5, 0.75f },
        { 1.0f, true, 1.0, 1.0f },
        { 1.0f, false, -1.0, 1.0f },
        { 1.0f, false, 5.0, 0.84375f },
        { 1.0f, false, 10.0, 0.5f },
        { 1.0f, false, 20.0, 0.0f },
        { reachedAfterTwoMs, false, 10.0, 0.176f },
        { 0.0f, false, 10.0, 0.0f },
    };

    for (const auto& c : cases)
    {
        const KeyAnimation animation { 1000.0, c.startValue, c.down };
        EXPECT_NEAR (animation.valueAt (1000.0 + c.sinceStartMs), c.expected, tolerance)
            << "from " << c.startValue << (c.down ? " down, " : " up, ") << c.sinceStartMs << " ms later";
    }
}

// After 60 ms at 1, the lamp falls along the same curve over 40 ms. At 90 ms, x = 0.75 gives
// smooth 0.84375, leaving 0.15625. A negative elapsed time gives 0. So does the elapsed time from
// a last activity of noActivityTimeMs to now at 1000.
TEST_F (KeyboardAnimation, lampIsLitForSixtyMsThenFadesOutOverForty)
{
    const struct
    {
        double sinceActivityMs;
        float expected;
    } cases[] = {
        { -0.001, 0.0f },
        { 0.0, 1.0f },
        { 30.0, 1.0f },
        { 60.0, 1.0f },
        { 70.0, 0.84375f },
        { 80.0, 0.5f },
        { 90.0, 0.15625f },
        { 100.0, 0.0f },
        { 5000.0, 0.0f },
        { 1000.0 - NoteActivityState::noActivityTimeMs, 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (lyr::lampAmountAfter (c.sinceActivityMs), c.expected, tolerance) << c.sinceActivityMs << " ms";

    // Zero is reached only at 100 ms itself.
    EXPECT_GT (lyr::lampAmountAfter (99.9), 0.0f);
}

// step returns true only on ticks where the lamp value moved. The 6080 tick is 20 ms into the 40
// ms fall, which gives 0.5.
TEST_F (KeyboardAnimation, theTickFollowsTheLampAndReportsOnlyItsChanges)
{
    struct Tick
    {
        double nowMs;
        float lamp;
        bool changed;
    };

    const Tick beforeAnyNote[] = { { 0.0, 0.0f, false }, { 5000.0, 0.0f, false } };

    for (const auto& t : beforeAnyNote)
    {
        EXPECT_EQ (step (t.nowMs), t.changed) << t.nowMs;
        EXPECT_EQ (state.lampAmount, t.lamp) << t.nowMs;
    }

    activity.setLastActivityTime (6000.0);

    const Tick afterANote[] = {
        { 5999.0, 0.0f, false },
        { 6000.0, 1.0f, true },
        { 6030.0, 1.0f, false },
        { 6060.0, 1.0f, false },
        { 6080.0, 0.5f, true },
        { 6100.0, 0.0f, true },
        { 6200.0, 0.0f, false },
    };

    for (const auto& t : afterANote)
    {
        EXPECT_EQ (step (t.nowMs), t.changed) << t.nowMs;
        EXPECT_NEAR (state.lampAmount, t.lamp, tolerance) << t.nowMs;
    }
}

TEST_F (KeyboardAnimation, anOnScreenKeyLightsTheLampAsWellAsItsKey)
{
    // A note played on the on-screen keyboard lights both its key and the lamp by 1005 ms.
    activity.setKeyboardNote (60, true, 1000.0);

    EXPECT_TRUE (step (1005.0));
    EXPECT_EQ (key (60), 1.0f);
    EXPECT_EQ (state.lampAmount, 1.0f);
}

// The tick at 1000 moves nothing, because the rise starts from 0. The repeated 1010 tick also
// reports no change.
TEST_F (KeyboardAnimation, aNoteOnLightsItsKeyFullyFiveMsLaterAndTheTickReportsEachMove)
{
    activity.updateNote (60, channel1, true, 1000.0);

    const struct
    {
        double nowMs;
        float value;
        bool changed;
    } ticks[] = {
        { 999.0, 0.0f, false },
        { 1000.0, 0.0f, false },
        { 1002.5, 0.5f, true },
        { 1005.0, 1.0f, true },
        { 1010.0, 1.0f, false },
        { 1010.0, 1.0f, false },
    };

    for (const auto& t : ticks)
    {
        EXPECT_EQ (step (t.nowMs), t.changed) << t.nowMs;
        EXPECT_NEAR (key (60), t.value, tolerance) << t.nowMs;
    }

    for (int note = 0; note < NoteActivityState::numNotes; ++note)
        EXPECT_EQ (key (note), note == 60 ? 1.0f : 0.0f) << note;
}

// The same on/off pair is run with ticks between the events, with ticks only after both, and with
// a single tick at 1007. At 1007 the value is 0.352 × (1 − 0.15625), about 0.297.
TEST_F (KeyboardAnimation, aShortNoteFadesFromTheValueItReachedWhetherTicksFallBetweenItsEventsOrNot)
{
    // On at 1000 ms, off at 1002 ms: the rise stops at 0.352 and the 20 ms fall starts
    // there, also when one late tick applies both events.
    const auto expectedAt = [] (double nowMs) {
        // Up to the release, the key follows the 5 ms rise from 0. After it, the key follows the
        // 20 ms fall from 0.352.
        if (nowMs <= 1002.0)
            return (float) smooth ((nowMs - 1000.0) / 5.0);

        return reachedAfterTwoMs * (float) (1.0 - smooth ((nowMs - 1002.0) / 20.0));
    };

    const std::vector<std::vector<double>> tickSequences = {
        { 1001.0, 1002.0, 1012.0, 1022.0 },
        { 1012.0, 1022.0 },
        { 1007.0 },
    };

    for (const auto& ticks : tickSequences)
    {
        NoteActivityState freshActivity;
        KeyboardAnimationState freshState;
        freshActivity.updateNote (64, channel1, true, 1000.0);
        freshActivity.updateNote (64, channel1, false, 1002.0);

        for (const double nowMs : ticks)
        {
            lyr::stepKeyAnimations (freshState, freshActivity, nowMs);
            EXPECT_NEAR (freshState.keyValues[64], expectedAt (nowMs), tolerance)
                << "tick at " << nowMs << " of " << ticks.size();
        }
    }

    EXPECT_NEAR (expectedAt (1002.0), reachedAfterTwoMs, tolerance);
    EXPECT_NEAR (expectedAt (1012.0), 0.176f, tolerance);
}

// The fall from 1 is at 0.5 by 1015. Then 1.25 ms into the new rise gives x = 0.25, so the value
// is 0.5 + 0.5 × 0.15625 = 0.578125.
TEST_F (KeyboardAnimation, eventsOfOneTickApplyInStampOrderEachFromTheValueAtItsStamp)
{
    activity.updateNote (50, channel1, true, 1000.0);  // lit fully by 1005
    activity.updateNote (50, channel1, false, 1005.0); // half faded by 1015
    activity.updateNote (50, channel1, true, 1015.0);  // rising again from 0.5

    step (1016.25);

    EXPECT_NEAR (key (50), 0.5f + 0.5f * (float) smooth (0.25), tolerance);
}

TEST_F (KeyboardAnimation, aNoteOnAndOffWithTheSameStampLeaveTheKeyDark)
{
    // With both events at the same stamp, the rise has had 0 ms and stands at 0, so the fall
    // starts from 0 and no tick changes the key.
    activity.updateNote (72, channel1, true, 1000.0);
    activity.updateNote (72, channel1, false, 1000.0);

    for (const double nowMs : { 1000.0, 1003.0, 1010.0, 1100.0 })
    {
        EXPECT_FALSE (step (nowMs)) << nowMs;
        EXPECT_EQ (key (72), 0.0f) << nowMs;
    }
}

TEST_F (KeyboardAnimation, eventsStampedLaterThanNowStayQueuedForALaterTick)
{
    activity.updateNote (60, channel1, true, 1000.0);
    activity.updateNote (62, channel1, true, 1010.0);

    step (1005.0);
    EXPECT_EQ (key (60), 1.0f);
    EXPECT_EQ (key (62), 0.0f);
    EXPECT_EQ (activity.getNumReady(), 1);

    // Note 62's event, stamped 1010, is applied only now: 2.5 ms into its rise, giving 0.5.
    step (1012.5);
    EXPECT_NEAR (key (62), 0.5f, tolerance);
    EXPECT_EQ (activity.getNumReady(), 0);
}

TEST_F (KeyboardAnimation, anOverflowedEventQueueResynchronisesEveryKeyFromTheNoteWords)
{
    activity.updateNote (30, channel1, true, 0.0);
    step (10.0);
    ASSERT_EQ (key (30), 1.0f);

    // Note 31 goes down, the queue's other 4094 slots fill with note 0 going down and
    // up (ending up), then the releases of notes 30 and 31 and notes 100 and 101 going down are lost.
    activity.updateNote (31, channel1, true, 27.0);
    fillEventQueue (27.0);
    activity.updateNote (30, channel1, false, 27.0);
    activity.updateNote (31, channel1, false, 27.0);
    activity.updateNote (100, channel1, true, 27.0);
    activity.updateNote (101, channel1, true, 27.0);
    // The overflow count is the number of dropped events. The tick at 30 sees this count change
    // and rebuilds each key from its note word with isNoteDown, instead of from the queue.
    ASSERT_EQ (activity.getOverflowCount(), 4);
    ASSERT_FALSE (activity.isNoteDown (0));

    step (30.0);
    EXPECT_EQ (state.lastOverflowCount, 4);
    EXPECT_EQ (activity.getNumReady(), 0);
    EXPECT_NEAR (key (30), 1.0f, tolerance);
    EXPECT_NEAR (key (31), risenAfterThreeMs, tolerance);
    // The lost note-on for 100 has not moved the key yet. It restarts from 0 at 30 ms and is fully
    // up by 35.
    EXPECT_EQ (key (100), 0.0f);

    // Each key restarted at 30 ms from where it was, towards its note word.
    const struct
    {
        int note;
        float at35;
        float at50;
    } keys[] = {
        { 30, 0.84375f, 0.0f },                     // released: fades from 1
        { 31, risenAfterThreeMs * 0.84375f, 0.0f }, // released mid-rise: fades from there
        { 100, 1.0f, 1.0f },                        // held: rises from 0
        { 101, 1.0f, 1.0f },
        { 0, 0.0f, 0.0f }, // its last queued event was a release
        { 1, 0.0f, 0.0f }, // never played
    };

    step (35.0);

    for (const auto& k : keys)
        EXPECT_NEAR (key (k.note), k.at35, tolerance) << "note " << k.note << " at 35 ms";

    step (50.0);

    for (const auto& k : keys)
        EXPECT_NEAR (key (k.note), k.at50, tolerance) << "note " << k.note << " at 50 ms";

    for (int note = 0; note < NoteActivityState::numNotes; ++note)
        EXPECT_EQ (key (note), activity.isNoteDown (note) ? 1.0f : 0.0f) << note;

    // Once every key has settled on its note word, a later tick reports no change.
    EXPECT_FALSE (step (60.0));
}

TEST_F (KeyboardAnimation, resetSeedsEachKeyFromItsNoteWordAndDiscardsOnlyTheDueEvents)
{
    activity.updateNote (40, channel1, true, 100.0);
    activity.updateNote (41, channel1, true, 100.0);
    activity.updateNote (41, channel1, false, 100.0);
    fillEventQueue (100.0);
    activity.updateNote (100, channel1, true, 100.0); // lost
    activity.updateNote (50, channel1, true, 300.0);  // lost

    // At 200, the reset drops the queued events stamped up to 200, including the 4094 fillers. It
    // sets each key straight to 1 or 0 from its note word, with no ramp. The two dropped events
    // give an overflow count of 2.
    lyr::resetKeyAnimations (state, activity, 200.0);

    EXPECT_EQ (state.lastOverflowCount, 2);
    EXPECT_EQ (activity.getNumReady(), 0);

    for (int note = 0; note < NoteActivityState::numNotes; ++note)
    {
        const float expected = activity.isNoteDown (note) ? 1.0f : 0.0f;
        EXPECT_EQ (key (note), expected) << note;
        EXPECT_EQ (state.keyAnimations[(std::size_t) note].valueAt (200.0), expected) << note;
    }

    EXPECT_EQ (key (40), 1.0f);
    EXPECT_EQ (key (41), 0.0f);
    // Note 50's event, stamped 300, was dropped, yet its word is already down, so the reset lights
    // it at 200.
    EXPECT_EQ (key (50), 1.0f);
    EXPECT_EQ (key (100), 1.0f);
    EXPECT_FALSE (step (200.0));

    // A key seeded lit fades from 1 when it is released.
    activity.updateNote (40, channel1, false, 210.0);
    // Released at 210 and read at 220, the key is 10 ms into the 20 ms fall, so it shows 0.5.
    EXPECT_TRUE (step (220.0));
    EXPECT_NEAR (key (40), 0.5f, tolerance);
}

TEST_F (KeyboardAnimation, resetLeavesEventsStampedLaterThanNowQueued)
{
    activity.updateNote (60, channel1, true, 100.0);
    // This event is stamped after the reset time, so it stays queued, while the key still follows
    // its note word.
    activity.updateNote (61, channel1, true, 300.0);

    lyr::resetKeyAnimations (state, activity, 200.0);

    EXPECT_EQ (activity.getNumReady(), 1);
    EXPECT_EQ (state.lastOverflowCount, 0);
    EXPECT_EQ (key (60), 1.0f);
    EXPECT_EQ (key (61), 1.0f); // its word is already set

    EXPECT_FALSE (step (300.0)); // the late note-on finds the key lit already
    EXPECT_EQ (activity.getNumReady(), 0);
    EXPECT_EQ (key (61), 1.0f);
}

TEST_F (KeyboardAnimation, aKeyValueThatIsNotANumberCountsAsChangedOnEveryTick)
{
    // NaN compares unequal even to itself. With a NaN start value, step reports a change on every
    // tick while key 7's value stays NaN.
    state.keyAnimations[7].startValue = std::numeric_limits<float>::quiet_NaN();

    for (const double nowMs : { 0.0, 1.0, 100.0 })
    {
        EXPECT_TRUE (step (nowMs)) << nowMs;
        EXPECT_TRUE (std::isnan (key (7))) << nowMs;
    }
}
