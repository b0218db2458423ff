/*
 * Exercises NoteActivityState, which keeps one holder word per MIDI note, with a bit for each
 * channel 0 to 15 and a separate keyboardBit. It queues a NoteEvent only when a note's word turns
 * from zero to nonzero or back. The tests drive it through updateNote, setKeyboardNote,
 * releaseChannel and releaseAll. They then drain the queue with popEvent or popEventDueBy and
 * check event order, times, the words, the overflow count and the last activity time.
 */
#include "engine/NoteActivityState.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using lyr::NoteActivityState;
using lyr::NoteEvent;

// Pops until popEvent reports an empty queue, so the events come back in queue order and the queue
// is left empty.
std::vector<NoteEvent> drainAll (NoteActivityState& state)
{
    std::vector<NoteEvent> events;
    NoteEvent event;

    while (state.popEvent (event))
        events.push_back (event);

    return events;
}

// EXPECT_DOUBLE_EQ allows a few units in the last place, which is exact enough for the
// whole-number times these tests use.
void expectEvent (const NoteEvent& event, double timeMs, int note, bool on)
{
    EXPECT_DOUBLE_EQ (event.timeMs, timeMs);
    EXPECT_EQ (event.note, note);
    EXPECT_EQ (event.on, on);
}

// Channel index 0 maps to bit 0, so channelBit (3) is 8; these tests keep the index within 0 to
// 15.
constexpr std::uint32_t channelBit (int channelIndex) { return 1u << channelIndex; }
} // namespace

TEST (NoteActivityState, startsWithAllKeysUpNoEventsAndDarkActivity)
{
    NoteActivityState state;

    for (int note = 0; note < NoteActivityState::numNotes; ++note)
        EXPECT_EQ (state.getNoteWord (note), 0u);

    EXPECT_EQ (state.getNumReady(), 0);
    // Only capacity - 1 entries are usable, so a fresh queue reports that many free slots rather
    // than capacity.
    EXPECT_EQ (state.getNumFree(), NoteActivityState::capacity - 1);
    EXPECT_EQ (state.getOverflowCount(), 0);
    EXPECT_EQ (state.getLastActivityTimeMs(), -1.0e12);
}

TEST (NoteActivityState, sameNoteOnTwoChannelsGoesDownOnceAndUpWhenTheLastChannelLetsGo)
{
    NoteActivityState state;

    state.updateNote (60, channelBit (0), true, 1.0);
    state.updateNote (60, channelBit (1), true, 2.0);
    // Channel 0 lets go while channel 1 still holds the note, so the word drops to bit 1 alone and
    // no event is queued; only the first press at 1.0 and the last release at 4.0 produce events.
    state.updateNote (60, channelBit (0), false, 3.0);
    EXPECT_TRUE (state.isNoteDown (60));
    EXPECT_EQ (state.getNoteWord (60), channelBit (1));
    state.updateNote (60, channelBit (1), false, 4.0);

    const auto events = drainAll (state);
    ASSERT_EQ (events.size(), 2u);
    expectEvent (events[0], 1.0, 60, true);
    expectEvent (events[1], 4.0, 60, false);
    EXPECT_FALSE (state.isNoteDown (60));
}

TEST (NoteActivityState, releasingAnUnheldNoteOrPressingTwiceIsSilent)
{
    NoteActivityState state;

    // A release with no bit set and a second press of a held bit leave the word as it was, so only
    // the press at 2.0 queues an event.
    state.updateNote (10, channelBit (0), false, 1.0);
    state.updateNote (10, channelBit (0), true, 2.0);
    state.updateNote (10, channelBit (0), true, 3.0);

    const auto events = drainAll (state);
    ASSERT_EQ (events.size(), 1u);
    expectEvent (events[0], 2.0, 10, true);
}

TEST (NoteActivityState, outOfRangeNotesAndForeignBitsChangeNothing)
{
    NoteActivityState state;

    // Notes outside 0 to 127 are ignored, and getNoteWord answers 0 for them.
    state.updateNote (-1, channelBit (0), true, 1.0);
    state.updateNote (128, channelBit (0), true, 1.0);
    state.updateNote (5, 1u << 20, true, 1.0); // no holder has this bit

    EXPECT_EQ (state.getNumReady(), 0);
    EXPECT_EQ (state.getNoteWord (5), 0u);
    EXPECT_EQ (state.getNoteWord (-1), 0u);
    EXPECT_EQ (state.getNoteWord (128), 0u);
}

