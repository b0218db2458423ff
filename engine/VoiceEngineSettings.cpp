/*
 * Builds the block's VoiceEngineSettings from a ToneParameters record, mostly by copying fields
 * one to one. Both envelopes go through envelopeOf, which reads each stage and curve through a
 * table of member pointers, so the amplitude and filter envelopes share one reader and differ only
 * in which fields their table names. The only derived value is the standard-pitch ratio.
 */
#include "engine/VoiceEngineSettings.h"

#include "shared/ToneParameters.h"

#include <cmath>

namespace lyr
{
namespace
{
// Where a tone record keeps one envelope's stages and curves: both envelopes are read
// through the same steps, each from its own fields.
struct ToneEnvelopeFields
{
    // Pointers to members of ToneParameters: float ones for the times and the sustain level, int
    // ones for the curves.
    float ToneParameters::*attackMs;
    float ToneParameters::*decayMs;
    float ToneParameters::*sustainLevel;
    float ToneParameters::*releaseMs;
    int ToneParameters::*attackCurve;
    int ToneParameters::*decayCurve;
    int ToneParameters::*releaseCurve;
};

// Aggregate initialisation is positional, so these entries must follow the struct's field order;
// swapping two float entries still compiles but reads one stage's value into another.
constexpr ToneEnvelopeFields amplitudeEnvelopeFields {
    &ToneParameters::attackMs,
    &ToneParameters::decayMs,
    &ToneParameters::sustain,
    &ToneParameters::releaseMs,
    &ToneParameters::envelopeCurve,
    &ToneParameters::envelopeDecayCurve,
    &ToneParameters::envelopeReleaseCurve,
};

constexpr ToneEnvelopeFields filterEnvelopeFields {
    &ToneParameters::filterEnvelopeAttackMs,
    &ToneParameters::filterEnvelopeDecayMs,
    &ToneParameters::filterEnvelopeSustain,
    &ToneParameters::filterEnvelopeReleaseMs,
    &ToneParameters::filterEnvelopeCurve,
    &ToneParameters::filterEnvelopeDecayCurve,
    &ToneParameters::filterEnvelopeReleaseCurve,
};

// The release minimum comes as an argument rather than through the table, because only the
// amplitude envelope has a tone field for it.
EnvelopeSettings envelopeOf (const ToneParameters& tone, const ToneEnvelopeFields& fields, float releaseMinimumLevel) noexcept
{
    EnvelopeSettings e;
    e.attackMs = tone.*fields.attackMs;
    e.decayMs = tone.*fields.decayMs;
    e.sustainLevel = tone.*fields.sustainLevel;
    e.releaseMs = tone.*fields.releaseMs;
    e.attackCurve = tone.*fields.attackCurve;
    e.decayCurve = tone.*fields.decayCurve;
    e.releaseCurve = tone.*fields.releaseCurve;
    e.releaseMinimumLevel = releaseMinimumLevel;
    return e;
}
} // namespace

VoiceEngineSettings makeVoiceEngineSettings (const ToneParameters& tone) noexcept
{
    VoiceEngineSettings s;

    s.amplitudeEnvelope = envelopeOf (tone, amplitudeEnvelopeFields, tone.envelopeReleaseMinimumLevel);

    s.retriggerCutoffEnabled = tone.retriggerCutoffEnabled;
    s.retriggerCutoffMs = tone.retriggerCutoffMs;
    s.triggerDelayMs = tone.triggerDelayMs;

    s.filterEnabled = tone.filterEnabled;
    s.filterType = tone.filterType;
    s.filterCutoffHz = tone.filterCutoffHz;
    s.filterVelocityMinimumPercent = tone.filterVelocityMinimumPercent;
    s.filterVelocityMode = tone.filterVelocityMode;
    s.filterQ = tone.filterQ;

    // The filter envelope's release minimum is fixed at 0.
    s.filterEnvelope = envelopeOf (tone, filterEnvelopeFields, 0.0f);
    s.filterEnvelopeAmountOctaves = tone.filterEnvelopeAmountOctaves;

    // Cents to a playback ratio: +100 cents gives 2^(100/1200), about 1.0595; 0 gives 1.0; -1200
    // gives 0.5.
    s.standardPitchRatio = std::pow (2.0, (double) tone.standardPitchOffsetCents / 1200.0);

    s.velocityCurve = tone.velocityCurve;
    s.velocitySensitivity = tone.velocitySensitivity;
    s.sampleBitDepth = tone.sampleBitDepth;
    s.sampleInterpolationMode = tone.sampleInterpolationMode;
    s.sampleFirOrder = tone.sampleFirOrder;
    s.envelopeQuantizationLevels = tone.envelopeQuantizationLevels;

    s.lfoEnabled = tone.lfoEnabled;
    s.lfoWaveform = tone.lfoWaveform;
    s.lfoPitchQuantizationCents = tone.lfoPitchQuantizationCents;
    s.lfoRateHz = tone.lfoRateHz;
    s.lfoDelayMs = tone.lfoDelayMs;
    s.lfoPmdCents = tone.lfoPmdCents;
    s.lfoAmd = tone.lfoAmd;
    return s;
}
} // namespace lyr
