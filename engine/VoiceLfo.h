#pragma once

#include "engine/VoiceEngineSettings.h"

#include <cstdint>

namespace lyr
{
// What a voice's LFO keeps fixed over one span of samples, worked out once at its start.
struct LfoPlan
{
    bool on = false;
    bool hasDepth = false;
    std::uint64_t delay = 0;
    double pitchDepthCents = 0.0;
    std::int32_t pitchStepCents = 0;
    float amplitudeDepth = 0.0f;
    double increment = 0.0;
    bool sine = false;
    double turnSin = 0.0;
    double turnCos = 1.0;
    // No pitch ratio of the span is above this (a bound, with room for rounding).
    double greatestRatio = 1.0;
};

// The pitch ratio and gain the LFO gives one sample.
struct LfoOutput
{
    double ratio = 1.0;
    float gain = 1.0f;
};

// One voice's LFO: its clock and phase from the note-on, the sine as a phasor rotated
// per sample within a span (started from the exact phase at every span, so its drift
// stays near 1e-12), and the last pitch offset with its ratio, so a steady offset
// costs no power per sample.
//
// Threads: part of a SamplerVoice; the audio thread calls everything, reset also
// while the host is not processing.
class VoiceLfo
{
public:
    // The longest run renderRun takes.
    static constexpr int maximumRun = 64;

    // Back to the note-on state: phase and clock at 0, no pitch offset.
    void reset() noexcept;

    // The plan for a span under these settings; starts the sine's phasor at the phase.
    LfoPlan beginSpan (const VoiceEngineSettings& settings, double outputRate) noexcept;

    // The output now, -1..1: 0 during the delay or when the LFO has no depth.
    double value (const VoiceEngineSettings& settings, double outputRate) const noexcept;

    // Past its delay and with some depth.
    bool isRunning (const VoiceEngineSettings& settings, double outputRate) const noexcept;

    double getPhase() const noexcept { return phase; }

    // The sample now, then the clock's step to the next one: the plain per-sample form.
    LfoOutput current (const LfoPlan& plan) noexcept;
    void advance (const LfoPlan& plan) noexcept;

    // What count pairs of current and advance give, into ratios and gains.
    void renderRun (const LfoPlan& plan, double* ratios, float* gains, int count) noexcept;

private:
    // Past the delay, a sine with unstepped pitch: the common case, without the
    // general run's per-sample tests.
    void renderSteadySine (const LfoPlan& plan, double* ratios, float* gains, int count) noexcept;
    void renderGeneral (const LfoPlan& plan, double* ratios, float* gains, int count) noexcept;

    double phase = 0.0;
    std::uint64_t clock = 0;
    double sinNow = 0.0;
    double cosNow = 1.0;
    double lastCents = 0.0;
    double lastRatio = 1.0;

    // The per-sample rotation for the last phase increment a span planned, and the
    // rotations by 0 .. maximumRun samples: a rate unchanged since the last span
    // keeps them.
    double turnIncrement = -1.0;
    double turnSin = 0.0;
    double turnCos = 1.0;
    double turnsSin[maximumRun + 1] {};
    double turnsCos[maximumRun + 1] {};

    // The plan's greatestRatio for the last depth and step, kept while they stay.
    double boundCents = 0.0;
    double boundRatio = 1.0 + 1.0e-9;
};
} // namespace lyr
