#pragma once

#include "engine/EnvelopeSnapshot.h"

#include <array>
#include <cstdint>

namespace lyr
{
// One sounding voice as the live curves see it.
struct VoiceTraceSlot
{
    std::uint64_t serial = 0; // the voice's note-on serial; follows a voice across frames
    std::int32_t note = -1;   // MIDI key; -1 in an empty slot
    EnvelopeSnapshot amp;     // amplitude envelope, as heard (retrigger fade and quantisation applied)
    EnvelopeSnapshot filter;  // filter envelope
    float lfoPhase = 0.0f;    // 0..1
    float lfoValue = 0.0f;    // 0 when the LFO is off
    bool lfoActive = false;
    bool filterActive = false;
};

// A picture of every sounding voice at one block. Only the first `count` slots are
// valid; the slots behind them may hold stale voices from an earlier capture.
struct VoiceTraceFrame
{
    static constexpr int maxSlots = 256;

    std::array<VoiceTraceSlot, maxSlots> slots {};
    std::int32_t count = 0;
    double timeMs = 0.0; // block time on juce::Time::getMillisecondCounterHiRes

    // Back to the state of a frame nobody has written: empty slots, count 0, time 0.
    void clear() noexcept
    {
        slots.fill (VoiceTraceSlot {});
        count = 0;
        timeMs = 0.0;
    }
};
} // namespace lyr
