#pragma once

#include "engine/VoiceEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace lyr
{
// Renders the voices over [start, start + length) of the block, dispatching from
// `nextEvent` on every MIDI event that falls before the span's end at its own sample
// (events at or past the block's end go to the block's last span). Spans taken in
// order over a whole block give what VoiceEngine::renderBlock gives for it.
//
// Threads: the audio thread, inside processBlock. No allocation.
void renderVoiceSpan (VoiceEngine& voices, juce::AudioBuffer<float>& block, int start, int length,
                      const juce::MidiBuffer& midi, juce::MidiBufferIterator& nextEvent,
                      const VoiceEngineSettings& settings) noexcept;
} // namespace lyr
