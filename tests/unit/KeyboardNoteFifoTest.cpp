/*
 * Tests KeyboardNoteFifo, a bounded queue of note and velocity entries, each stamped with a
 * generation that advances by one whenever a push is refused for lack of room. It also tests
 * lyr::drainKeyboardNotes, which empties the queue each block into a voice callback and a
 * NoteActivityState display. When the drain finds the queue's generation changed from the caller's
 * generationSeen, it sends a single (-1, 0) release and drops the older entries. It also releases
 * the on-screen keys and stores the new generation. A note of -1 releases only keyboard-held keys,
 * and notes above 127 reach the callback but only mark activity on the display.
 */
#include "engine/KeyboardNoteDrain.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
using lyr::KeyboardNoteEntry;
using lyr::KeyboardNoteFifo;
using lyr::NoteActivityState;
using lyr::NoteEvent;

using Played = std::vector<std::pair<int, int>>;

// What the processor's audio thread does once per block, with a voice engine that
// only records the requests it is given.
struct AudioSide
{
    KeyboardNoteFifo& fifo;
    NoteActivityState& display;
    // Starts at 0 to match a fresh queue's generation, so the first drain treats queued entries as
    // current; drainKeyboardNotes updates it through the reference.
    std::int32_t generationSeen = 0;
    Played played {};

    void drain (double nowMs)
    {
        lyr::drainKeyboardNotes (fifo, generationSeen, display, nowMs,
                                 [this] (int note, int velocity) { played.emplace_back (note, velocity); });
    }
};

// Pops every queued display event; tests also call it just to clear events before the step they
// check.
std::vector<NoteEvent> drainEvents (NoteActivityState& state)
{
    std::vector<NoteEvent> events;
    NoteEvent event;

    while (state.popEvent (event))
        events.push_back (event);

    return events;
}
} // namespace

TEST (KeyboardNoteFifo, entriesComeOutInOrderWithTheGenerationTheyWerePushedIn)
{
    KeyboardNoteFifo fifo;
    // One slot of the capacity is never usable, so a fresh queue holds capacity - 1 entries.
    EXPECT_EQ (fifo.getNumFree(), KeyboardNoteFifo::capacity - 1);

    ASSERT_TRUE (fifo.push (60, 100));
    ASSERT_TRUE (fifo.push (60, 0));
    // push takes -1 and velocity 0 without checking; the drain gives -1 its meaning.
    ASSERT_TRUE (fifo.push (-1, 0));
    EXPECT_EQ (fifo.getNumReady(), 3);

    KeyboardNoteEntry entry;
    ASSERT_TRUE (fifo.pop (entry));
    EXPECT_EQ (entry.note, 60);
    EXPECT_EQ (entry.velocity, 100);
    EXPECT_EQ (entry.generation, 0);
    ASSERT_TRUE (fifo.pop (entry));
    EXPECT_EQ (entry.velocity, 0);
    ASSERT_TRUE (fifo.pop (entry));
    EXPECT_EQ (entry.note, -1);
    EXPECT_FALSE (fifo.pop (entry));
}

TEST (KeyboardNoteFifo, fullQueueDropsThePushAndAdvancesTheGeneration)
{
    KeyboardNoteFifo fifo;

    for (int i = 0; i < KeyboardNoteFifo::capacity - 1; ++i)
        ASSERT_TRUE (fifo.push (i % 128, 1 + i % 127));

    EXPECT_EQ (fifo.getNumFree(), 0);
    // Each refused push advances the generation by one, so two drops give 2.
    EXPECT_FALSE (fifo.push (1, 1));
    EXPECT_EQ (fifo.getGeneration(), 1);
    EXPECT_FALSE (fifo.push (2, 1));
    EXPECT_EQ (fifo.getGeneration(), 2);
    EXPECT_EQ (fifo.getNumReady(), KeyboardNoteFifo::capacity - 1);

    KeyboardNoteEntry entry;
    ASSERT_TRUE (fifo.pop (entry));
    // Entries already queued keep the generation they were pushed in, 0 here.
    EXPECT_EQ (entry.generation, 0);
    // One pop frees one slot, and the new entry is stamped with generation 2.
    ASSERT_TRUE (fifo.push (3, 1)); // room again, stamped with the new generation

    while (fifo.pop (entry))
    {
    }
    // After the loop, entry holds the last one popped.
    EXPECT_EQ (entry.note, 3);
    EXPECT_EQ (entry.generation, 2);
}

