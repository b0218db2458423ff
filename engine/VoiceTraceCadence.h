#pragma once

#include "engine/VoiceTelemetry.h"

#include <cstdint>

namespace lyr
{
// How often the audio thread takes a voice-trace frame: about 60 per second of audio.
// Audio thread only; the countdown is the caller's own state (samples until the next
// frame), 0 while the ring is disabled.

// Samples between frames: sampleRate / 60 rounded to nearest with ties to even, at
// least 1 (735 at 44.1 kHz, 800 at 48 kHz). A rate that is not a positive finite
// number gives 1.
std::int32_t voiceTraceFramePeriod (double sampleRate) noexcept;

// Counts a block of numSamples off the countdown. When it runs out the caller should
// take a frame (if the ring has room) and the countdown is topped up by whole periods
// to 1..period. Returns whether a frame is due. A disabled ring holds the countdown at 0.
bool advanceVoiceTraceCountdown (std::int32_t& countdown, int numSamples, double sampleRate, bool enabled) noexcept;

// The whole per-block step: when a frame is due and the ring has room, a frame stamped
// timeMs is filled by capture (VoiceTraceFrame&), called in place, and published.
// Returns whether a frame was published.
template <typename Capture>
bool stepVoiceTrace (VoiceTelemetry& telemetry, std::int32_t& countdown, int numSamples, double sampleRate,
                     double timeMs, Capture&& capture) noexcept
{
    if (! advanceVoiceTraceCountdown (countdown, numSamples, sampleRate, telemetry.isEnabled()))
        return false;

    return telemetry.publishFrame (timeMs, capture);
}
} // namespace lyr
