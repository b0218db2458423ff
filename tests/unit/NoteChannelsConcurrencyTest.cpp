#include "engine/KeyboardNoteDrain.h"
#include "engine/VoiceTelemetry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <vector>

// Each queue between the audio thread and the editor, driven from two threads at
// once as fast as they go. Entries carry their own sequence number so that a lost,
// repeated, reordered or half-written entry shows; the only losses allowed are the
// ones the queue counts or signals. Run under ThreadSanitizer as well.

namespace
{
// Holds both threads until both are running, so a loaded machine cannot run one
// side to completion before the other has started.
class StartGate
{
public:
    void arriveAndWait()
    {
        arrived.fetch_add (1);

        while (arrived.load() < 2)
            std::this_thread::yield();
    }

private:
    std::atomic<int> arrived { 0 };
};

// The note and direction the writer gives event number i: each note is toggled in
// turn, so every update changes the note as a whole and queues exactly one event.
int noteOf (long long i) { return (int) (i % 128); }
bool onOf (long long i) { return (i / 128) % 2 == 0; }
} // namespace

TEST (NoteChannelsConcurrency, noteEventQueueLosesOnlyWhatItCounts)
{
    constexpr long long numEvents = 200000;
    lyr::NoteActivityState state;
    std::atomic<bool> writerDone { false };
    StartGate gate;

    std::thread audioThread ([&] {
        gate.arriveAndWait();

        for (long long i = 0; i < numEvents; ++i)
        {
            state.updateNote (noteOf (i), 1u, onOf (i), (double) i);

            if (i % 256 == 0)
                std::this_thread::yield(); // let the reader in now and then
        }

        writerDone.store (true);
    });

    long long received = 0;
    long long lastSequence = -1;
    long long faults = 0;
    lyr::NoteEvent event;

    auto takeAll = [&] {
        while (state.popEvent (event))
        {
            const auto sequence = (long long) event.timeMs;

            if ((double) sequence != event.timeMs || sequence <= lastSequence || sequence >= numEvents
                || event.note != noteOf (sequence) || event.on != onOf (sequence))
                ++faults;

            lastSequence = sequence;
            ++received;
        }
    };

    std::uint32_t wordsSeen = 0;
    gate.arriveAndWait();

    while (! writerDone.load())
    {
        takeAll();
        wordsSeen |= state.getNoteWord ((int) (received % 128));
    }

    audioThread.join();
    takeAll();

    EXPECT_EQ (faults, 0);
    EXPECT_EQ (received + state.getOverflowCount(), numEvents);
    EXPECT_EQ (wordsSeen & ~1u, 0u);

    // The words end exact whatever was lost: the last 128 updates decide them.
    for (long long i = numEvents - 128; i < numEvents; ++i)
        EXPECT_EQ (state.isNoteDown (noteOf (i)), onOf (i)) << noteOf (i);
}

TEST (NoteChannelsConcurrency, keyboardQueueLosesOnlySignalledPushes)
{
    constexpr int numPushes = 100000;
    lyr::KeyboardNoteFifo fifo;
    std::atomic<bool> editorDone { false };
    StartGate gate;
    std::atomic<int> dropped { 0 };

    std::thread editorThread ([&] {
        gate.arriveAndWait();

        for (int i = 0; i < numPushes; ++i)
        {
            if (! fifo.push (i % 128, i / 128 + 1))
                dropped.fetch_add (1);

            if (i % 64 == 0)
                std::this_thread::yield();
        }

        editorDone.store (true);
    });

    int received = 0;
    int faults = 0;
    int lastSequence = -1;
    std::int32_t lastGeneration = 0;
    lyr::KeyboardNoteEntry entry;

    auto takeAll = [&] {
        while (fifo.pop (entry))
        {
            const int sequence = (entry.velocity - 1) * 128 + entry.note;

            if (entry.note < 0 || entry.note > 127 || sequence <= lastSequence || sequence >= numPushes
                || entry.generation < lastGeneration)
                ++faults;

            lastSequence = sequence;
            lastGeneration = entry.generation;
            ++received;
        }
    };

    gate.arriveAndWait();

    while (! editorDone.load())
        takeAll();

    editorThread.join();
    takeAll();

    EXPECT_EQ (faults, 0);
    EXPECT_EQ (received + dropped.load(), numPushes);
    EXPECT_EQ (fifo.getGeneration(), dropped.load()); // one generation step per lost push
}

