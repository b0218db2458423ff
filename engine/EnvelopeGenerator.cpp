#include "engine/EnvelopeGenerator.h"

#include "engine/VectorClones.h"
#include "shared/ToneChoices.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace lyr
{
namespace
{
float clampUnit (float v) noexcept
{
    return std::clamp (v, 0.0f, 1.0f);
}

constexpr float finalFadeMs = 1.0f;
constexpr double inverseCurveDenominator = 1.0 / 0.99326205300091453; // 1 / (1 - e^-5)

// The four-lane loop of curvedRun over whole groups of four: lane[l] is the decay of
// sample j + l, each lane stepping by stride; returns the samples written, and leaves
// lane at the next group. Cloned for AVX2, where the four lanes are one register.
LYR_VECTOR_CLONES int curveLanes (double* lane, double stride, float from, float span, float* out, int run) noexcept
{
    int j = 0;
#if defined(__GNUC__)
    typedef double Doubles __attribute__ ((vector_size (32)));
    typedef float Floats __attribute__ ((vector_size (16)));
    const Doubles strides = { stride, stride, stride, stride };
    const Doubles ones = { 1.0, 1.0, 1.0, 1.0 };
    const Doubles scale = { inverseCurveDenominator, inverseCurveDenominator, inverseCurveDenominator,
                            inverseCurveDenominator };
    const Floats start = { from, from, from, from };
    const Floats size = { span, span, span, span };
    Doubles decay = { lane[0], lane[1], lane[2], lane[3] };

    for (; j + 4 <= run; j += 4)
    {
        const Floats v = start + size * __builtin_convertvector((ones - decay) * scale, Floats);
        std::memcpy (out + j, &v, sizeof v);
        decay *= strides;
    }

    for (int l = 0; l < 4; ++l)
        lane[l] = decay[l];
#endif
    return j;
}
} // namespace

float EnvelopeGenerator::exponentialShape (float x) noexcept
{
    constexpr float denominator = 1.0f - 0.006737947f; // 1 - e^-5
    return (1.0f - std::exp (-5.0f * x)) / denominator;
}

std::int32_t EnvelopeGenerator::stageLengthFor (float ms) const noexcept
{
    // Computed in single precision as the stage lengths always have been, so a given
    // time gives the same sample count everywhere; the default rounding mode rounds
    // ties to even.
    const float samples = std::nearbyint ((float) sampleRate * std::max (ms, 0.0f) * 0.001f);

    if (! (samples >= 1.0f))
        return 1;

    if (samples >= (float) std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();

    return (std::int32_t) samples;
}

void EnvelopeGenerator::prepare (double newSampleRate) noexcept
{
    sampleRate = std::max (newSampleRate, 1.0);
    reset();
}

void EnvelopeGenerator::reset() noexcept
{
    goIdle();
}

void EnvelopeGenerator::goIdle() noexcept
{
    stage = idle;
    value = 0.0f;
    stageStart = 0.0f;
    stageTarget = 0.0f;
    stageLength = 1;
}

void EnvelopeGenerator::beginStage (std::int32_t length) noexcept
{
    stagePosition = 0;
    stageLength = length;
    curveDecay = 1.0;
    curveFactor = std::exp (-5.0 / (double) length);
    inverseLength = 1.0 / (double) length;
}

void EnvelopeGenerator::takeSettings (const EnvelopeSettings& newSettings) noexcept
{
    settings = newSettings;
    settings.sustainLevel = clampUnit (settings.sustainLevel);
    settings.releaseMinimumLevel = clampUnit (settings.releaseMinimumLevel);
}

void EnvelopeGenerator::trigger (const EnvelopeSettings& newSettings) noexcept
{
    takeSettings (newSettings);
    stage = attack;
    value = 0.0f;
    stageStart = 0.0f;
    stageTarget = 1.0f;
    beginStage (stageLengthFor (settings.attackMs));
}

void EnvelopeGenerator::setParameters (const EnvelopeSettings& newSettings) noexcept
{
    takeSettings (newSettings);

    if (stage == sustain)
        value = settings.sustainLevel;
}

void EnvelopeGenerator::startFinalFade (float from) noexcept
{
    stage = finalFade;
    stageStart = from;
    stageTarget = 0.0f;
    beginStage (stageLengthFor (finalFadeMs));
}

void EnvelopeGenerator::noteOff() noexcept
{
    if (stage != attack && stage != decay && stage != sustain)
        return;

    const float minimum = settings.releaseMinimumLevel;

    if (minimum > 0.0f && minimum >= value)
    {
        startFinalFade (value);
        return;
    }

    stage = release;
    stageStart = value;
    stageTarget = minimum;
    beginStage (stageLengthFor (settings.releaseMs));
}

float EnvelopeGenerator::advanceStage() noexcept
{
    const std::int32_t k = stagePosition + 1;
    const float x = clampUnit ((float) ((double) k * inverseLength));

    float shape = x;

    if (stage == finalFade)
        shape = 0.5f - 0.5f * std::cos (3.14159265358979323846f * x);
    else
    {
        const std::int32_t curve = stage == attack ? settings.attackCurve
            : stage == decay                       ? settings.decayCurve
                                                   : settings.releaseCurve;
        curveDecay *= curveFactor; // e^(-5 k / stageLength)

        if (choiceOf<EnvelopeCurve> (curve) != EnvelopeCurve::linear)
            shape = (float) ((1.0 - curveDecay) * inverseCurveDenominator);
    }

    value = stageStart + (stageTarget - stageStart) * shape;
    stagePosition = k;

    if (k < stageLength)
        return value;

    value = stageTarget;

    switch (stage)
    {
        case attack:
            stage = decay;
            stageStart = 1.0f;
            stageTarget = settings.sustainLevel;
            beginStage (stageLengthFor (settings.decayMs));
            return 1.0f;

        case decay:
            stage = sustain;
            return settings.sustainLevel;

        case release:
            if (settings.releaseMinimumLevel > 0.0f)
            {
                startFinalFade (stageTarget);
                return value;
            }

            goIdle();
            return 0.0f;

        default:
            goIdle();
            return 0.0f;
    }
}

// A curved stage's values for run samples. The decay's product, one factor per
// sample, is a chain each sample waits on; the values come from four lanes instead,
// each stepping by the fourth power, which part from the chain by a few roundings of
// a double (far below a float's). The chain itself still runs, on its own and
// unrolled, so the stage's state and the last value are exactly those of nextSample.
void EnvelopeGenerator::curvedRun (float* out, int run, float from, float span) noexcept
{
    const double factor = curveFactor;
    double lane[4];
    lane[0] = curveDecay * factor;
    for (int l = 1; l < 4; ++l)
        lane[l] = lane[l - 1] * factor;

    const int j = curveLanes (lane, (factor * factor) * (factor * factor), from, span, out, run);

    for (int l = 0; j + l < run; ++l)
        out[j + l] = from + span * (float) ((1.0 - lane[l]) * inverseCurveDenominator);

    double chain = curveDecay;
    int k = 0;
    for (; k + 4 <= run; k += 4)
        chain = chain * factor * factor * factor * factor; // left to right: the chain's order
    for (; k < run; ++k)
        chain *= factor;

    curveDecay = chain;
    value = from + span * (float) ((1.0 - chain) * inverseCurveDenominator);
    out[run - 1] = value;
}

template <bool stopWhenIdle, bool store>
int EnvelopeGenerator::renderRun (float* out, int count) noexcept
{
    int i = 0;

    while (i < count)
    {
        if (stage == idle)
        {
            if (store)
                out[i] = 0.0f;
            ++i;

            if (stopWhenIdle)
                return i;

            if (store)
                for (; i < count; ++i)
                    out[i] = 0.0f;
            return count;
        }

        if (stage == sustain)
        {
            value = settings.sustainLevel;
            if (store)
                for (; i < count; ++i)
                    out[i] = value;
            return count;
        }

        // The samples before the one that completes the stage, with the stage's
        // constants held; the completing sample takes the general path below.
        const int run = std::min (count - i, stageLength - stagePosition - 1);

        if (run > 0 && stage != finalFade)
        {
            const std::int32_t curve = stage == attack ? settings.attackCurve
                : stage == decay                       ? settings.decayCurve
                                                       : settings.releaseCurve;
            const float from = stageStart;
            const float span = stageTarget - stageStart;
            const bool curved = choiceOf<EnvelopeCurve> (curve) != EnvelopeCurve::linear;

            if (! store)
            {
                // A few samples cost less by multiplication than by a power.
                if (run <= 16)
                    for (int j = 0; j < run; ++j)
                        curveDecay *= curveFactor;
                else
                    curveDecay *= std::pow (curveFactor, (double) run);
                const std::int32_t k = stagePosition + run;
                value = from + span * (curved ? (float) ((1.0 - curveDecay) * inverseCurveDenominator) : clampUnit ((float) ((double) k * inverseLength)));
            }
            else if (curved)
            {
                curvedRun (out + i, run, from, span);
            }
            else
            {
                float* const o = out + i;
                double decayNow = curveDecay;
                const double factor = curveFactor;
                const double inverse = inverseLength;
                const std::int32_t k0 = stagePosition + 1;

                for (int j = 0; j < run; ++j)
                {
                    decayNow *= factor; // kept in step for a curve switched on mid-stage
                    o[j] = from + span * clampUnit ((float) ((double) (k0 + j) * inverse));
                }

                curveDecay = decayNow;
                value = o[run - 1];
            }

            stagePosition += run;
            i += run;
            continue;
        }

        const float v = advanceStage();
        if (store)
            out[i] = v;
        ++i;

        if (stopWhenIdle && stage == idle)
            return i;
    }

    return i;
}

int EnvelopeGenerator::renderUntilIdle (float* out, int count) noexcept
{
    return renderRun<true, true> (out, count);
}

void EnvelopeGenerator::render (float* out, int count) noexcept
{
    renderRun<false, true> (out, count);
}

void EnvelopeGenerator::skip (int count) noexcept
{
    renderRun<false, false> (nullptr, count);
}

EnvelopeSnapshot EnvelopeGenerator::snapshot() const noexcept
{
    EnvelopeSnapshot s;
    const float progress = clampUnit ((float) stagePosition / (float) std::max (stageLength, 1));
    const float attackPlusDecay = std::max (settings.attackMs + settings.decayMs, 0.001f);

    switch (stage)
    {
        case attack: s.timelinePosition = settings.attackMs * progress / attackPlusDecay; break;
        case decay: s.timelinePosition = (settings.attackMs + settings.decayMs * progress) / attackPlusDecay; break;
        case release: s.timelinePosition = progress; break;
        default: s.timelinePosition = 1.0f; break;
    }

    s.level = value;
    s.releasing = stage == release || stage == finalFade;
    s.stage = stage;
    s.stageProgress = progress;
    s.stageLengthMs = (float) ((double) stageLength * 1000.0 / sampleRate);
    return s;
}
} // namespace lyr
