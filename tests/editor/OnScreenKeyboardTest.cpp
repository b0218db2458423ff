// The mouse's side of the on-screen keyboard: what each press, drag and release
// pushes into a real on-screen keyboard queue, read back as the audio thread would.

#include "editor/widgets/OnScreenKeyboard.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using lyr::KeyboardNoteEntry;
using lyr::KeyboardNoteFifo;
using lyr::KeyHit;
using lyr::OnScreenKeyboard;

// One queued entry cut down to its note and velocity, so that whole expected sequences can be
// written as brace lists. The entry's generation is left out here and checked only in the
// full-queue test.
struct Push
{
    int note;
    int velocity;

    // Both fields must match, so EXPECT_EQ on two vectors of pushes compares them entry by entry.
    bool operator== (const Push& other) const { return note == other.note && velocity == other.velocity; }
};

// gtest finds this overload through the argument's namespace and prints a failing push as "(note,
// velocity)" instead of raw bytes.
void PrintTo (const Push& push, std::ostream* os)
{
    *os << "(" << push.note << ", " << push.velocity << ")";
}

// The entry the keyboard pushes to end a held note: note -1 with velocity 0.
const Push release { -1, 0 };

class OnScreenKeyboardPlaying : public ::testing::Test
{
protected:
    // Drains the queue completely, so each call returns only what was pushed since the previous
    // call. Some tests call it only to throw away the pushes made during setup.
    std::vector<Push> takePushes()
    {
        std::vector<Push> pushes;
        KeyboardNoteEntry entry;

        while (fifo.pop (entry))
            pushes.push_back ({ entry.note, entry.velocity });

        return pushes;
    }

    // Together these three fields mean that no press is in progress: no note held, no press active
    // and the demo button up.
    void expectIdle() const
    {
        EXPECT_EQ (keyboard.heldNote, -1);
        EXPECT_FALSE (keyboard.keyPressActive);
        EXPECT_FALSE (keyboard.demoButtonDown);
    }

    // fifo is declared before keyboard because keyboard is built from it, and members are
    // constructed in declaration order.
    KeyboardNoteFifo fifo;
    OnScreenKeyboard keyboard { fifo };
};
} // namespace

TEST_F (OnScreenKeyboardPlaying, startsIdleWithTheDemoCycleAtItsFirstNote)
{
    expectIdle();
    EXPECT_EQ (keyboard.demoNoteIndex, 0);
    EXPECT_EQ (fifo.getNumReady(), 0);
}

TEST_F (OnScreenKeyboardPlaying, pressingAKeyHoldsItAndPushesItsNoteWithTheHitVelocity)
{
    // The hit is { note, velocity }: note 62, velocity 90.
    keyboard.pressKey ({ 62, 90 });

    EXPECT_EQ (takePushes(), (std::vector<Push> { { 62, 90 } }));
    EXPECT_EQ (keyboard.heldNote, 62);
    EXPECT_TRUE (keyboard.keyPressActive);
    EXPECT_FALSE (keyboard.demoButtonDown);
}

TEST_F (OnScreenKeyboardPlaying, aPressBesideTheKeysDoesNothing)
{
    // Note -1 means the press missed every key, so nothing is pushed and the press never starts.
    keyboard.pressKey ({ -1, 0 });

    EXPECT_TRUE (takePushes().empty());
    expectIdle();
}