TEST (KeyboardNoteFifo, discardPendingEmptiesTheQueueAndKeepsTheGeneration)
{
    KeyboardNoteFifo fifo;

    // capacity pushes, so the last is refused and the generation becomes 1.
    for (int i = 0; i < KeyboardNoteFifo::capacity; ++i)
        fifo.push (60, 1);

    fifo.discardPending();
    EXPECT_EQ (fifo.getNumReady(), 0);
    // Discarding is not a drop, so the generation stays at 1.
    EXPECT_EQ (fifo.getGeneration(), 1);

    fifo.discardPending(); // nothing ready: harmless
    EXPECT_EQ (fifo.getNumReady(), 0);
}

TEST (KeyboardNoteFifo, generationWrapsAsA32BitCounter)
{
    KeyboardNoteFifo fifo;

    for (int i = 0; i < KeyboardNoteFifo::capacity - 1; ++i)
        fifo.push (60, 1);

    // Equality is all that counts, so only the change matters, not the sign.
    std::int32_t last = fifo.getGeneration();
    for (int i = 0; i < 5; ++i)
    {
        // The queue stays full, so every push here is refused and changes the generation.
        fifo.push (60, 1);
        EXPECT_NE (fifo.getGeneration(), last);
        last = fifo.getGeneration();
    }
}

TEST (KeyboardNoteDrain, pressesAndReleasesReachTheEngineAndTheDisplayAtTheDrainTime)
{
    KeyboardNoteFifo fifo;
    NoteActivityState display;
    AudioSide audio { fifo, display };

    fifo.push (60, 100);
    fifo.push (64, 300); // the engine clamps; the display only sees "down"
    fifo.push (60, 0);
    audio.drain (42.0);

    EXPECT_EQ (audio.played, (Played { { 60, 100 }, { 64, 300 }, { 60, 0 } }));
    // A keyboard press sets only keyboardBit in the note's word; the velocity beyond 127 does not
    // show there.
    EXPECT_EQ (display.getNoteWord (64), NoteActivityState::keyboardBit);
    EXPECT_FALSE (display.isNoteDown (60));
    // The display and each event take the drain's nowMs, not the time of the push.
    EXPECT_DOUBLE_EQ (display.getLastActivityTimeMs(), 42.0);

    const auto events = drainEvents (display);
    ASSERT_EQ (events.size(), 3u);
    for (const auto& event : events)
        EXPECT_DOUBLE_EQ (event.timeMs, 42.0);
    EXPECT_TRUE (events[0].on);
    EXPECT_EQ (events[2].note, 60);
    EXPECT_FALSE (events[2].on);
}

TEST (KeyboardNoteDrain, negativeNoteReleasesOnScreenKeysButNotMidiKeys)
{
    KeyboardNoteFifo fifo;
    NoteActivityState display;
    AudioSide audio { fifo, display };

    // Note 50 gets the MIDI bit 1u here and the keyboard bit from the push below.
    display.updateNote (50, 1u, true, 0.0); // held by MIDI channel 1
    fifo.push (50, 90);
    fifo.push (52, 90);
    audio.drain (1.0);
    // Clears the press events so only what the release produces is counted.
    drainEvents (display);

    fifo.push (-1, 0);
    audio.drain (2.0);

    EXPECT_EQ (audio.played.back(), std::make_pair (-1, 0));
    // The release clears the keyboard bit but keeps the MIDI bit, so note 50 stays down and makes
    // no event.
    EXPECT_EQ (display.getNoteWord (50), 1u);
    EXPECT_FALSE (display.isNoteDown (52));

    const auto events = drainEvents (display);
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].note, 52);
    EXPECT_FALSE (events[0].on);
}

TEST (KeyboardNoteDrain, noteAbove127IsForwardedButOnlyCountsAsActivityOnTheDisplay)
{
    KeyboardNoteFifo fifo;
    NoteActivityState display;
    AudioSide audio { fifo, display };

    fifo.push (200, 100);
    audio.drain (3.0);

    EXPECT_EQ (audio.played, (Played { { 200, 100 } }));
    // Note 200 is outside the display's range: no event is queued, but the activity time still
    // moves to 3.0.
    EXPECT_EQ (display.getNumReady(), 0);
    EXPECT_DOUBLE_EQ (display.getLastActivityTimeMs(), 3.0);
}