TEST (NoteChannelsConcurrency, keyboardDrainKeepsVoicesAndDisplayInStepWhileTheEditorPushes)
{
    constexpr int numPushes = 60000;
    lyr::KeyboardNoteFifo fifo;
    lyr::NoteActivityState display;
    std::atomic<bool> editorDone { false };
    StartGate gate;

    std::thread editorThread ([&] {
        gate.arriveAndWait();

        // Monophonic playing as the editor does it: press, release, and now and then
        // "release everything".
        for (int i = 0; i < numPushes; ++i)
        {
            const int note = (i / 2) % 128;

            if (i % 97 == 0)
                fifo.push (-1, 0);
            else
                fifo.push (note, i % 2 == 0 ? 100 : 0);

            if (i % 64 == 0)
                std::this_thread::yield();
        }

        editorDone.store (true);
    });

    // The voice engine's view, rebuilt from the calls it gets.
    std::set<int> held;
    int faults = 0;
    long long calls = 0;
    std::int32_t generationSeen = 0;
    double blockTime = 0.0;

    auto play = [&] (int note, int velocity) {
        ++calls;

        if (note < 0)
            held.clear();
        else if (note > 127)
            ++faults;
        else if (velocity > 0)
            held.insert (note);
        else
            held.erase (note);
    };

    auto runBlock = [&] {
        lyr::drainKeyboardNotes (fifo, generationSeen, display, blockTime, play);
        blockTime += 1.0;

        for (int note = 0; note < 128; ++note)
            if (((display.getNoteWord (note) & lyr::NoteActivityState::keyboardBit) != 0) != (held.count (note) != 0))
                ++faults;

        lyr::NoteEvent ignored;
        while (display.popEvent (ignored))
        {
        }
    };

    gate.arriveAndWait();

    while (! editorDone.load())
        runBlock();

    editorThread.join();
    runBlock();

    EXPECT_EQ (faults, 0);
    EXPECT_EQ (generationSeen, fifo.getGeneration());
    EXPECT_EQ (fifo.getNumReady(), 0);
    EXPECT_GT (calls, 0);
}

TEST (NoteChannelsConcurrency, voiceTraceRingHandsOverWholeFramesOnly)
{
    constexpr int numFrames = 4000;
    lyr::VoiceTelemetry telemetry;
    telemetry.setEnabled (true);
    std::atomic<bool> audioDone { false };
    StartGate gate;
    std::atomic<int> lastPublished { 0 };
    int skipped = 0;

    std::thread audioThread ([&] {
        gate.arriveAndWait();

        for (int k = 1; k <= numFrames; ++k)
        {
            if (! telemetry.isEnabled())
                continue;

            const bool published = telemetry.publishFrame ((double) k, [k] (lyr::VoiceTraceFrame& frame) {
                const int voices = k % (lyr::VoiceTraceFrame::maxSlots + 1);

                for (int i = 0; i < voices; ++i)
                {
                    auto& slot = frame.slots[(std::size_t) frame.count++];
                    slot.serial = (std::uint64_t) k * 1000u + (std::uint64_t) i;
                    slot.note = i % 128;
                    slot.amp.level = (float) k;
                    slot.filter.stageProgress = (float) i;
                }
            });

            if (published)
                lastPublished.store (k);
            else
                ++skipped;

            std::this_thread::yield(); // blocks come one at a time
        }

        audioDone.store (true);
    });

    auto copy = std::make_unique<lyr::VoiceTraceFrame>();
    int faults = 0;
    int framesSeen = 0;
    double lastTime = 0.0;

    auto check = [&] {
        if (! telemetry.copyNewestFrame (*copy))
            return;

        ++framesSeen;
        const auto k = (int) copy->timeMs;

        if (copy->timeMs <= lastTime || copy->count != k % (lyr::VoiceTraceFrame::maxSlots + 1))
            ++faults;

        for (int i = 0; i < copy->count; ++i)
        {
            const auto& slot = copy->slots[(std::size_t) i];

            if (slot.serial != (std::uint64_t) k * 1000u + (std::uint64_t) i || slot.note != i % 128
                || slot.amp.level != (float) k || slot.filter.stageProgress != (float) i)
                ++faults;
        }

        lastTime = copy->timeMs;
    };

    gate.arriveAndWait();

    while (! audioDone.load())
        check();

    audioThread.join();
    check();

    EXPECT_EQ (faults, 0);
    EXPECT_GT (framesSeen, 0);
    EXPECT_EQ (lastTime, (double) lastPublished.load()); // the newest frame always arrives
    EXPECT_LT (skipped, numFrames);
}
