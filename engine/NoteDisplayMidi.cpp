/*
 * Turns a block's raw MIDI into updates of a NoteActivityState. Each event's sample offset becomes
 * a time in milliseconds. Note messages then set or clear their channel's bit, the all-notes
 * controllers clear the channel's bit on every note, and a 0xFF status releases everything.
 */
#include "engine/NoteDisplayMidi.h"

namespace lyr
{
namespace
{
bool isAllNotesController (int controller) noexcept
{
    // All sound off, all notes off and the mode messages that imply it. Reset all
    // controllers (121) and local control (122) leave the keys alone.
    return controller == 120 || (controller >= 123 && controller <= 127);
}
} // namespace

double noteDisplayEventTimeMs (int samplePosition, double blockStartMs, double sampleRate) noexcept
{
    // For example, position 441 at 44100 Hz gives 441 x 1000 / 44100 = 10 ms after blockStartMs.
    const double rate = sampleRate >= 1.0 ? sampleRate : 1.0;
    const double position = samplePosition > 0 ? (double) samplePosition : 0.0;
    return position * 1000.0 / rate + blockStartMs;
}

void recordNoteDisplayEvent (NoteActivityState& state, const std::uint8_t* data, int numBytes,
                             double timeMs) noexcept
{
    if (data == nullptr || numBytes <= 0)
        return;

    state.setLastActivityTime (timeMs);

    const int status = data[0];
    const int kind = status & 0xf0;
    const int channel = status & 0x0f;

    if (numBytes >= 3 && (kind == 0x80 || kind == 0x90))
    {
        // Data bytes have the top bit clear, so a malformed note message is dropped here, after it
        // has already counted as activity.
        if (data[1] >= 0x80 || data[2] >= 0x80)
            return;

        // A note-on with velocity 0 counts as a note-off.
        const bool on = kind == 0x90 && data[2] != 0;
        state.updateNote (data[1], 1u << channel, on, timeMs);
        return;
    }

    if (numBytes >= 3 && kind == 0xb0)
    {
        if (isAllNotesController (data[1]))
            state.releaseChannel (channel, timeMs);

        return;
    }

    if (status == 0xff)
        state.releaseAll (timeMs);
}

void recordNoteDisplayMidi (NoteActivityState& state, const juce::MidiBuffer& midi,
                            double blockStartMs, double sampleRate) noexcept
{
    for (const auto metadata : midi)
        recordNoteDisplayEvent (state, metadata.data, metadata.numBytes,
                                noteDisplayEventTimeMs (metadata.samplePosition, blockStartMs, sampleRate));
}
} // namespace lyr
