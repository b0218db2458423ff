/*
 * Checks how raw MIDI bytes and juce::MidiBuffer blocks become NoteActivityState changes.
 * noteDisplayEventTimeMs turns a sample position into milliseconds after the block time, and
 * recordNoteDisplayMidi stamps each buffered message that way. recordNoteDisplayEvent handles one
 * message: it sets or clears the channel's bit for note on and off, releases a channel on the
 * all-notes controllers and releases everything on status 0xFF. It records every non-empty message
 * as activity.
 */
#include "engine/NoteDisplayMidi.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using lyr::NoteActivityState;
using lyr::NoteEvent;

// Pops until empty and returns the events in queue order.
std::vector<NoteEvent> drainAll (NoteActivityState& state)
{
    std::vector<NoteEvent> events;
    NoteEvent event;

    while (state.popEvent (event))
        events.push_back (event);

    return events;
}

// Copies the listed bytes into a vector so the call gets a pointer and a byte count, the count
// taken from the list's length.
void record (NoteActivityState& state, std::initializer_list<std::uint8_t> bytes, double timeMs)
{
    const std::vector<std::uint8_t> data (bytes);
    lyr::recordNoteDisplayEvent (state, data.data(), (int) data.size(), timeMs);
}
} // namespace

TEST (NoteDisplayMidi, eventTimeIsTheBlockClockPlusTheSamplePosition)
{
    struct Case
    {
        int position;
        double rate;
        double now;
        double expected;
    };
    // 441 samples at 44100 Hz are 10 ms, so 1000 + 10 gives 1010. Negative positions clamp to 0.
    // Rates of 0, 0.5 and NaN all give the 1 Hz result, where 3 samples are 3000 ms.
    const Case cases[] = {
        { 441, 44100.0, 1000.0, 1010.0 },
        { 480, 48000.0, 0.0, 10.0 },
        { 0, 48000.0, 250.5, 250.5 },
        { -64, 48000.0, 250.5, 250.5 }, // before the block counts as its start
        { 3, 0.0, 20.0, 3020.0 },       // no rate yet: 1 Hz
        { 3, 0.5, 20.0, 3020.0 },
        { 3, std::nan (""), 20.0, 3020.0 },
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (lyr::noteDisplayEventTimeMs (c.position, c.now, c.rate), c.expected)
            << "position " << c.position << " rate " << c.rate;
}

TEST (NoteDisplayMidi, blockEventsAreStampedInOrderAndTheLastOneIsTheActivityTime)
{
    NoteActivityState state;
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::noteOn (2, 64, (juce::uint8) 90), 441);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 882);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 1000); // activity only

    // Channel numbers in juce::MidiMessage start at 1, so channel 2's note sets bit 1. The note
    // events sit at 0, 441 and 882 samples, giving 5000, 5010 and 5020 ms.
    lyr::recordNoteDisplayMidi (state, midi, 5000.0, 44100.0);

    const auto events = drainAll (state);
    ASSERT_EQ (events.size(), 3u);
    EXPECT_DOUBLE_EQ (events[0].timeMs, 5000.0);
    EXPECT_EQ (events[0].note, 60);
    EXPECT_TRUE (events[0].on);
    EXPECT_DOUBLE_EQ (events[1].timeMs, 5010.0);
    EXPECT_EQ (events[1].note, 64);
    EXPECT_TRUE (events[1].on);
    EXPECT_DOUBLE_EQ (events[2].timeMs, 5020.0);
    EXPECT_EQ (events[2].note, 60);
    EXPECT_FALSE (events[2].on);
    // The controller at sample 1000 queues nothing, but as the last message it sets the activity
    // time to 5000 + 1000 × 1000 / 44100, about 5022.68 ms.
    EXPECT_DOUBLE_EQ (state.getLastActivityTimeMs(), 5000.0 + 1000.0 * 1000.0 / 44100.0);
    EXPECT_EQ (state.getNoteWord (64), 1u << 1);
}

TEST (NoteDisplayMidi, velocityZeroReleasesOnlyWhenNoOtherHolderRemains)
{
    NoteActivityState state;
    // The low nibble of status 0x90 or 0x91 selects channel bit 0 or 1.
    record (state, { 0x90, 60, 100 }, 1.0); // channel 1
    record (state, { 0x91, 60, 100 }, 2.0); // channel 2
    state.setKeyboardNote (61, true, 2.5);
    record (state, { 0x90, 61, 100 }, 3.0);
    drainAll (state);

    record (state, { 0x90, 60, 0 }, 4.0); // channel 2 still holds 60
    record (state, { 0x90, 61, 0 }, 4.0); // the on-screen key still holds 61
    // Both velocity-zero note-ons act as releases, yet another holder remains on each note, so no
    // event is queued.
    EXPECT_EQ (state.getNumReady(), 0);

    // A 0x81 note-off releases whatever its velocity, and since channel 2 was the last holder of
    // 60, the note goes up.
    record (state, { 0x81, 60, 64 }, 5.0);
    const auto events = drainAll (state);
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].note, 60);
    EXPECT_FALSE (events[0].on);
    EXPECT_EQ (state.getNoteWord (61), NoteActivityState::keyboardBit);
}

