#pragma once

#include "engine/EnvelopeGenerator.h"

#include <cstdint>

namespace lyr
{
struct ToneParameters;

// The part of the tone the voice engine reads, taken once per block so every voice
// of the block sees the same values. A plain record built on the audio thread by
// processBlock and passed down by reference; nothing keeps it across blocks.
struct VoiceEngineSettings
{
    EnvelopeSettings amplitudeEnvelope;
    bool retriggerCutoffEnabled = false;
    float retriggerCutoffMs = 0.0f;
    float triggerDelayMs = 0.0f;
    bool filterEnabled = true;
    std::int32_t filterType = 1;
    float filterCutoffHz = 9000.0f;
    float filterVelocityMinimumPercent = 100.0f;
    std::int32_t filterVelocityMode = 0;
    float filterQ = 0.7f;
    EnvelopeSettings filterEnvelope;
    float filterEnvelopeAmountOctaves = 0.0f;
    double standardPitchRatio = 1.0;
    std::int32_t velocityCurve = 0;
    float velocitySensitivity = 0.75f;
    std::int32_t sampleBitDepth = 16;
    std::int32_t sampleInterpolationMode = 1;
    std::int32_t sampleFirOrder = 0;
    std::int32_t envelopeQuantizationLevels = 0;
    bool lfoEnabled = true;
    std::int32_t lfoWaveform = 0;
    std::int32_t lfoPitchQuantizationCents = 0;
    float lfoRateHz = 5.0f;
    float lfoDelayMs = 0.0f;
    float lfoPmdCents = 0.0f;
    float lfoAmd = 0.0f;
};

// The block's settings from a tone record: integer and switch values unchanged, the
// filter envelope's release minimum at 0, and the standard-pitch offset turned into
// a playback ratio (2^(cents / 1200), in double precision). Audio thread; no allocation.
VoiceEngineSettings makeVoiceEngineSettings (const ToneParameters& tone) noexcept;
} // namespace lyr
