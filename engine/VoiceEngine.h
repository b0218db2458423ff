#pragma once

#include "engine/PendingNote.h"
#include "engine/SamplerVoice.h"
#include "engine/StretchedTableCache.h"
#include "engine/VoiceEngineSettings.h"
#include "engine/VoiceTraceFrame.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <memory>

namespace lyr
{
struct SampleBank;
struct BankRegion;

// The sampler: turns the block's MIDI and the on-screen keyboard's notes into voices
// playing regions of the held bank, and adds them into the output buffer.
//
// Threads: the processor owns one. After construction only the audio thread calls
// it (processBlock), except prepare and resetAll, which prepareToPlay and
// releaseResources run while the host is not processing. Nothing here allocates,
// locks or frees after construction and prepare; bank references are taken with an
// interlocked increment and dropped with SampleBank::releaseRealtimeReference, so a
// bank is never freed on the audio thread.
class VoiceEngine
{
public:
    static constexpr int maxVoices = 256;
    static constexpr int maxPendingNotes = 512;
    static constexpr int numMidiChannels = 16;
    static constexpr int keyboardChannel = 17; // the on-screen keyboard's own channel
    static constexpr float maxDelayMs = 20000.0f;

    // Voices taken over for a new note, and voices of a bank that was replaced, fade out
    // over this long instead of stopping at once; taken-over ones fade in slots of their
    // own beside the pool, so the new note can start at once.
    static constexpr double takeOverFadeSeconds = 0.005;
    static constexpr int maxFadingVoices = 32;

    VoiceEngine();
    ~VoiceEngine();

    VoiceEngine (const VoiceEngine&) = delete;
    VoiceEngine& operator= (const VoiceEngine&) = delete;

    // prepareToPlay: rate and block size for every voice (and, the first time in the
    // process, the windowed readers' tables); then resetAll.
    void prepare (double newSampleRate, int maximumBlockSize);

    // Stops every voice, cancels every pending note and lifts every sustain pedal.
    void resetAll() noexcept;

    // Voices 0 .. count - 1 (count clamped to 1..256) may take new notes; sounding
    // voices above a lowered count are released and ring out.
    void setPolyphony (int count) noexcept;

    // Takes over a reference the caller already counted (the store's acquire) as the
    // held bank; drops the previous held bank's reference, or the extra one when the
    // bank is the same.
    void adoptBank (SampleBank* bank) noexcept;

    // Holds the bank (or none) with a reference of its own, dropping the previous one.
    void setBank (SampleBank* bank) noexcept;

    // One entry of the on-screen keyboard queue, on channel 17: a negative note
    // releases every on-screen note, a note above 127 is ignored, velocity below 1 is
    // a release, else a note-on with velocity min(velocity, 127) / 127. Takes effect
    // at the first sample of the block being rendered next.
    void handleKeyboardNote (int note, int velocity, const VoiceEngineSettings& settings) noexcept;

    // The voices alone over a whole block: beginBlock, then one span of it. The
    // instrument's walk (InstrumentEngine::renderBlock) makes the same two calls.
    void renderBlock (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                      const VoiceEngineSettings& settings) noexcept;

    // What every block owes the voices once, before its first span, whatever the span
    // count: the allowance for fitting the stretched tables' intervals, which reads
    // above a sample's root then go through. A block without it never fits one.
    void beginBlock (int blockSamples) noexcept;

    // Renders the voices over [start, start + length) of the block, dispatching from
    // `nextEvent` on every MIDI event that falls before the span's end at its own sample
    // (events at or past the block's end go to the block's last span). Spans taken in
    // order over a whole block, after beginBlock, give what renderBlock gives for it.
    void renderSpan (juce::AudioBuffer<float>& block, int start, int length, const juce::MidiBuffer& midi,
                     juce::MidiBufferIterator& nextEvent, const VoiceEngineSettings& settings) noexcept;

