#include "engine/VoiceLfo.h"

#include "engine/VectorClones.h"
#include "shared/ToneChoices.h"

#include <algorithm>
#include <cmath>

namespace lyr
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// sin(2 pi phase) for a phase in 0..1, by quadrant symmetry and a Taylor series that
// is exact to about 1e-13 on the remaining quarter wave: far cheaper per sample than
// the library sine, and far below anything audible in an LFO.
double lfoSine (double phase) noexcept
{
    double t = phase - std::floor (phase + 0.5); // -0.5 .. 0.5
    if (t > 0.25)
        t = 0.5 - t;
    else if (t < -0.25)
        t = -0.5 - t;

    const double x = 2.0 * pi * t;
    const double x2 = x * x;
    double r = 1.0 - x2 * (1.0 / 272.0);
    r = 1.0 - x2 * (1.0 / 210.0) * r;
    r = 1.0 - x2 * (1.0 / 156.0) * r;
    r = 1.0 - x2 * (1.0 / 110.0) * r;
    r = 1.0 - x2 * (1.0 / 72.0) * r;
    r = 1.0 - x2 * (1.0 / 42.0) * r;
    r = 1.0 - x2 * (1.0 / 20.0) * r;
    r = 1.0 - x2 * (1.0 / 6.0) * r;
    return x * r;
}

// (2 / pi) asin (sin (2 pi phase)) written out: the triangle through 0, 1, 0, -1.
double lfoTriangle (double phase) noexcept
{
    if (phase < 0.25)
        return 4.0 * phase;
    if (phase < 0.75)
        return 2.0 - 4.0 * phase;
    return 4.0 * phase - 4.0;
}

double lfoShape (double phase, std::int32_t waveform) noexcept
{
    return choiceOf<LfoWaveform> (waveform) == LfoWaveform::triangle ? lfoTriangle (phase) : lfoSine (phase);
}

// 2^(cents / 1200) for an LFO pitch offset of at most two octaves either way: a table
// of 2^(k / 1024) for k = -2048 .. 2048 and a three-term series for the remainder
// (below 1/2048 of an octave), exact to about 1e-15 relative and much cheaper per
// sample than the library's exp2.
struct OctaveTable
{
    static constexpr int stepsPerOctave = 1024;
    static constexpr int reach = 2 * stepsPerOctave;
    double power[2 * reach + 1];

    OctaveTable() noexcept
    {
        for (int k = -reach; k <= reach; ++k)
            power[k + reach] = std::exp2 ((double) k / stepsPerOctave);
    }
};

const OctaveTable octaveTable;

double ratioForCents (double cents) noexcept
{
    const double octaves = cents * (1.0 / 1200.0);
    const double scaled = octaves * OctaveTable::stepsPerOctave;

    if (! (std::abs (scaled) <= (double) OctaveTable::reach))
        return std::exp2 (octaves);

    const int k = (int) (scaled + (scaled >= 0.0 ? 0.5 : -0.5));
    const double r = (octaves - (double) k / OctaveTable::stepsPerOctave) * 0.69314718055994530942; // ln 2
    const double series = 1.0 + r * (1.0 + r * (0.5 + r * (1.0 / 6.0)));
    return octaveTable.power[k + OctaveTable::reach] * series;
}

// Up to this pitch depth the LFO's ratios come from smallRatioForCents, up to the
// shallower one from shallowRatioForCents.
constexpr double smallDepthCents = 100.0;
constexpr double shallowDepthCents = 25.0;

// 2^(cents / 1200) for |cents| <= smallDepthCents: the series of e^y, y = cents ln 2 /
// 1200 (|y| <= 0.058), to its eighth power, whose remainder is below 2e-17 relative;
// it agrees with ratioForCents within the latter's 1e-15. No table and no branch, so a
// run of LFO ratios vectorises.
inline double smallRatioForCents (double cents) noexcept
{
    const double y = cents * (0.69314718055994530942 / 1200.0);
    return 1.0 + y * (1.0 + y * (1.0 / 2.0 + y * (1.0 / 6.0 + y * (1.0 / 24.0 + y * (1.0 / 120.0 + y * (1.0 / 720.0 + y * (1.0 / 5040.0 + y * (1.0 / 40320.0))))))));
}

