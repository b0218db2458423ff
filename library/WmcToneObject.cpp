/*
 * Turns a catalog's "tone" JSON object into ToneParameters. It walks the shared parameter table
 * once, reading each float, integer or boolean field by its id against that parameter's range, and
 * then validates the whole record. Ids on the required list must be present; every other key is
 * optional. A legacy interpolation mode passes the range checks and is then resolved.
 */
#include "library/WmcToneObject.h"

#include "library/WmcCatalogValues.h"
#include "shared/ParameterTable.h"
#include "shared/ToneChoices.h"

#include <cmath>
#include <cstring>

namespace lyr
{
namespace
{
// Containers may carry interpolation mode 4, an older spelling of "linear / FIR with
// the default FIR order"; it is folded into mode 1 on reading.

const char* const requiredKeys[] = {
    "masterGainDb",
    "attackMs",
    "decayMs",
    "sustain",
    "releaseMs",
    "lfoRateHz",
    "lfoDelayMs",
    "lfoPmdCents",
    "lfoAmd",
    "filterCutoffHz",
    "filterQ",
    "velocitySensitivity",
    "irWet",
    "reducerSampleRateHz",
    "saturationDriveDb",
    "saturationMix",
    "saturationOutputDb",
    "polyphony",
    "envelopeCurve",
    "envelopeQuantizationLevels",
    "lfoWaveform",
    "lfoPitchQuantizationCents",
    "filterType",
    "velocityCurve",
    "irIndex",
    "reducerBitDepth",
    "reducerMode",
    "reducerEnabled",
};

// A linear strcmp scan of the twenty-eight required ids; any id not found in the list is read as
// optional.
bool isRequired (const char* id) noexcept
{
    for (auto* key : requiredKeys)
        if (std::strcmp (key, id) == 0)
            return true;

    return false;
}

bool is (const ParameterSpec& spec, const char* id) noexcept { return std::strcmp (spec.id, id) == 0; }

// sampleInterpolationMode's ceiling is raised to the legacy value, so an old container passes both
// the read and validateToneRanges.
int maximumOf (const ParameterSpec& spec) noexcept
{
    return is (spec, "sampleInterpolationMode") ? legacyInterpolationModeValue : static_cast<int> (spec.maximum);
}

// Gives one message for every field and does not name the one that failed.
const juce::Result toneRangeFailure() { return juce::Result::fail ("Tone parameter is non-finite or outside its supported range"); }
} // namespace

juce::Result readWmcToneObject (const juce::var& toneObject, ToneParameters& tone)
{
    juce::String error;

    // Returns at the first failing key. Fields read before it keep their new values, so on failure
    // `tone` may be partly updated.
    for (const auto& spec : toneParameterTable())
    {
        const bool required = isRequired (spec.id);

        if (spec.floatField != nullptr)
        {
            auto& field = tone.*spec.floatField;
            const bool ok = required ? readCatalogFloat (toneObject, spec.id, spec.minimum, spec.maximum, field, error)
                                     : readOptionalCatalogFloat (toneObject, spec.id, spec.minimum, spec.maximum, field, error);
            if (! ok)
                return juce::Result::fail (error);

            // An integer-valued parameter held as a float: halves round away from zero.
            if (is (spec, "reducerSampleRateHz"))
                field = std::round (field);
        }
        else if (spec.intField != nullptr)
        {
            auto& field = tone.*spec.intField;
            // The value starts from the field, so an optional key that is absent leaves the
            // starting value in place.
            int64_t value = field;

            // The decay and release curves default to the attack curve read just before.
            if (is (spec, "envelopeDecayCurve") || is (spec, "envelopeReleaseCurve"))
                value = tone.envelopeCurve;
            else if (is (spec, "filterEnvelopeDecayCurve") || is (spec, "filterEnvelopeReleaseCurve"))
                value = tone.filterEnvelopeCurve;

            // The bounds are 64-bit, so the JSON value is range-checked before it is narrowed to
            // int below.
            const auto minimum = static_cast<int64_t> (spec.minimum);
            const auto maximum = static_cast<int64_t> (maximumOf (spec));
            const bool ok = required ? readCatalogInt (toneObject, spec.id, minimum, maximum, value, error)
                                     : readOptionalCatalogInt (toneObject, spec.id, minimum, maximum, value, error);
            if (! ok)
                return juce::Result::fail (error);

            field = static_cast<int> (value);
        }
        else if (spec.boolField != nullptr)
        {
            auto& field = tone.*spec.boolField;
            const bool ok = required ? readCatalogBool (toneObject, spec.id, field, error)
                                     : readOptionalCatalogBool (toneObject, spec.id, field, error);
            if (! ok)
                return juce::Result::fail (error);
        }
    }

    resolveLegacyInterpolationMode (tone);

    // Rechecks every field, including those kept from the caller's starting values and the one
    // changed by rounding, so an out-of-range starting value also fails here.
    return validateToneRanges (tone);
}

juce::Result validateToneRanges (const ToneParameters& tone)
{
    for (const auto& spec : toneParameterTable())
    {
        if (spec.floatField != nullptr)
        {
            const auto value = tone.*spec.floatField;

            // A NaN fails isfinite; both range comparisons would be false for it and would let it
            // through.
            if (! std::isfinite (value) || value < spec.minimum || value > spec.maximum)
                return toneRangeFailure();
        }
        else if (spec.intField != nullptr)
        {
            // The cast to uint32_t makes a negative value fail the upper bound: -1 becomes
            // 4294967295, far above any maximum.
            const auto value = static_cast<uint32_t> (tone.*spec.intField);

            if (value < static_cast<uint32_t> (spec.minimum) || value > static_cast<uint32_t> (maximumOf (spec)))
                return toneRangeFailure();
        }
    }

    return juce::Result::ok();
}
} // namespace lyr