TEST (NoteActivityState, releaseChannelLetsGoOnlyOfThatChannelInNoteOrder)
{
    NoteActivityState state;

    state.updateNote (70, channelBit (2), true, 0.0);
    state.updateNote (40, channelBit (2), true, 0.0);
    state.updateNote (50, channelBit (2), true, 0.0);
    state.updateNote (50, channelBit (3), true, 0.0); // also held by channel 4
    state.updateNote (60, channelBit (3), true, 0.0);
    // Draining the presses first leaves only the release events to check.
    drainAll (state);

    // Channel 2 held 70, 40 and 50; 50 also carries channel 3's bit, so only 40 and 70 go fully
    // up, queued in ascending note order whatever the press order.
    state.releaseChannel (2, 7.5);

    const auto events = drainAll (state);
    ASSERT_EQ (events.size(), 2u);
    expectEvent (events[0], 7.5, 40, false);
    expectEvent (events[1], 7.5, 70, false);
    EXPECT_EQ (state.getNoteWord (50), channelBit (3));
    EXPECT_EQ (state.getNoteWord (60), channelBit (3));

    // Channel indices outside 0 to 15 are ignored.
    state.releaseChannel (16, 8.0);
    state.releaseChannel (-1, 8.0);
    EXPECT_EQ (state.getNumReady(), 0);
}

TEST (NoteActivityState, keyboardNotesUseTheirOwnBitAndANegativeNoteReleasesOnlyThem)
{
    NoteActivityState state;

    // setKeyboardNote moves the last activity time but updateNote does not: after the MIDI presses
    // at 3.0 and 4.0 it still reads 2.0.
    state.setKeyboardNote (60, true, 1.0);
    state.setKeyboardNote (62, true, 2.0);
    state.updateNote (62, channelBit (0), true, 3.0); // also held by MIDI
    state.updateNote (64, channelBit (0), true, 4.0); // MIDI only
    EXPECT_EQ (state.getNoteWord (60), NoteActivityState::keyboardBit);
    EXPECT_EQ (state.getLastActivityTimeMs(), 2.0);
    drainAll (state);

    // A negative note with on false releases every note holding keyboardBit: 60 goes up, while 62
    // keeps channel 0's bit and queues nothing.
    state.setKeyboardNote (-1, false, 9.0);

    const auto events = drainAll (state);
    ASSERT_EQ (events.size(), 1u);
    expectEvent (events[0], 9.0, 60, false);
    EXPECT_EQ (state.getNoteWord (62), channelBit (0));
    EXPECT_EQ (state.getNoteWord (64), channelBit (0));
    EXPECT_EQ (state.getLastActivityTimeMs(), 9.0);
}

TEST (NoteActivityState, keyboardNoteAbove127OnlyCountsAsActivity)
{
    NoteActivityState state;

    // 128 is outside the note table, so no word changes, yet the call still records the activity
    // time.
    state.setKeyboardNote (128, true, 5.0);

    EXPECT_EQ (state.getNumReady(), 0);
    EXPECT_EQ (state.getLastActivityTimeMs(), 5.0);
}

TEST (NoteActivityState, releaseAllTakesEveryHolderInNoteOrderAndKeepsTheActivityTime)
{
    NoteActivityState state;

    state.updateNote (90, channelBit (15), true, 1.0);
    state.updateNote (3, channelBit (0), true, 1.0);
    state.setKeyboardNote (45, true, 2.0);
    state.updateNote (45, channelBit (7), true, 2.0);
    drainAll (state);

    // releaseAll clears every holder bit, keyboard included, and queues one release per held note
    // in ascending order (3, 45, 90) at 11.0. It leaves the activity time at 2.0, from the last
    // setKeyboardNote.
    state.releaseAll (11.0);

    const auto events = drainAll (state);
    ASSERT_EQ (events.size(), 3u);
    expectEvent (events[0], 11.0, 3, false);
    expectEvent (events[1], 11.0, 45, false);
    expectEvent (events[2], 11.0, 90, false);

    for (int note = 0; note < NoteActivityState::numNotes; ++note)
        EXPECT_EQ (state.getNoteWord (note), 0u) << note;

    EXPECT_EQ (state.getLastActivityTimeMs(), 2.0);
}