TEST_F (OnScreenKeyboardPlaying, draggingGlidesFromKeyToKeyOneNoteAtATime)
{
    // Only a change of note pushes anything. A new velocity on the same key, such as 120 or 1 on
    // key 60, or 75 on the already held 61, adds no entry. Leaving the keys pushes one release,
    // and a second off-key move adds nothing more.
    const struct
    {
        const char* name;
        KeyHit press;
        std::vector<KeyHit> moves;
        std::vector<Push> expected;
        int heldAfter;
    } cases[] = {
        { "within the same key", { 60, 80 }, { { 60, 120 }, { 60, 1 } }, { { 60, 80 } }, 60 },
        { "to the next key", { 60, 80 }, { { 61, 70 } }, { { 60, 80 }, release, { 61, 70 } }, 61 },
        { "across three keys",
          { 60, 80 },
          { { 61, 70 }, { 61, 75 }, { 62, 60 } },
          { { 60, 80 }, release, { 61, 70 }, release, { 62, 60 } },
          62 },
        { "off the keys", { 60, 80 }, { { -1, 0 }, { -1, 0 } }, { { 60, 80 }, release }, -1 },
        { "off and back on", { 60, 80 }, { { -1, 0 }, { 64, 50 } }, { { 60, 80 }, release, { 64, 50 } }, 64 },
    };

    for (const auto& c : cases)
    {
        // Each case gets its own queue and keyboard, so no held note carries over from one case
        // into the next.
        KeyboardNoteFifo caseFifo;
        OnScreenKeyboard caseKeyboard { caseFifo };
        caseKeyboard.pressKey (c.press);

        for (const auto& hit : c.moves)
            caseKeyboard.moveTo (hit);

        std::vector<Push> pushes;
        KeyboardNoteEntry entry;

        while (caseFifo.pop (entry))
            pushes.push_back ({ entry.note, entry.velocity });

        EXPECT_EQ (pushes, c.expected) << c.name;
        EXPECT_EQ (caseKeyboard.heldNote, c.heldAfter) << c.name;
        EXPECT_TRUE (caseKeyboard.keyPressActive) << c.name; // the press lasts until the mouse is up
    }
}

TEST_F (OnScreenKeyboardPlaying, pressingAnotherKeyReleasesTheHeldOneFirst)
{
    keyboard.pressKey ({ 60, 80 });
    // A second press with no release in between still releases 60 before playing 64.
    keyboard.pressKey ({ 64, 90 });

    EXPECT_EQ (takePushes(), (std::vector<Push> { { 60, 80 }, release, { 64, 90 } }));
    EXPECT_EQ (keyboard.heldNote, 64);
}

TEST_F (OnScreenKeyboardPlaying, releasingPushesOneReleaseOnlyWhileANoteIsHeld)
{
    // Nothing is held yet, so this release pushes nothing.
    keyboard.releaseHeldNote();
    EXPECT_TRUE (takePushes().empty());
    expectIdle();

    keyboard.pressKey ({ 60, 80 });
    takePushes();
    keyboard.releaseHeldNote();
    // The first call already cleared the held note, so the second finds nothing to release and the
    // queue gets a single release.
    keyboard.releaseHeldNote();

    EXPECT_EQ (takePushes(), (std::vector<Push> { release }));
    expectIdle();

    // A press dragged off the keys has nothing left to release, but still ends.
    keyboard.pressKey ({ 60, 80 });
    // The move off the keys already pushed the release, which leaves heldNote at -1 when the mouse
    // comes up.
    keyboard.moveTo ({ -1, 0 });
    takePushes();
    keyboard.releaseHeldNote();

    EXPECT_TRUE (takePushes().empty());
    expectIdle();
}

TEST_F (OnScreenKeyboardPlaying, theDemoButtonPlaysItsArpeggioOneNotePerPressAndStartsOver)
{
    // Checked at compile time because the expected velocity of 100 is written as a literal below.
    static_assert (OnScreenKeyboard::demoVelocity == 100);

    // The cycle runs twice, with the mouse up after each press and with presses back to back. Five
    // presses give 60, 64, 67, 72 and then 60 again, so the cycle holds four notes.
    for (const bool mouseUpBetween : { true, false })
    {
        KeyboardNoteFifo caseFifo;
        OnScreenKeyboard caseKeyboard { caseFifo };
        const int expectedNotes[] = { 60, 64, 67, 72, 60 };

        for (const int expectedNote : expectedNotes)
        {
            caseKeyboard.pressDemoButton();

            EXPECT_EQ (caseKeyboard.heldNote, expectedNote);
            EXPECT_TRUE (caseKeyboard.keyPressActive);
            EXPECT_TRUE (caseKeyboard.demoButtonDown);

            if (mouseUpBetween)
                caseKeyboard.releaseHeldNote();
        }

        std::vector<Push> expected;

        for (std::size_t i = 0; i < std::size (expectedNotes); ++i)
        {
            // Back to back, every press after the first releases the previous note before its own.
            // With the mouse up between presses, each release comes after its note.
            if (i > 0 && ! mouseUpBetween)
                expected.push_back (release);

            expected.push_back ({ expectedNotes[i], 100 });

            if (mouseUpBetween)
                expected.push_back (release);
        }

        std::vector<Push> pushes;
        KeyboardNoteEntry entry;

        while (caseFifo.pop (entry))
            pushes.push_back ({ entry.note, entry.velocity });

        EXPECT_EQ (pushes, expected) << (mouseUpBetween ? "mouse up between presses" : "presses back to back");
        // Five presses of a four-note cycle leave the index at 5 mod 4 = 1.
        EXPECT_EQ (caseKeyboard.demoNoteIndex, 1);
    }
}