// The same for |cents| <= shallowDepthCents (|y| <= 0.0145), to the sixth power: the
// first term left out is below 3e-17 relative.
inline double shallowRatioForCents (double cents) noexcept
{
    const double y = cents * (0.69314718055994530942 / 1200.0);
    return 1.0 + y * (1.0 + y * (1.0 / 2.0 + y * (1.0 / 6.0 + y * (1.0 / 24.0 + y * (1.0 / 120.0 + y * (1.0 / 720.0))))));
}

// The loops of a steady sine's run: each sample's value from the span's phasor and
// its rotation by k samples, so no sample waits on the one before, then the ratios
// (where the LFO has pitch depth) and the gains. Free of the class, so the compiler
// holds everything in registers, and cloned for wider vectors.
LYR_VECTOR_CLONES void steadySineLoops (const double* turnsSin, const double* turnsCos, double s0, double c0,
                                        double depth, float amplitudeDepth, double* values, double* ratios,
                                        float* gains, int n) noexcept
{
    for (int k = 0; k < n; ++k)
        values[k] = s0 * turnsCos[k] + c0 * turnsSin[k];

    // A ratio is a function of its cents alone, so recomputing an unchanged one gives
    // the value that would have been kept.
    if (depth != 0.0 && depth <= shallowDepthCents)
    {
        for (int k = 0; k < n; ++k)
            ratios[k] = shallowRatioForCents (depth * values[k]);
    }
    else if (depth != 0.0 && depth <= smallDepthCents)
    {
        for (int k = 0; k < n; ++k)
            ratios[k] = smallRatioForCents (depth * values[k]);
    }
    else if (depth != 0.0)
    {
        for (int k = 0; k < n; ++k)
            ratios[k] = ratioForCents (depth * values[k]);
    }

    for (int k = 0; k < n; ++k)
        gains[k] = std::max (0.0f, amplitudeDepth * (float) values[k] + 1.0f);
}

std::uint64_t lfoDelaySamples (const VoiceEngineSettings& s, double outputRate) noexcept
{
    const double samples = std::max (0.0, (double) s.lfoDelayMs * outputRate * 0.001);
    return samples >= 1.8e19 ? (std::uint64_t) 1.8e19 : (std::uint64_t) samples;
}

bool lfoHasDepth (const VoiceEngineSettings& s) noexcept
{
    return ! (s.lfoPmdCents <= 0.0f && s.lfoAmd <= 0.0f);
}
} // namespace

void VoiceLfo::reset() noexcept
{
    phase = 0.0;
    clock = 0;
    lastCents = 0.0;
    lastRatio = 1.0;
}

LfoPlan VoiceLfo::beginSpan (const VoiceEngineSettings& s, double outputRate) noexcept
{
    LfoPlan plan;
    plan.on = s.lfoEnabled;
    plan.hasDepth = lfoHasDepth (s);
    plan.delay = lfoDelaySamples (s, outputRate);
    plan.pitchDepthCents = (double) std::clamp (s.lfoPmdCents, 0.0f, 2400.0f);
    plan.pitchStepCents = s.lfoPitchQuantizationCents;
    plan.amplitudeDepth = std::clamp (s.lfoAmd, 0.0f, 1.0f);
    plan.increment = (double) std::clamp (s.lfoRateHz, 0.01f, 30.0f) / outputRate;

    // The value is within -1..1 and a pitch step rounds the cents by at most half a step.
    const double greatestCents = plan.pitchDepthCents + (double) std::max (plan.pitchStepCents, 0);
    if (greatestCents != boundCents)
    {
        boundCents = greatestCents;
        boundRatio = std::exp2 (greatestCents / 1200.0) * (1.0 + 1.0e-9);
    }
    plan.greatestRatio = boundRatio;

    // The sine runs as a rotating phasor within the span, one complex multiply per
    // sample instead of a sine.
    plan.sine = plan.on && choiceOf<LfoWaveform> (s.lfoWaveform) != LfoWaveform::triangle;
    sinNow = 0.0;
    cosNow = 1.0;

    if (plan.sine)
    {
        sinNow = lfoSine (phase);
        cosNow = lfoSine (phase + 0.25 >= 1.0 ? phase - 0.75 : phase + 0.25);

        if (plan.increment != turnIncrement)
        {
            turnIncrement = plan.increment;
            turnSin = std::sin (2.0 * pi * plan.increment);
            turnCos = std::cos (2.0 * pi * plan.increment);

            // The rotations by k samples, by the same recurrence the per-sample form
            // runs, so a run's values agree with it to a few ulp.
            double kSin = 0.0, kCos = 1.0;
            for (int k = 0; k <= maximumRun; ++k)
            {
                turnsSin[k] = kSin;
                turnsCos[k] = kCos;
                const double nextSin = kSin * turnCos + kCos * turnSin;
                kCos = kCos * turnCos - kSin * turnSin;
                kSin = nextSin;
            }
        }

        plan.turnSin = turnSin;
        plan.turnCos = turnCos;
    }

    return plan;
}