    // Renders a span with no MIDI in it, starting delayed notes at their exact sample.
    void renderRange (juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                      const VoiceEngineSettings& settings) noexcept;

    void handleMidiMessage (const juce::MidiMessage& message, const VoiceEngineSettings& settings) noexcept;

    // The same from the raw bytes of an event (never builds a juce::MidiMessage, which
    // would allocate for a long system-exclusive event).
    void handleMidiEvent (const juce::uint8* data, int numBytes, const VoiceEngineSettings& settings) noexcept;

    void noteOn (int channel, int note, float velocity, const VoiceEngineSettings& settings) noexcept;
    void noteOff (int channel, int note) noexcept;
    void allNotesOff (int channel, bool release) noexcept;

    // Index of the voice a new note takes: the first free one, else the quietest
    // releasable one, else the one with the oldest note-on (within the polyphony).
    int findVoiceToStart() const noexcept;

    // Fills frame with every active voice whose sample has not ended, in pool order.
    void captureTraceFrame (VoiceTraceFrame& frame, const VoiceEngineSettings& settings) const noexcept;

    // Read-only views, for the processor's bookkeeping and for tests.
    double getSampleRate() const noexcept { return sampleRate; }
    int getPolyphony() const noexcept { return polyphony; }
    SampleBank* getHeldBank() const noexcept { return heldBank; }
    std::uint64_t getNoteSerial() const noexcept { return noteSerial; }
    bool isSustainDown (int channel) const noexcept;
    const SamplerVoice& getVoice (int index) const noexcept { return *slots[(size_t) index]; }
    const PendingNote& getPendingNote (int index) const noexcept { return pendingNotes[(size_t) index]; }
    int getNumActiveVoices() const noexcept;
    int getNumActivePendingNotes() const noexcept { return activePendingCount; }
    const SamplerVoice& getFadingVoice (int index) const noexcept { return *fading[(size_t) index]; }

    // Intervals the stretched tables hold fitted now (0 before the first prepare).
    int getFittedStretchedIntervals() const noexcept
    {
        return stretchedTables != nullptr ? stretchedTables->fittedIntervals() : 0;
    }

private:
    const BankRegion* findRegion (const SampleBank& bank, int note, int lookupVelocity) const noexcept;
    void cancelPendingNote (PendingNote& pending) noexcept;
    void startPendingNote (PendingNote& pending, const VoiceEngineSettings& settings) noexcept;
    void sustainPedal (int channel, int value) noexcept;
    void fadeVoicesNotPlaying (const SampleBank* bank) noexcept;

    // The voice in pool slot `index`, after moving a sounding one out to fade.
    SamplerVoice& takeOver (int index) noexcept;

    SamplerVoice& voiceAt (int index) noexcept { return *slots[(size_t) index]; }
    const SamplerVoice& voiceAt (int index) const noexcept { return *slots[(size_t) index]; }

    static constexpr int voiceObjects = maxVoices + maxFadingVoices;
    static constexpr std::int32_t linearFade = 0;

    // Every voice object, allocated once; the pool and the fading slots point into it
    // and trade objects when a voice is taken over.
    // The voices' tables for fixed-step reads above the source rate, allocated by the
    // first prepare; declared first so it outlives the voices that point into it.
    std::unique_ptr<readkernels::StretchedTableCache> stretchedTables;

    std::unique_ptr<SamplerVoice[]> voices;
    std::array<SamplerVoice*, maxVoices> slots {};
    std::array<SamplerVoice*, maxFadingVoices> fading {};
    std::int32_t takeOverFadeSamples = 221;
    std::unique_ptr<PendingNote[]> pendingNotes;
    std::array<bool, numMidiChannels + 1> sustainDown {}; // index 1..16
    SampleBank* heldBank = nullptr;
    std::uint64_t noteSerial = 0;
    double sampleRate = 44100.0;
    int polyphony = 24;

    // Active entries of pendingNotes, so a block without delayed notes skips the pool.
    int activePendingCount = 0;
};
} // namespace lyr
