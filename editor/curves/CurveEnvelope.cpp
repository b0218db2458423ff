/*
 * Computes the editor's envelope curves from a CurveEnvelope. Each stage follows a clamped linear
 * or exponential shape, levels are rounded to `levels` steps, and the release is always drawn from
 * full level. buildEnvelopePaths samples the attack-decay and release functions against one time
 * axis from envelopeTimelineLength, so both paths scale together in the plot.
 * envelopeMarkerPosition places a voice's EnvelopeSnapshot, moved on by its age, on that same axis
 * using the same level functions, so the marker lands on the drawn curve.
 */
#include "editor/curves/CurveEnvelope.h"

#include "engine/EnvelopeGenerator.h"

#include <algorithm>
#include <cmath>

namespace lyr
{
namespace
{
// Floor for stage lengths that are used as divisors and for the time axis, so a zero decay,
// release or total never divides by zero.
constexpr float shortestTimeMs = 0.001f;

bool isCurved (EnvelopeCurveShape shape) noexcept
{
    return shape != EnvelopeCurveShape::linear;
}

// The raised-cosine fade from 1 to 0 over the 1 ms the generator gives it.
float finalFade (float t) noexcept
{
    // t is clamped, so t = 0 gives 1, t = 0.5 gives 0.5 (cos of pi/2 is 0), and any t at or past 1
    // gives 0.
    return 0.5f + 0.5f * std::cos (juce::MathConstants<float>::pi * std::clamp (t, 0.0f, 1.0f));
}
} // namespace

float curveShape (float x, bool curved) noexcept
{
    const float c = std::clamp (x, 0.0f, 1.0f);

    if (! curved)
        return c;

    // A normalised exponential: at c = 1 the numerator equals the denominator, giving exactly 1.
    // At c = 0.2 it gives (1 - e^-1) / (1 - e^-5), about 0.632 / 0.993 = 0.64, so a curved stage
    // covers most of its way early.
    return (1.0f - std::exp (-5.0f * c)) / (1.0f - std::exp (-5.0f));
}

float envelopeReleaseSpan (const CurveEnvelope& envelope) noexcept
{
    // A minimum of 1 or more means there is no release ramp, so only the 1 ms final fade remains.
    if (envelope.releaseMinimumLevel >= 1.0f)
        return 1.0f;

    // Release time plus 1 ms for the final fade, but only when the ramp stops above zero; with
    // minimum 0 the ramp already ends in silence. For example, 200 ms with minimum 0.3 gives 201
    // ms.
    return std::max (envelope.releaseMs, shortestTimeMs) + (envelope.releaseMinimumLevel > 0.0f ? 1.0f : 0.0f);
}

float envelopeTimelineLength (const CurveEnvelope& envelope) noexcept
{
    // Attack plus decay is floored at shortestTimeMs, so the axis is never zero; callers divide by
    // it.
    return std::max (envelopeReleaseSpan (envelope), std::max (envelope.attackMs + envelope.decayMs, shortestTimeMs));
}

float quantiseEnvelopeLevel (float value, int levels) noexcept
{
    // Fewer than 2 levels would give zero steps and a division by zero, so the value passes
    // through unchanged.
    if (levels < 2)
        return value;

    const auto steps = (float) (levels - 1);
    // For example, levels 5 gives 4 steps, and 0.6 becomes round(2.4) / 4 = 0.5.
    return std::round (steps * value) / steps;
}

float envelopeAttackDecayValue (const CurveEnvelope& envelope, int levels, float t) noexcept
{
    // Sustain is the default, which is the level for any t past attack plus decay.
    float value = envelope.sustain;

    // With a zero attack this is false for any t >= 0, so the division by attackMs is never
    // reached.
    if (t < envelope.attackMs)
    {
        value = curveShape (t / envelope.attackMs, isCurved (envelope.attackCurve));
    }
    else if (t < envelope.attackMs + envelope.decayMs)
    {
        const float x = (t - envelope.attackMs) / std::max (envelope.decayMs, shortestTimeMs);
        // Decay falls from 1 toward sustain: x = 0 gives 1 and x = 1 gives exactly sustain.
        value = 1.0f + (envelope.sustain - 1.0f) * curveShape (x, isCurved (envelope.decayCurve));
    }

    return quantiseEnvelopeLevel (value, levels);
}

float envelopeReleaseValue (const CurveEnvelope& envelope, int levels, float t) noexcept
{
    const float minimum = envelope.releaseMinimumLevel;
    float value = 0.0f;

    if (minimum >= 1.0f)
        value = finalFade (t);
    else if (t < envelope.releaseMs)
        value = 1.0f + (minimum - 1.0f) * curveShape (t / std::max (envelope.releaseMs, shortestTimeMs), isCurved (envelope.releaseCurve));
    else
        value = minimum * finalFade (t - envelope.releaseMs);

    return quantiseEnvelopeLevel (value, levels);
}

void buildEnvelopePaths (const CurveEnvelope& envelope, int levels, const CurvePlotArea& plot, int resolution,
                         juce::Path& keyDown, juce::Path& keyUp)
{
    keyDown.clear();
    keyUp.clear();

    const int n = std::max (resolution, 1);
    // Both paths divide their times by this one total, so equal times line up at equal x.
    const float total = envelopeTimelineLength (envelope);
    const float attackDecay = std::max (envelope.attackMs + envelope.decayMs, shortestTimeMs);
    const float releaseSpan = envelopeReleaseSpan (envelope);

    keyDown.preallocateSpace (3 * (n + 3));
    keyUp.preallocateSpace (3 * (n + 2));
    // Key-down starts at level 0, because note-on begins from silence; key-up starts at 1, the
    // full level the release functions assume.
    keyDown.startNewSubPath (plot.pointAt (0.0f, 0.0f));
    keyUp.startNewSubPath (plot.pointAt (0.0f, 1.0f));

    // k runs from 0 to n inclusive, giving n + 1 samples per path. Key-down spans attack plus
    // decay and key-up spans the release, each as its own fraction of total.
    for (int k = 0; k <= n; ++k)
    {
        const float f = (float) k / (float) n;
        const float t = attackDecay * f;
        keyDown.lineTo (plot.pointAt (t / total, envelopeAttackDecayValue (envelope, levels, t)));

        const float r = f * releaseSpan;
        keyUp.lineTo (plot.pointAt (r / total, envelopeReleaseValue (envelope, levels, r)));
    }

    // The sustain runs on to the right edge, at the level the voice holds: quantised
    // like every other level of the curve.
    keyDown.lineTo (plot.pointAt (1.0f, quantiseEnvelopeLevel (envelope.sustain, levels)));
}

EnvelopeMarkerPosition envelopeMarkerPosition (const CurveEnvelope& envelope, int levels,
                                               const EnvelopeSnapshot& snapshot, double ageMs) noexcept
{
    EnvelopeMarkerPosition position;
    // An idle voice also counts as releasing, so its marker takes the release colour.
    position.releasing = snapshot.releasing || snapshot.stage == EnvelopeGenerator::idle;

    // The frame was taken a little while ago: move the voice on by that much.
    const auto progress = (float) std::clamp (ageMs / (double) std::max (snapshot.stageLengthMs, shortestTimeMs)
                                                  + (double) snapshot.stageProgress,
                                              0.0,
                                              1.0);
    const float total = envelopeTimelineLength (envelope);
    // Floored the same way as envelopeReleaseSpan, so the marker's release timing matches the
    // drawn ramp.
    const float releaseMs = std::max (envelope.releaseMs, shortestTimeMs);
    float t = 0.0f;

    switch (snapshot.stage)
    {
        case EnvelopeGenerator::idle:
            // Idle sits at the end of the release span, at silence.
            position.xFraction = envelopeReleaseSpan (envelope) / total;
            position.level = 0.0f;
            return position;

        case EnvelopeGenerator::release:
        {
            // Progress through the release stage is scaled to ms along the ramp.
            const float r = progress * releaseMs;
            position.xFraction = r / total;
            position.level = envelopeReleaseValue (envelope, levels, r);
            return position;
        }

        case EnvelopeGenerator::finalFade:
        {
            // Progress (0..1) is read as ms into the 1 ms fade and placed after the ramp, unless
            // there is none. For example, a 200 ms release at progress 0.5 gives r = 200.5.
            const float r = progress + (envelope.releaseMinimumLevel >= 1.0f ? 0.0f : releaseMs);
            // The min keeps the marker inside the plot if r runs past the end of the axis.
            position.xFraction = std::min (r / total, 1.0f);
            position.level = envelopeReleaseValue (envelope, levels, r);
            return position;
        }

        case EnvelopeGenerator::attack: t = progress * envelope.attackMs; break;
        case EnvelopeGenerator::decay: t = envelope.attackMs + progress * envelope.decayMs; break;
        // Sustain sits where decay ends, floored like the timeline so x never passes the key-down
        // curve's end.
        case EnvelopeGenerator::sustain: t = std::max (envelope.attackMs + envelope.decayMs, shortestTimeMs); break;
        // Any other stage leaves t at 0, the note-on position.
        default: break;
    }

    position.xFraction = t / total;
    position.level = envelopeAttackDecayValue (envelope, levels, t);
    return position;
}
} // namespace lyr
