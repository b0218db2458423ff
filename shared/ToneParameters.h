#pragma once

namespace lyr
{
// The values of the sixty-six tone parameters plus the derived standard-pitch offset.
// Plain and trivially copyable: the shared tone block and staged tones hold copies.
struct ToneParameters
{
    float masterGainDb = -6.0f;
    int polyphony = 24;
    int standardPitchInputMode = 0;
    float standardPitchCents = 0.0f;
    float standardPitchA4Hz = 440.0f;
    float standardPitchCrystalKHz = 32000.0f;
    float standardPitchOffsetCents = 0.0f; // derived from the four fields above; not a parameter
    float attackMs = 5.0f;
    float decayMs = 120.0f;
    float sustain = 0.8f;
    float releaseMs = 250.0f;
    int envelopeCurve = 1;
    int envelopeDecayCurve = 1;
    int envelopeReleaseCurve = 1;
    float envelopeReleaseMinimumLevel = 0.0f;
    int envelopeQuantizationLevels = 0;
    bool retriggerCutoffEnabled = false;
    float retriggerCutoffMs = 0.0f;
    float triggerDelayMs = 0.0f;
    bool lfoEnabled = true;
    int lfoWaveform = 0;
    int lfoPitchQuantizationCents = 0;
    float lfoRateHz = 5.0f;
    float lfoDelayMs = 0.0f;
    float lfoPmdCents = 0.0f;
    float lfoAmd = 0.0f;
    bool filterEnabled = true;
    int filterType = 1;
    float filterCutoffHz = 9000.0f;
    float filterVelocityMinimumPercent = 100.0f;
    int filterVelocityMode = 0;
    float filterQ = 0.7f;
    float filterEnvelopeAmountOctaves = 0.0f;
    float filterEnvelopeAttackMs = 5.0f;
    float filterEnvelopeDecayMs = 120.0f;
    float filterEnvelopeSustain = 0.0f;
    float filterEnvelopeReleaseMs = 250.0f;
    int filterEnvelopeCurve = 1;
    int filterEnvelopeDecayCurve = 1;
    int filterEnvelopeReleaseCurve = 1;
    int velocityCurve = 0;
    float velocitySensitivity = 0.75f;
    bool reverbEnabled = false;
    float reverbDryWet = 0.25f;
    float reverbRoomSize = 0.5f;
    float reverbDamping = 0.5f;
    float reverbWidth = 1.0f;
    bool reverbFreeze = false;
    int irIndex = 0;
    int farIrIndex = 0;
    float irDistanceMix = 0.0f;
    float irWet = 0.35f;
    bool irEnabled = true;
    int sampleBitDepth = 16;
    int sampleInterpolationMode = 1;
    int sampleFirOrder = 0;
    bool reducerEnabled = true;
    float reducerSampleRateHz = 24000.0f;
    int reducerBitDepth = 10;
    int reducerMode = 0;
    bool reducerPostFilterEnabled = false;
    float reducerPostFilterCutoffPercent = 100.0f;
    int reducerPostFilterSlope = 1;
    bool saturationEnabled = true;
    float saturationDriveDb = 6.0f;
    float saturationMix = 0.5f;
    float saturationOutputDb = -3.0f;
};

// The effective standard-pitch offset in cents for the given input mode and inputs.
float standardPitchToCents (int mode, float cents, float a4Hz, float crystalKHz) noexcept;

struct StandardPitchInputs
{
    float wholeCents = 0.0f;
    float a4Hz = 440.0f;
    float crystalKHz = 32000.0f;
};

// The three inputs that express one offset (used to keep them consistent).
StandardPitchInputs centsToStandardPitchInputs (float cents) noexcept;

// Stored tones may still spell "linear with a third-order FIR" as interpolation mode 4,
// from before the FIR order was a parameter of its own. A reader turns it into linear
// with order 3 (an order already set is kept)...
void resolveLegacyInterpolationMode (ToneParameters& tone) noexcept;

// ...and a writer stores `field` of a record that still holds it in that form too.
int storedIntValue (const ToneParameters& tone, int ToneParameters::*field) noexcept;
} // namespace lyr
