#include "engine/VoiceEngineSettings.h"

#include "shared/ToneParameters.h"

#include <cmath>

namespace lyr
{
VoiceEngineSettings makeVoiceEngineSettings (const ToneParameters& tone) noexcept
{
    VoiceEngineSettings s;

    s.amplitudeEnvelope.attackMs = tone.attackMs;
    s.amplitudeEnvelope.decayMs = tone.decayMs;
    s.amplitudeEnvelope.sustainLevel = tone.sustain;
    s.amplitudeEnvelope.releaseMs = tone.releaseMs;
    s.amplitudeEnvelope.attackCurve = tone.envelopeCurve;
    s.amplitudeEnvelope.decayCurve = tone.envelopeDecayCurve;
    s.amplitudeEnvelope.releaseCurve = tone.envelopeReleaseCurve;
    s.amplitudeEnvelope.releaseMinimumLevel = tone.envelopeReleaseMinimumLevel;

    s.retriggerCutoffEnabled = tone.retriggerCutoffEnabled;
    s.retriggerCutoffMs = tone.retriggerCutoffMs;
    s.triggerDelayMs = tone.triggerDelayMs;

    s.filterEnabled = tone.filterEnabled;
    s.filterType = tone.filterType;
    s.filterCutoffHz = tone.filterCutoffHz;
    s.filterVelocityMinimumPercent = tone.filterVelocityMinimumPercent;
    s.filterVelocityMode = tone.filterVelocityMode;
    s.filterQ = tone.filterQ;

    s.filterEnvelope.attackMs = tone.filterEnvelopeAttackMs;
    s.filterEnvelope.decayMs = tone.filterEnvelopeDecayMs;
    s.filterEnvelope.sustainLevel = tone.filterEnvelopeSustain;
    s.filterEnvelope.releaseMs = tone.filterEnvelopeReleaseMs;
    s.filterEnvelope.attackCurve = tone.filterEnvelopeCurve;
    s.filterEnvelope.decayCurve = tone.filterEnvelopeDecayCurve;
    s.filterEnvelope.releaseCurve = tone.filterEnvelopeReleaseCurve;
    s.filterEnvelope.releaseMinimumLevel = 0.0f;
    s.filterEnvelopeAmountOctaves = tone.filterEnvelopeAmountOctaves;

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
