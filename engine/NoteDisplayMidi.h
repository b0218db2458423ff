#pragma once

#include "engine/NoteActivityState.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace lyr
{
// The note display's view of a block's MIDI: which keys the host's notes hold down,
// and when. Audio thread only (the writer of the NoteActivityState). The buffer is
// only read; the voice engine walks the same events for sound.

// When an event at samplePosition of a block takes effect, in milliseconds on the
// block's clock: a negative position counts as the block's start, and a rate below
// 1 Hz (or not a number) counts as 1 Hz.
double noteDisplayEventTimeMs (int samplePosition, double blockStartMs, double sampleRate) noexcept;

// One raw MIDI event at its time: note on/off per channel, the all-notes controllers
// (120, 123 to 127) per channel, and a 0xFF status (system reset, or a meta event
// that reached the buffer) releasing everything. Any event with bytes counts as
// activity; an event without bytes is ignored.
void recordNoteDisplayEvent (NoteActivityState& state, const std::uint8_t* data, int numBytes,
                             double timeMs) noexcept;

// Every event of the block in order, each stamped with noteDisplayEventTimeMs.
void recordNoteDisplayMidi (NoteActivityState& state, const juce::MidiBuffer& midi,
                            double blockStartMs, double sampleRate) noexcept;
} // namespace lyr
