// A host thread calling program, state and rename entry points while the message
// thread runs the timer and asynchronous updates and an audio thread renders blocks.

#include "processor/VeloranOpalKeysAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

// The test passes if about 2.5 s of three threads calling in together ends without a hang, a crash
// or a non-finite sample, with no open transaction and a program index within 0 to 10.
TEST (ProcessorConcurrency, hostAudioAndMessageThreadsTogether)
{
    VeloranOpalKeysAudioProcessor processor;
    processor.prepareToPlay (48000.0, 128);

    // The blob is taken once, before any thread starts, so each restore in case 2 feeds back the
    // state the processor had right after prepareToPlay.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    std::atomic<bool> stop { false };

    std::thread host ([&] {
        // The fixed seed 7 makes the sequence of host calls the same in every run; only how the
        // three threads interleave varies.
        std::mt19937 random (7);

        // The loop makes at most 300 calls with a 0.5 ms sleep after each, so the host thread
        // usually finishes long before the main thread sets stop.
        for (int i = 0; i < 300 && ! stop.load(); ++i)
        {
            // There are six outcomes: cases 0 to 4, with 5 going to the default.
            switch (random() % 6)
            {
                case 0: processor.setCurrentProgram ((int) (random() % 11)); break;
                case 1:
                {
                    juce::MemoryBlock b;
                    processor.getStateInformation (b);
                    break;
                }
                case 2: processor.setStateInformation (saved.getData(), (int) saved.getSize()); break;
                case 3: (void) processor.getProgramName (processor.getCurrentProgram()); break;
                case 4: processor.changeProgramName (1, "x"); break;
                default: (void) processor.getTailLengthSeconds(); break;
            }

            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });

    // The audio thread reuses one buffer and one MidiBuffer and runs until stop is set.
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        int block = 0;

        while (! stop.load())
        {
            midi.clear();

            // Note-ons come every 40 blocks, on key 48 + block % 24. With block at 0, 40, 80 and
            // 120, the keys are 48, 64, 56 and then 48 again.
            if (block % 40 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 48 + block % 24, (juce::uint8) 90), 0);

            // All-notes-off follows 20 blocks after each note-on, so the voices keep starting and
            // stopping for the whole run.
            if (block % 40 == 20)
                midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);

            {
                // JUCE's client calls processBlock under its callback lock.
                const juce::ScopedLock lock (processor.getCallbackLock());
                processor.processBlock (buffer, midi);
            }

            // Every sample of every block is checked. ADD_FAILURE records the problem and lets the
            // loop go on.
            for (int ch = 0; ch < 2; ++ch)
                for (int s = 0; s < 128; ++s)
                    if (! std::isfinite (buffer.getSample (ch, s)))
                        ADD_FAILURE() << "non-finite output";

            ++block;
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    });

    // The main thread acts as the message thread. It pumps the dispatch loop in 10 ms slices for
    // 2500 ms, so that timer and asynchronous callbacks run alongside the other two threads.
    const auto end = juce::Time::getMillisecondCounter() + 2500;

    while (juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    stop = true;
    // The joins come after stop is set, so the checks below read the processor with no other
    // thread inside it.
    host.join();
    audio.join();

    // Whatever happened, the processor is consistent and answers.
    EXPECT_FALSE (processor.getProgramController().isTransactionInProgress());
    EXPECT_GE (processor.getCurrentProgram(), 0);
    EXPECT_LT (processor.getCurrentProgram(), 11);
    processor.releaseResources();
}