bool VoiceLfo::isRunning (const VoiceEngineSettings& s, double outputRate) const noexcept
{
    return clock >= lfoDelaySamples (s, outputRate) && lfoHasDepth (s);
}

double VoiceLfo::value (const VoiceEngineSettings& s, double outputRate) const noexcept
{
    if (! isRunning (s, outputRate))
        return 0.0;

    return lfoShape (phase, s.lfoWaveform);
}

LfoOutput VoiceLfo::current (const LfoPlan& plan) noexcept
{
    const double l = (clock < plan.delay || ! plan.hasDepth) ? 0.0 : (plan.sine ? sinNow : lfoTriangle (phase));
    double cents = plan.pitchDepthCents * l;

    if (plan.pitchStepCents > 0)
        cents = std::round (cents / (double) plan.pitchStepCents) * (double) plan.pitchStepCents;

    if (cents != lastCents)
    {
        lastCents = cents;
        lastRatio = ratioForCents (cents);
    }

    LfoOutput out;
    out.ratio = lastRatio;
    out.gain = std::max (0.0f, plan.amplitudeDepth * (float) l + 1.0f);
    return out;
}

void VoiceLfo::advance (const LfoPlan& plan) noexcept
{
    if (clock >= plan.delay)
    {
        phase += plan.increment;
        if (phase >= 1.0)
            phase -= std::floor (phase);

        const double nextSin = sinNow * plan.turnCos + cosNow * plan.turnSin;
        cosNow = cosNow * plan.turnCos - sinNow * plan.turnSin;
        sinNow = nextSin;
    }

    ++clock;
}

void VoiceLfo::renderRun (const LfoPlan& plan, double* ratios, float* gains, int count) noexcept
{
    if (count > 0 && clock >= plan.delay && plan.hasDepth && plan.sine && plan.pitchStepCents <= 0)
        renderSteadySine (plan, ratios, gains, count);
    else
        renderGeneral (plan, ratios, gains, count);
}

void VoiceLfo::renderSteadySine (const LfoPlan& plan, double* ratios, float* gains, int n) noexcept
{
    // The plan and the state in locals, so no store can be taken to change them.
    const double depth = plan.pitchDepthCents;
    const double s0 = sinNow, c0 = cosNow;
    double values[maximumRun];

    steadySineLoops (turnsSin, turnsCos, s0, c0, depth, plan.amplitudeDepth, values, ratios, gains, n);

    sinNow = s0 * turnsCos[n] + c0 * turnsSin[n];
    cosNow = c0 * turnsCos[n] - s0 * turnsSin[n];

    // The phase moves on by the run at once; it parts from adding one sample at a
    // time by a rounding (about 1e-16 of a cycle).
    phase += (double) n * plan.increment;
    if (phase >= 1.0)
        phase -= std::floor (phase);

    if (depth != 0.0)
    {
        lastCents = depth * values[n - 1];
        lastRatio = ratios[n - 1];
    }
    else
    {
        const double cents = depth * values[n - 1];
        if (cents != lastCents)
        {
            lastCents = cents;
            lastRatio = ratioForCents (cents);
        }

        for (int k = 0; k < n; ++k)
            ratios[k] = lastRatio;
    }

    clock += (std::uint64_t) n;
}

void VoiceLfo::renderGeneral (const LfoPlan& plan, double* ratios, float* gains, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const LfoOutput out = current (plan);
        ratios[i] = out.ratio;
        gains[i] = out.gain;
        advance (plan);
    }
}
} // namespace lyr