TEST_F (OnScreenKeyboardPlaying, aDemoPressReleasesAKeyStillHeld)
{
    keyboard.pressKey ({ 50, 40 });
    keyboard.pressDemoButton();

    // The demo press ends key 50 before it plays the first note of the cycle.
    EXPECT_EQ (takePushes(), (std::vector<Push> { { 50, 40 }, release, { 60, 100 } }));
    EXPECT_EQ (keyboard.heldNote, 60);
    EXPECT_TRUE (keyboard.demoButtonDown);
}

TEST_F (OnScreenKeyboardPlaying, aStrayDemoIndexStillPlaysANoteOfTheCycle)
{
    const struct
    {
        int index;
        int note;
        int nextIndex;
    } cases[] = { { 3, 72, 0 }, { 6, 67, 3 }, { -1, 72, 0 } };

    for (const auto& c : cases)
    {
        // The fixture keyboard is shared by all cases, so each case sets the index itself before
        // pressing.
        keyboard.demoNoteIndex = c.index;
        keyboard.pressDemoButton();

        EXPECT_EQ (keyboard.heldNote, c.note) << c.index;
        EXPECT_EQ (keyboard.demoNoteIndex, c.nextIndex) << c.index;
    }
}

TEST_F (OnScreenKeyboardPlaying, aFullQueueDropsThePushAdvancesTheGenerationAndTheNextPushProceeds)
{
    // Fills the queue with filler entries (note 1, velocity 1) until no slot is free.
    while (fifo.getNumFree() > 0)
        ASSERT_TRUE (fifo.push (1, 1));

    const auto generationBefore = fifo.getGeneration();

    keyboard.pressKey ({ 60, 80 });

    EXPECT_EQ (fifo.getGeneration(), generationBefore + 1);
    // With no slot free the queue holds capacity - 1 entries, and the dropped press added none of
    // its own.
    EXPECT_EQ (fifo.getNumReady(), KeyboardNoteFifo::capacity - 1);
    EXPECT_EQ (keyboard.heldNote, 60); // no retry: the audio thread drops every on-screen note instead

    fifo.discardPending(); // the audio thread catches up
    // Moving from the held 60 to 61 pushes a release first, even though the note-on for 60 was
    // dropped.
    keyboard.moveTo ({ 61, 70 });

    std::vector<KeyboardNoteEntry> entries;
    KeyboardNoteEntry entry;

    while (fifo.pop (entry))
        entries.push_back (entry);

    ASSERT_EQ (entries.size(), 2u);
    EXPECT_EQ (entries[0].note, -1);
    EXPECT_EQ (entries[0].velocity, 0);
    EXPECT_EQ (entries[1].note, 61);
    EXPECT_EQ (entries[1].velocity, 70);

    // Both entries carry the generation that was raised by the drop.
    for (const auto& e : entries)
        EXPECT_EQ (e.generation, generationBefore + 1);

    // Pushes that succeed leave the generation where it is.
    EXPECT_EQ (fifo.getGeneration(), generationBefore + 1);
}
