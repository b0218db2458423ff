#pragma once

#include "engine/StageChain.h"
#include "engine/VoiceEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace lyr
{
class KeyboardNoteFifo;
class NoteActivityState;
class RealtimeSampleBankStore;
class SpeakerIrConvolver;
class VoiceTelemetry;
struct ToneParameters;

// What a span of a block plays: its tone, the rate the reducer aims at and the speaker
// stage (none: the chain has no speaker stage).
struct SpanTone
{
    const ToneParameters& tone;
    float reducerRateHz;
    SpeakerIrConvolver* speaker;
};

// Answers, at the start of every span, what it plays. The plug-in switches programs
// here: it may close the chain's switch fade (the span then ends where the output is
// silent) and, once closed, restart the chain at the new tone.
class ISpanToneSource
{
public:
    virtual ~ISpanToneSource() = default;
    virtual SpanTone toneForSpan (StageChain& stages) noexcept = 0;
};

// One tone for every span, the reducer at the tone's own rate: the tools and benchmarks.
class FixedSpanTone final : public ISpanToneSource
{
public:
    FixedSpanTone (const ToneParameters& toneToPlay, SpeakerIrConvolver* speakerStage) noexcept
        : tone (toneToPlay), speaker (speakerStage)
    {
    }

    SpanTone toneForSpan (StageChain&) noexcept override;

private:
    const ToneParameters& tone;
    SpeakerIrConvolver* speaker;
};

// What the plug-in adds to a block beside its MIDI; each one may be absent.
struct BlockInputs
{
    // The bank the block plays is the store's current one, taken over at its start.
    RealtimeSampleBankStore* bankStore = nullptr;

    // The on-screen keyboard's notes, played from the block's first sample and shown.
    KeyboardNoteFifo* keyboard = nullptr;
    NoteActivityState* keyboardDisplay = nullptr;

    // Takes the voice-trace frames the editor draws, stamped nowMs.
    VoiceTelemetry* telemetry = nullptr;

    double nowMs = 0.0;
};

// The instrument below the plug-in: the voices and the chain after them, and the one
// walk of a block through both, which the plug-in, the tools and the benchmarks share.
// A block is walked in spans: a program switch ends a span where the fade out reaches
// silence, and the next span takes up the new program there and fades it in, so held
// notes come back within the fade's length instead of after the rest of a long block.
// Without a switch the block is one span. The per-block work of the voices comes first.
//
// Threads: prepare and reset while no block runs (prepareToPlay, releaseResources);
// renderBlock on the audio thread, allocating nothing and taking no lock.
class InstrumentEngine
{
public:
    // Voices and stages at this rate and block size, the stages switched as the tone has them.
    void prepare (double sampleRate, int maximumBlockSize, const ToneParameters& tone);

    // Stops every voice and empties every stage of the chain's own.
    void reset() noexcept;

    // Adds the block's voices into `buffer` and runs the chain over it, span by span.
    void renderBlock (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, ISpanToneSource& tones,
                      const BlockInputs& inputs = {}) noexcept;

    VoiceEngine& getVoices() noexcept { return voices; }
    const VoiceEngine& getVoices() const noexcept { return voices; }
    StageChain& getStages() noexcept { return stages; }
    const StageChain& getStages() const noexcept { return stages; }

private:
    VoiceEngine voices;
    StageChain stages;
    double preparedRate = 44100.0;

    // Audio-thread records: the on-screen keyboard generation last acted on, and samples
    // until the next voice-trace frame.
    std::int32_t keyboardGenerationSeen = 0;
    std::int32_t traceCountdown = 0;
};
} // namespace lyr
