// Block rendering must not allocate. A counting allocator, armed only on the thread
// and around the blocks under test: in plain builds malloc itself is counted (JUCE's
// containers allocate with malloc, not with operator new); under AddressSanitizer,
// which owns malloc, the global operator new. ThreadSanitizer owns malloc too and
// does not tolerate a replacement, so nothing is counted there.

#include "processor/VeloranOpalKeysAudioProcessor.h"
#include "shared/ToneParameters.h"
#include "support/SyntheticBank.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
// Armed per thread: JUCE's timer thread may allocate while the test renders.
thread_local bool countingArmed = false;
// Only a thread whose countingArmed flag is set adds to this count. It is read on the test thread
// after counting has been turned off.
std::atomic<long> allocationsWhileArmed { 0 };

// Every replaced allocator calls this. It is marked maybe_unused because under ThreadSanitizer no
// replacement exists to call it.
[[maybe_unused]] void countAllocation() noexcept
{
    if (countingArmed)
        allocationsWhileArmed.fetch_add (1, std::memory_order_relaxed);
}

#if defined(__SANITIZE_THREAD__)
// Under ThreadSanitizer both tests skip instead of passing with a count that was never taken.
constexpr bool allocationsAreCounted = false;
#else
constexpr bool allocationsAreCounted = true;
#endif
} // namespace

#if defined(__SANITIZE_ADDRESS__)
namespace
{
// A zero-byte request is turned into one byte, so operator new still returns a distinct non-null
// pointer. If malloc fails, bad_alloc is thrown, as the throwing form of new must.
void* countedAllocation (std::size_t size)
{
    countAllocation();

    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return countedAllocation (size); }
void* operator new[] (std::size_t size) { return countedAllocation (size); }
// The nothrow forms turn any exception into nullptr instead.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return countedAllocation (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return countedAllocation (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
// Every replaced new takes its memory from malloc, so delete releases it with free. The sized
// forms ignore the size. Frees are not counted.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
#elif ! defined(__SANITIZE_THREAD__)
extern "C"
{
    // These are glibc's own allocator entry points. The replacements forward to them, so they
    // never call back into themselves.
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);

    void* malloc (std::size_t size)
    {
        countAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        countAllocation();
        return __libc_calloc (count, size);
    }

    // Every realloc is counted, even one that could reuse the existing block.
    void* realloc (void* p, std::size_t size)
    {
        countAllocation();
        return __libc_realloc (p, size);
    }
}
#endif