TEST (NoteActivityState, fullQueueLosesTheEventCountsItAndKeepsTheWordsRight)
{
    NoteActivityState state;
    // Exactly the usable slots get filled: each iteration toggles note i % 128, going down on even
    // passes of 128, so every call changes a word and queues one event.
    const int queued = NoteActivityState::capacity - 1;

    // Toggling one note gives one event per call.
    for (int i = 0; i < queued; ++i)
        state.updateNote (i % 128, channelBit (0), (i / 128) % 2 == 0, (double) i);

    EXPECT_EQ (state.getNumReady(), queued);
    EXPECT_EQ (state.getNumFree(), 0);
    EXPECT_EQ (state.getOverflowCount(), 0);

    // 4095 = 31 x 128 + 127: notes 0..126 are in their 32nd toggle (up), note 127 is down.
    state.updateNote (127, channelBit (0), false, 5000.0);
    // The release still clears note 127's word, but its event is dropped and counted once.
    EXPECT_EQ (state.getOverflowCount(), 1);
    EXPECT_EQ (state.getNumReady(), queued);
    EXPECT_FALSE (state.isNoteDown (127)); // the words stay exact for a resynchronisation

    // Popping the oldest event (time 0, note 0 on) frees one slot, so the press at 6000 fits and
    // the overflow count stays 1.
    NoteEvent first;
    ASSERT_TRUE (state.popEvent (first));
    expectEvent (first, 0.0, 0, true);

    state.updateNote (127, channelBit (0), true, 6000.0);
    EXPECT_EQ (state.getOverflowCount(), 1);

    const auto rest = drainAll (state);
    ASSERT_EQ ((int) rest.size(), queued);
    expectEvent (rest.back(), 6000.0, 127, true);

    // The remaining events run at times 1 to 4094 in order and end with the press at 6000; the
    // release at 5000 never appears.
    for (size_t i = 0; i + 1 < rest.size(); ++i)
        ASSERT_DOUBLE_EQ (rest[i].timeMs, (double) (i + 1));
}

TEST (NoteActivityState, readerTakesOnlyEventsThatAreDue)
{
    NoteActivityState state;
    // Events are queued at 100 and 110; popEventDueBy takes the front event only when its time is
    // at or before the given time.
    state.updateNote (1, channelBit (0), true, 100.0);
    state.updateNote (2, channelBit (0), true, 110.0);

    NoteEvent event;
    ASSERT_TRUE (state.popEventDueBy (105.0, event));
    EXPECT_EQ (event.note, 1);
    EXPECT_FALSE (state.popEventDueBy (105.0, event));
    EXPECT_EQ (event.note, 1); // left as it was
    EXPECT_EQ (state.getNumReady(), 1);
    ASSERT_TRUE (state.popEventDueBy (110.0, event));
    EXPECT_EQ (event.note, 2);
    // With the queue empty, even a far-future time yields nothing.
    EXPECT_FALSE (state.popEventDueBy (1.0e9, event));
}

// Five rounds of 3000 events, 15000 in all, pass through the ring several times. Each round stays
// under the usable slots, so draining between rounds keeps the overflow count at zero.
TEST (NoteActivityState, orderSurvivesManyTripsRoundTheRing)
{
    NoteActivityState state;
    int expected = 0;
    int written = 0;
    NoteEvent event;

    for (int round = 0; round < 5; ++round)
    {
        for (int i = 0; i < 3000; ++i, ++written)
            state.updateNote (written % 128, channelBit (0), (written / 128) % 2 == 0, (double) written);

        while (state.popEvent (event))
        {
            // Times are whole numbers, so exact comparison holds.
            ASSERT_EQ (event.timeMs, (double) expected);
            ASSERT_EQ (event.note, expected % 128);
            ASSERT_EQ (event.on, (expected / 128) % 2 == 0);
            ++expected;
        }
    }

    EXPECT_EQ (expected, written);
    EXPECT_EQ (state.getOverflowCount(), 0);
}