TEST (NoteDisplayMidi, controllersReleaseTheirChannelOnlyWhenTheyAreAllNotesControllers)
{
    struct Case
    {
        int controller;
        bool releases;
    };
    const Case cases[] = {
        { 120, true },
        { 123, true },
        { 124, true },
        { 125, true },
        { 126, true },
        { 127, true },
        { 121, false },
        { 122, false },
        { 64, false },
        { 7, false },
        { 119, false },
    };

    for (const auto& c : cases)
    {
        // Each controller number gets a fresh state in which channel 3 (status nibble 2) holds 40,
        // 50 and 30; 40 is shared with the on-screen key and 50 with channel 4.
        NoteActivityState state;
        record (state, { 0x92, 40, 100 }, 0.0); // channel 3
        record (state, { 0x92, 50, 100 }, 0.0);
        record (state, { 0x93, 50, 100 }, 0.0); // channel 4 also holds 50
        record (state, { 0x93, 55, 100 }, 0.0);
        state.setKeyboardNote (40, true, 0.0); // on-screen key also holds 40
        record (state, { 0x92, 30, 100 }, 0.0);
        drainAll (state);

        // Controllers 120 and 123 to 127 clear channel 3's bits, so only 30 loses its last holder.
        // 121, 122 and the other numbers tested leave the keys alone but still count as activity
        // at 9.0.
        record (state, { 0xB2, (std::uint8_t) c.controller, 0 }, 9.0);

        const auto events = drainAll (state);
        EXPECT_DOUBLE_EQ (state.getLastActivityTimeMs(), 9.0);

        if (c.releases)
        {
            ASSERT_EQ (events.size(), 1u) << c.controller;
            EXPECT_EQ (events[0].note, 30);
            EXPECT_FALSE (events[0].on);
            EXPECT_EQ (state.getNoteWord (40), NoteActivityState::keyboardBit);
            EXPECT_EQ (state.getNoteWord (50), 1u << 3);
            EXPECT_EQ (state.getNoteWord (55), 1u << 3);
        }
        else
        {
            EXPECT_TRUE (events.empty()) << c.controller;
            EXPECT_EQ (state.getNoteWord (30), 1u << 2);
        }
    }
}

TEST (NoteDisplayMidi, allNotesControllersOfOneChannelReleaseInNoteOrder)
{
    NoteActivityState state;
    record (state, { 0x95, 90, 1 }, 0.0);
    record (state, { 0x95, 12, 1 }, 0.0);
    record (state, { 0x95, 64, 1 }, 0.0);
    drainAll (state);

    // Controller 123 on channel 6 releases its notes in ascending order, not in the order they
    // were pressed.
    record (state, { 0xB5, 123, 0 }, 2.0);

    const auto events = drainAll (state);
    ASSERT_EQ (events.size(), 3u);
    EXPECT_EQ (events[0].note, 12);
    EXPECT_EQ (events[1].note, 64);
    EXPECT_EQ (events[2].note, 90);
}

TEST (NoteDisplayMidi, statusFFReleasesEverythingIncludingOnScreenKeys)
{
    NoteActivityState state;
    record (state, { 0x90, 60, 100 }, 0.0);
    state.setKeyboardNote (72, true, 0.0);
    drainAll (state);

    juce::MidiBuffer midi;
    const std::uint8_t reset[] = { 0xff };
    // A single 0xFF byte at sample 441 releases every held note, keyboard bit included, at 100 +
    // 10 = 110 ms.
    midi.addEvent (reset, 1, 441);
    lyr::recordNoteDisplayMidi (state, midi, 100.0, 44100.0);

    const auto events = drainAll (state);
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0].note, 60);
    EXPECT_EQ (events[1].note, 72);
    EXPECT_DOUBLE_EQ (events[1].timeMs, 110.0);
    EXPECT_FALSE (state.isNoteDown (72));
    EXPECT_DOUBLE_EQ (state.getLastActivityTimeMs(), 110.0);
}

TEST (NoteDisplayMidi, malformedEventsChangeNoKeys)
{
    NoteActivityState state;

    // Data bytes must be below 0x80, and note and controller messages need three bytes. Each of
    // these changes no keys yet still sets the activity time, which ends at 3.5.
    record (state, { 0x90, 0x80, 100 }, 1.0); // data byte out of range
    record (state, { 0x90, 60, 0x90 }, 2.0);
    record (state, { 0x90, 60 }, 3.0); // too short
    record (state, { 0xB0, 123 }, 3.5);
    EXPECT_EQ (state.getNumReady(), 0);
    EXPECT_DOUBLE_EQ (state.getLastActivityTimeMs(), 3.5); // still activity

    // A null pointer or a zero length is ignored entirely, even with valid bytes behind the
    // pointer.
    lyr::recordNoteDisplayEvent (state, nullptr, 0, 4.0);
    const std::uint8_t noteOn[] = { 0x90, 60, 100 };
    lyr::recordNoteDisplayEvent (state, noteOn, 0, 4.0);
    EXPECT_DOUBLE_EQ (state.getLastActivityTimeMs(), 3.5); // no bytes: not even activity
    EXPECT_EQ (state.getNumReady(), 0);
}

TEST (NoteDisplayMidi, otherMessagesAreActivityOnly)
{
    NoteActivityState state;
    record (state, { 0x90, 60, 100 }, 0.0);
    drainAll (state);

    // Pitch bend, channel pressure, clock and poly pressure leave note 60 held and queue nothing,
    // but each moves the activity time, ending at 4.0.
    record (state, { 0xE0, 0, 64 }, 1.0);  // pitch bend
    record (state, { 0xD0, 90 }, 2.0);     // channel pressure
    record (state, { 0xF8 }, 3.0);         // clock
    record (state, { 0xA0, 60, 10 }, 4.0); // poly pressure

    EXPECT_EQ (state.getNumReady(), 0);
    EXPECT_TRUE (state.isNoteDown (60));
    EXPECT_DOUBLE_EQ (state.getLastActivityTimeMs(), 4.0);
}