TEST (VoiceEngineAllocation, renderingTwoHundredFiftySixVoicesWithOrdinaryMidiAllocatesNothing)
{
    if (! allocationsAreCounted)
        GTEST_SKIP() << "allocations are not counted under ThreadSanitizer";

    // Keys 0 to 63 use the first sample, which is looped, and keys 64 to 127 use the second.
    auto bank = lyr::test::makeBank (
        { lyr::test::withLoop (lyr::test::makeSample (lyr::test::sineWave (4800, 0.01)), 100, 4700, 64),
          lyr::test::makeSample (lyr::test::sineWave (2000, 0.02), 44100.0, 60, 24, lyr::test::sineWave (2000, 0.03)) },
        { lyr::test::makeRegion (0, 63, 0), lyr::test::makeRegion (64, 127, 1) });
    bank->samples[0].rateSegments.push_back ({ 0.0, 2000.0, 40000.0, 50000.0, 0.0, 2000.0 });

    lyr::VoiceEngine engine;
    engine.prepare (48000.0, 256);
    engine.setBank (bank.get());
    engine.setPolyphony (256);

    lyr::ToneParameters tone;
    tone.filterEnvelopeAmountOctaves = 2.0f;
    tone.lfoPmdCents = 50.0f;
    tone.lfoAmd = 0.2f;
    tone.triggerDelayMs = 1.0f;
    tone.retriggerCutoffEnabled = true;
    tone.retriggerCutoffMs = 5.0f;
    tone.envelopeQuantizationLevels = 64;
    tone.sampleBitDepth = 12;

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    // Storage is reserved up front, so the addEvent calls inside the armed blocks never need to
    // grow the buffer.
    midi.ensureSize (4096);
    lyr::VoiceTraceFrame frame;

    // Adds 40 note-ons, six samples apart (0 to 234), each followed one sample later by a note-off
    // on a shifted channel and note; block 1 strikes notes 40 to 79. The sustain pedal toggles
    // every block, and blocks 4, 9, 14 and so on add all-notes-off on channel 2.
    auto fillMidi = [&] (int block) {
        midi.clear();
        for (int k = 0; k < 40; ++k)
        {
            const int note = (block * 40 + k) % 128;
            midi.addEvent (juce::MidiMessage::noteOn (1 + k % 16, note, (juce::uint8) (20 + k * 2)), k * 6);
            midi.addEvent (juce::MidiMessage::noteOff (1 + (k + 3) % 16, (note + 64) % 128), k * 6 + 1);
        }
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, block % 2 == 0 ? 127 : 0), 250);
        if (block % 5 == 4)
            midi.addEvent (juce::MidiMessage::allNotesOff (2), 251);
    };

    int mode = 0;
    // mode walks through interpolation modes 0 to 3, with FIR order 0 for modes 0 to 3 and 32 for
    // 4 to 7. For example, mode 5 gives interpolation 1 and order 32, so blocks 1 to 23 cover
    // every combination while counting is on.
    auto renderOne = [&] (int block) {
        auto tuned = tone;
        tuned.sampleInterpolationMode = mode % 4;
        tuned.sampleFirOrder = (mode / 4) % 2 == 0 ? 0 : 32;
        const auto settings = lyr::makeVoiceEngineSettings (tuned);
        fillMidi (block);
        buffer.clear();
        engine.handleKeyboardNote (block % 128, 90, settings);
        engine.renderBlock (buffer, midi, settings);
        engine.captureTraceFrame (frame, settings);
    };

    // This block runs before counting is armed, so any allocations made on a first call are
    // allowed.
    renderOne (0); // a first block as a host's first call

    countingArmed = true;
    for (int block = 1; block < 24; ++block)
    {
        mode = block;
        renderOne (block);
    }
    // Lowering polyphony mid-stream must not allocate either. Voices above the new limit keep
    // ringing, which the check below confirms by expecting more than 8 active voices.
    engine.setPolyphony (8);
    renderOne (24);
    countingArmed = false;

    EXPECT_EQ (allocationsWhileArmed.load(), 0);
    EXPECT_GT (engine.getNumActiveVoices(), 8);

    // The bank is dropped and the engine reset only after counting has stopped.
    engine.setBank (nullptr);
    engine.resetAll();
}

TEST (VoiceEngineAllocation, processBlockWithTheWholeChainAllocatesNothing)
{
    if (! allocationsAreCounted)
        GTEST_SKIP() << "allocations are not counted under ThreadSanitizer";

    VeloranOpalKeysAudioProcessor processor;
    auto bank = lyr::test::makeBank (
        { lyr::test::withLoop (lyr::test::makeSample (lyr::test::sineWave (4800, 0.01)), 100, 4700, 64) },
        { lyr::test::makeRegion (0, 127, 0) });
    juce::String error;
    // The bank is handed over to the store. On failure, error holds the reason and is printed.
    ASSERT_TRUE (processor.getBankStore().publishBank (error, std::move (bank))) << error;

    // Takes a value in the parameter's own units and converts it to the 0 to 1 form before setting
    // it.
    auto set = [&processor] (const char* id, float value) {
        auto* p = processor.getParameterTree().getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    };

    // Every stage on, 256 voices.
    set ("polyphony", 256.0f);
    set ("reverbEnabled", 1.0f);
    set ("reducerPostFilterEnabled", 1.0f);
    set ("reducerMode", 2.0f);
    set ("lfoPmdCents", 30.0f);
    processor.getVoiceTelemetry().setEnabled (true);
    // Parameters are set before prepareToPlay, so preparation sees the whole chain switched on.
    processor.prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    auto renderBlock = [&] (int block) {
        midi.clear();

        for (int k = 0; k < 20; ++k)
            midi.addEvent (juce::MidiMessage::noteOn (1 + k % 16, (block * 20 + k) % 128, (juce::uint8) 90), k * 12);

        midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, block % 2 == 0 ? 127 : 0), 250);
        // An on-screen key is pushed every block, so the keyboard FIFO path runs while counting
        // too.
        processor.getKeyboardFifo().push (block % 128, 100);
        processor.processBlock (buffer, midi);
    };

    renderBlock (0);

    countingArmed = true;
    for (int block = 1; block < 30; ++block)
        renderBlock (block);
    countingArmed = false;

    EXPECT_EQ (allocationsWhileArmed.load(), 0);
    // Non-zero output shows that the counted blocks actually produced sound.
    EXPECT_GT (buffer.getMagnitude (0, 256), 0.0f);
    processor.releaseResources();
}
