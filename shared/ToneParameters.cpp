/*
 * Converts between the three ways a tone can state its standard pitch: whole cents, an A4
 * frequency, or a crystal frequency measured against 32000 kHz. It also rewrites the older
 * interpolation value 4 as linearOrLanczos. Reading and writing share one resolution step, so both
 * treat that value the same way.
 */
#include "shared/ToneParameters.h"

#include "shared/ToneChoices.h"

#include <algorithm>
#include <cmath>

namespace lyr
{
// Each mode clamps its input and rounds it to the precision the other direction writes: 0.01 Hz
// for A4, 0.001 kHz for the crystal. It then takes 1200·log2 of the ratio to 440 or 32000. For
// example, 445 Hz gives 1200·log2(445/440) ≈ 19.56 cents. Any other mode value, including an
// unknown one, takes the whole-cents branch.
float standardPitchToCents (int mode, float cents, float a4Hz, float crystalKHz) noexcept
{
    if (choiceOf<StandardPitchInputMode> (mode) == StandardPitchInputMode::a4Hz)
    {
        const double h = std::round ((double) std::clamp (a4Hz, 220.0f, 880.0f) * 100.0) / 100.0;
        return (float) (1200.0 * std::log2 (h / 440.0));
    }

    if (choiceOf<StandardPitchInputMode> (mode) == StandardPitchInputMode::crystalKHz)
    {
        const double k = std::round ((double) std::clamp (crystalKHz, 16000.0f, 64000.0f) * 1000.0) / 1000.0;
        return (float) (1200.0 * std::log2 (k / 32000.0));
    }

    return std::round (std::clamp (cents, -1200.0f, 1200.0f));
}

// This is the inverse of standardPitchToCents, rounded the same way so the inputs read back as
// nearly the same offset. For example, 1200 cents gives r = 2, 880 Hz and 64000 kHz.
StandardPitchInputs centsToStandardPitchInputs (float cents) noexcept
{
    const float c = std::clamp (cents, -1200.0f, 1200.0f);
    const double r = std::pow (2.0, (double) c / 1200.0);

    StandardPitchInputs inputs;
    inputs.wholeCents = std::round (c);
    inputs.a4Hz = (float) (std::round (r * 440.0 * 100.0) / 100.0);
    inputs.crystalKHz = (float) (std::round (r * 32000.0 * 1000.0) / 1000.0);
    return inputs;
}

void resolveLegacyInterpolationMode (ToneParameters& tone) noexcept
{
    if (tone.sampleInterpolationMode != legacyInterpolationModeValue)
        return;

    tone.sampleInterpolationMode = valueOf (SampleInterpolationMode::linearOrLanczos);

    if (tone.sampleFirOrder == 0)
        tone.sampleFirOrder = 3;
}

// Only a record that still holds the value 4 is copied. The copy is resolved, so the caller's tone
// stays unchanged.
int storedIntValue (const ToneParameters& tone, int ToneParameters::*field) noexcept
{
    if (tone.sampleInterpolationMode != legacyInterpolationModeValue)
        return tone.*field;

    auto resolved = tone;
    resolveLegacyInterpolationMode (resolved);
    return resolved.*field;
}
} // namespace lyr
