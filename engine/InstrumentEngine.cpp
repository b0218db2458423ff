/*
 * Renders one block by walking it in spans. Each span asks the tone source what it plays, may be
 * cut short where a closing switch fade goes silent, has the voices add into it and then has the
 * stage chain process only that span. The bank and the on-screen keyboard are taken only on the
 * first span. After the last span, one voice-trace step covers the whole block, using the settings
 * of the last span.
 */
#include "engine/InstrumentEngine.h"

#include "engine/KeyboardNoteDrain.h"
#include "engine/RealtimeSampleBankStore.h"
#include "engine/VoiceEngineSettings.h"
#include "engine/VoiceTraceCadence.h"

#include <algorithm>

namespace lyr
{
SpanTone FixedSpanTone::toneForSpan (StageChain&) noexcept
{
    return { tone, tone.reducerSampleRateHz, speaker };
}

void InstrumentEngine::prepare (double sampleRate, int maximumBlockSize, const ToneParameters& tone)
{
    preparedRate = sampleRate;
    voices.prepare (sampleRate, maximumBlockSize);
    stages.prepare (sampleRate, tone);
}

void InstrumentEngine::reset() noexcept
{
    voices.resetAll();
    stages.reset();
}

void InstrumentEngine::renderBlock (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                                    ISpanToneSource& tones, const BlockInputs& inputs) noexcept
{
    const int total = buffer.getNumSamples();
    auto nextEvent = midi.cbegin();
    VoiceEngineSettings settings;
    int start = 0;

    voices.beginBlock (total);

    do
    {
        const auto span = tones.toneForSpan (stages);
        const auto& tone = span.tone;
        const auto& fade = stages.getSwitchFade();
        int length = total - start;

        // A span stops where a closing fade reaches silence, so the next toneForSpan can restart
        // the chain at the new tone there. For example, with total 512 and 100 samples until
        // closed, the first span covers 0..99 and the next starts at 100.
        if (fade.isClosing() && ! fade.isClosed())
            length = std::min (length, fade.samplesUntilClosed());

        voices.setPolyphony (tone.polyphony);

        // This runs on the first span only, so the bank changes and keyboard notes are taken once
        // per block and start at its first sample.
        if (start == 0 && inputs.bankStore != nullptr)
            voices.adoptBank (inputs.bankStore->acquireCurrentBank());

        settings = makeVoiceEngineSettings (tone);

        if (start == 0 && inputs.keyboard != nullptr && inputs.keyboardDisplay != nullptr)
            drainKeyboardNotes (*inputs.keyboard, keyboardGenerationSeen, *inputs.keyboardDisplay, inputs.nowMs,
                                [this, &settings] (int note, int velocity) {
                                    voices.handleKeyboardNote (note, velocity, settings);
                                });

        voices.renderSpan (buffer, start, length, midi, nextEvent, settings);

        // A single span covering the whole block is processed in place; any other span gets a view
        // that starts at its offset.
        if (start == 0 && length == total)
        {
            stages.process (buffer, tone, span.reducerRateHz, span.speaker);
        }
        else
        {
            // Refers to the block's own channels; a view takes no allocation.
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
            stages.process (view, tone, span.reducerRateHz, span.speaker);
        }

        start += length;
    } while (start < total);

    // The trace frame uses the settings of the block's last span.
    if (inputs.telemetry != nullptr)
        stepVoiceTrace (*inputs.telemetry, traceCountdown, total, preparedRate, inputs.nowMs,
                        [this, &settings] (VoiceTraceFrame& frame) { voices.captureTraceFrame (frame, settings); });
}
} // namespace lyr
