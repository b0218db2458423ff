#pragma once

#include "engine/EnvelopeSnapshot.h"

#include <cstdint>

namespace lyr
{
// The shape of one envelope as a voice hands it over: times in milliseconds, levels
// 0..1, and a non-zero curve flag selecting the exponential shape for that stage.
struct EnvelopeSettings
{
    float attackMs = 5.0f;
    float decayMs = 120.0f;
    float sustainLevel = 0.8f;
    float releaseMs = 250.0f;
    std::int32_t attackCurve = 1;
    std::int32_t decayCurve = 1;
    std::int32_t releaseCurve = 1;
    float releaseMinimumLevel = 0.0f;
};

// A per-voice attack/decay/sustain/release envelope, advanced one sample at a time.
// The release aims at a minimum level; a non-zero minimum is followed by a 1 ms
// raised-cosine fade to silence so the voice still ends without a click.
// Audio thread only (prepare and reset while the host is not processing); never
// allocates or locks.
class EnvelopeGenerator
{
public:
    enum Stage : std::int32_t
    {
        idle = 0,
        attack = 1,
        decay = 2,
        sustain = 3,
        release = 4,
        finalFade = 5
    };

    void prepare (double newSampleRate) noexcept;
    void reset() noexcept;

    // Starts the attack from 0 with these settings.
    void trigger (const EnvelopeSettings& newSettings) noexcept;

    // Takes new settings without restarting: times apply from the next stage on, a new
    // sustain level applies at once while sustaining.
    void setParameters (const EnvelopeSettings& newSettings) noexcept;

    // Enters the release from attack, decay or sustain; ignored in any other stage.
    void noteOff() noexcept;

    float nextSample() noexcept
    {
        if (stage == idle)
            return 0.0f;

        if (stage == sustain)
        {
            value = settings.sustainLevel;
            return value;
        }

        return advanceStage();
    }

    // Writes what count calls of nextSample would return to out, stopping early
    // after the sample on which the envelope becomes (or already is) idle. Returns
    // how many values were written.
    int renderUntilIdle (float* out, int count) noexcept;

    // Writes what count calls of nextSample would return to out.
    void render (float* out, int count) noexcept;

    // Moves on as count calls of nextSample would, without the values between: a
    // stage's curve is advanced by a power instead of sample by sample, which agrees
    // with it to about 1e-15.
    void skip (int count) noexcept;

    EnvelopeSnapshot snapshot() const noexcept;

    std::int32_t getStage() const noexcept { return stage; }
    bool isIdle() const noexcept { return stage == idle; }
    bool isReleasing() const noexcept { return stage == release || stage == finalFade; }
    float getValue() const noexcept { return value; }
    double getSampleRate() const noexcept { return sampleRate; }
    const EnvelopeSettings& getSettings() const noexcept { return settings; }

    // Samples a stage of this many milliseconds lasts at the prepared rate (at least 1).
    std::int32_t stageLengthFor (float ms) const noexcept;

    // The exponential stage shape at fraction x of a stage: fast at first, flat at
    // the end, 0 at x = 0 and exactly 1 at x = 1. The retrigger fade shares it.
    static float exponentialShape (float x) noexcept;

private:
    void takeSettings (const EnvelopeSettings& newSettings) noexcept;
    void goIdle() noexcept;
    void startFinalFade (float from) noexcept;
    void beginStage (std::int32_t length) noexcept;
    float advanceStage() noexcept;
    template <bool stopWhenIdle, bool store>
    int renderRun (float* out, int count) noexcept;
    void curvedRun (float* out, int run, float from, float span) noexcept;

    double sampleRate = 44100.0;
    EnvelopeSettings settings;
    std::int32_t stage = idle;
    float value = 0.0f;
    float stageStart = 0.0f;
    float stageTarget = 0.0f;
    std::int32_t stageLength = 1;
    std::int32_t stagePosition = 0;

    // e^(-5 k / stageLength) for the current position k, kept by one multiplication
    // per sample instead of an exponential, and its per-sample factor.
    double curveDecay = 1.0;
    double curveFactor = 1.0;

    // 1 / stageLength, so a stage's fraction is a multiplication.
    double inverseLength = 1.0;
};
} // namespace lyr