TEST (KeyboardNoteDrain, afterADroppedPushEveryOnScreenNoteIsReleasedAndTheOlderEntriesIgnored)
{
    KeyboardNoteFifo fifo;
    NoteActivityState display;
    AudioSide audio { fifo, display };

    fifo.push (70, 100);
    audio.drain (1.0);
    drainEvents (display);
    // Cleared so only what follows the overflow is recorded.
    audio.played.clear();

    for (int i = 0; i < KeyboardNoteFifo::capacity - 1; ++i)
        ASSERT_TRUE (fifo.push (i % 128, 100));

    // The queue is full from the loop above, so this push is refused and the generation becomes 1.
    ASSERT_FALSE (fifo.push (5, 100));
    audio.drain (8.0);

    // The drain sees generation 1 against generationSeen 0, so it sends one (-1, 0) instead of the
    // capacity - 1 queued entries, drops them, and releases key 70 at 8.0.
    EXPECT_EQ (audio.played, (Played { { -1, 0 } }));
    EXPECT_EQ (audio.generationSeen, 1);
    EXPECT_EQ (fifo.getNumReady(), 0);

    // Notes in the dropped entries never reached the display, so none of the numNotes notes is
    // down.
    for (int note = 0; note < NoteActivityState::numNotes; ++note)
        ASSERT_FALSE (display.isNoteDown (note)) << note;

    const auto events = drainEvents (display);
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].note, 70);
    EXPECT_FALSE (events[0].on);
    EXPECT_DOUBLE_EQ (events[0].timeMs, 8.0);

    // The next push carries the new generation and plays normally; the release is not repeated.
    audio.played.clear();
    // Stamped with generation 1, equal to generationSeen, so the drain plays it.
    fifo.push (61, 80);
    audio.drain (9.0);
    EXPECT_EQ (audio.played, (Played { { 61, 80 } }));
}

TEST (KeyboardNoteDrain, theGenerationIsReadOncePerBlock)
{
    KeyboardNoteFifo fifo;
    NoteActivityState display;
    std::int32_t generationSeen = 0;
    Played played;
    bool overflowed = false;

    fifo.push (60, 100);
    fifo.push (62, 100);

    // While the block drains, the editor fills the queue and loses a push.
    lyr::drainKeyboardNotes (fifo, generationSeen, display, 1.0, [&] (int note, int velocity) {
        played.emplace_back (note, velocity);

        if (! overflowed)
        {
            while (fifo.push (64, 100))
            {
            }
            overflowed = true;
        }
    });

    // Everything queued before and during the drain was pushed in generation 0 and played.
    EXPECT_EQ (generationSeen, 0);
    EXPECT_EQ (fifo.getGeneration(), 1);
    // All those entries were stamped with generation 0, equal to the generation the drain started
    // from, so 2 + (capacity - 2) are played and generationSeen stays 0.
    EXPECT_EQ ((int) played.size(), 2 + (KeyboardNoteFifo::capacity - 2));
    EXPECT_EQ (played.front(), std::make_pair (60, 100));
    EXPECT_EQ (fifo.getNumReady(), 0);

    played.clear();
    lyr::drainKeyboardNotes (fifo, generationSeen, display, 2.0,
                             [&] (int note, int velocity) { played.emplace_back (note, velocity); });
    // The next block finds generation 1 and sends only the release.
    EXPECT_EQ (played, (Played { { -1, 0 } }));
    EXPECT_EQ (generationSeen, 1);
}

TEST (KeyboardNoteDrain, entriesOfANewerGenerationPushedDuringTheDrainAreTakenAndIgnored)
{
    KeyboardNoteFifo fifo;
    NoteActivityState display;
    std::int32_t generationSeen = 0;
    Played played;
    int calls = 0;

    for (int i = 0; i < KeyboardNoteFifo::capacity - 1; ++i)
        fifo.push (10, 1);

    // Trace: after the first take, 11 fills the free slot in generation 0 and 12 is refused,
    // making generation 1; after the second take, 13 goes in with generation 1.
    lyr::drainKeyboardNotes (fifo, generationSeen, display, 1.0, [&] (int note, int velocity) {
        played.emplace_back (note, velocity);

        // After the first entry is taken there is one free slot: fill it, lose the
        // next push (generation 1), then, after the next take, queue a generation-1 entry.
        if (++calls == 1)
        {
            fifo.push (11, 1);
            fifo.push (12, 1);
        }
        else if (calls == 2)
        {
            fifo.push (13, 1);
        }
    });

    EXPECT_EQ (fifo.getGeneration(), 1);
    EXPECT_EQ (fifo.getNumReady(), 0);
    ASSERT_FALSE (played.empty());
    EXPECT_NE (played.back(), std::make_pair (13, 1)); // taken, not played
    EXPECT_EQ (played.back(), std::make_pair (11, 1));
    // The capacity - 1 original entries plus 11 are played; 13 is popped, so the queue is empty,
    // but 13 is not played since its generation differs from the one the drain started with.
    EXPECT_EQ ((int) played.size(), KeyboardNoteFifo::capacity);
}
