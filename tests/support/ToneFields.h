/*
 * Maps each hand-written expected parameter, by its position, to the member of ToneParameters it
 * fills, and walks that map for tests. toneFields holds one row per parameter in the order of
 * expectedParameters. The two static_asserts below refuse to compile unless the counts match and
 * every row's id equals the id at the same index. forEachToneValue visits one record and
 * forEachTonePair visits two, each passing the parameter and its typed field to a generic visitor,
 * so a caller handles float, int and bool in one lambda. Adding a parameter means adding a row
 * here at the same index as its expectation.
 */
#pragma once

#include "shared/ToneParameters.h"
#include "support/ExpectedParameters.h"

#include <cstddef>
#include <type_traits>

namespace lyr::test
{
// Which field of the tone record each expected parameter fills, written out by hand
// like the expectations themselves, so that a test that reads, builds or compares
// records parameter by parameter never leans on the code's own table. Row i belongs to
// expectedParameters[i]; the ids are checked against each other when this compiles.
struct ToneField
{
    // Overload resolution picks the constructor by the member's type, so each row sets exactly one
    // of the three pointers and leaves the other two null. A field of any other type, such as
    // double, has no matching constructor and does not compile.
    constexpr ToneField (const char* fieldId, float ToneParameters::*field) : id (fieldId), floatField (field) {}
    constexpr ToneField (const char* fieldId, int ToneParameters::*field) : id (fieldId), intField (field) {}
    constexpr ToneField (const char* fieldId, bool ToneParameters::*field) : id (fieldId), boolField (field) {}

    const char* id;
    // The walkers test these in order: float, then int, and treat anything else as bool.
    float ToneParameters::*floatField = nullptr;
    int ToneParameters::*intField = nullptr;
    bool ToneParameters::*boolField = nullptr;
};

// Row order is the contract: row i must carry the id of expectedParameters[i], which the checks
// below enforce. Only the id is checked, not which member the row points at.
inline constexpr ToneField toneFields[] = {
    { "masterGainDb", &ToneParameters::masterGainDb },
    { "polyphony", &ToneParameters::polyphony },
    { "standardPitchInputMode", &ToneParameters::standardPitchInputMode },
    { "standardPitchCents", &ToneParameters::standardPitchCents },
    { "standardPitchA4Hz", &ToneParameters::standardPitchA4Hz },
    { "standardPitchCrystalKHz", &ToneParameters::standardPitchCrystalKHz },
    { "attackMs", &ToneParameters::attackMs },
    { "decayMs", &ToneParameters::decayMs },
    { "sustain", &ToneParameters::sustain },
    { "releaseMs", &ToneParameters::releaseMs },
    { "envelopeCurve", &ToneParameters::envelopeCurve },
    { "envelopeDecayCurve", &ToneParameters::envelopeDecayCurve },
    { "envelopeReleaseCurve", &ToneParameters::envelopeReleaseCurve },
    { "envelopeReleaseMinimumLevel", &ToneParameters::envelopeReleaseMinimumLevel },
    { "envelopeQuantizationLevels", &ToneParameters::envelopeQuantizationLevels },
    { "retriggerCutoffEnabled", &ToneParameters::retriggerCutoffEnabled },
    { "retriggerCutoffMs", &ToneParameters::retriggerCutoffMs },
    { "triggerDelayMs", &ToneParameters::triggerDelayMs },
    { "lfoEnabled", &ToneParameters::lfoEnabled },
    { "lfoWaveform", &ToneParameters::lfoWaveform },
    { "lfoPitchQuantizationCents", &ToneParameters::lfoPitchQuantizationCents },
    { "lfoRateHz", &ToneParameters::lfoRateHz },
    { "lfoDelayMs", &ToneParameters::lfoDelayMs },
    { "lfoPmdCents", &ToneParameters::lfoPmdCents },
    { "lfoAmd", &ToneParameters::lfoAmd },
    { "filterEnabled", &ToneParameters::filterEnabled },
    { "filterType", &ToneParameters::filterType },
    { "filterCutoffHz", &ToneParameters::filterCutoffHz },
    { "filterVelocityMinimumPercent", &ToneParameters::filterVelocityMinimumPercent },
    { "filterVelocityMode", &ToneParameters::filterVelocityMode },
    { "filterQ", &ToneParameters::filterQ },
    { "filterEnvelopeAmountOctaves", &ToneParameters::filterEnvelopeAmountOctaves },
    { "filterEnvelopeAttackMs", &ToneParameters::filterEnvelopeAttackMs },
    { "filterEnvelopeDecayMs", &ToneParameters::filterEnvelopeDecayMs },
    { "filterEnvelopeSustain", &ToneParameters::filterEnvelopeSustain },
    { "filterEnvelopeReleaseMs", &ToneParameters::filterEnvelopeReleaseMs },
    { "filterEnvelopeCurve", &ToneParameters::filterEnvelopeCurve },
    { "filterEnvelopeDecayCurve", &ToneParameters::filterEnvelopeDecayCurve },
    { "filterEnvelopeReleaseCurve", &ToneParameters::filterEnvelopeReleaseCurve },
    { "velocityCurve", &ToneParameters::velocityCurve },
    { "velocitySensitivity", &ToneParameters::velocitySensitivity },
    { "reverbEnabled", &ToneParameters::reverbEnabled },
    { "reverbDryWet", &ToneParameters::reverbDryWet },
    { "reverbRoomSize", &ToneParameters::reverbRoomSize },
    { "reverbDamping", &ToneParameters::reverbDamping },
    { "reverbWidth", &ToneParameters::reverbWidth },
    { "reverbFreeze", &ToneParameters::reverbFreeze },
    { "irIndex", &ToneParameters::irIndex },
    { "farIrIndex", &ToneParameters::farIrIndex },
    { "irDistanceMix", &ToneParameters::irDistanceMix },
    { "irWet", &ToneParameters::irWet },
    { "irEnabled", &ToneParameters::irEnabled },
    { "sampleBitDepth", &ToneParameters::sampleBitDepth },
    { "sampleInterpolationMode", &ToneParameters::sampleInterpolationMode },
    { "sampleFirOrder", &ToneParameters::sampleFirOrder },
    { "reducerEnabled", &ToneParameters::reducerEnabled },
    { "reducerSampleRateHz", &ToneParameters::reducerSampleRateHz },
    { "reducerBitDepth", &ToneParameters::reducerBitDepth },
    { "reducerMode", &ToneParameters::reducerMode },
    { "reducerPostFilterEnabled", &ToneParameters::reducerPostFilterEnabled },
    { "reducerPostFilterCutoffPercent", &ToneParameters::reducerPostFilterCutoffPercent },
    { "reducerPostFilterSlope", &ToneParameters::reducerPostFilterSlope },
    { "saturationEnabled", &ToneParameters::saturationEnabled },
    { "saturationDriveDb", &ToneParameters::saturationDriveDb },
    { "saturationMix", &ToneParameters::saturationMix },
    { "saturationOutputDb", &ToneParameters::saturationOutputDb },
};

namespace detail
{
// Compares two strings at compile time. The loop advances both pointers while they agree and a has
// not ended; the strings match only if both stopped on their terminators. For example, "lfoRate"
// against "lfoRateHz" stops at the terminator against 'H' and gives false.
constexpr bool sameId (const char* a, const char* b)
{
    while (*a != 0 && *a == *b)
        ++a, ++b;

    return *a == *b;
}

// Compares row i's id with expectation i for every index. Because it runs inside static_assert, a
// mismatch stops the build rather than failing a test.
constexpr bool toneFieldsFollowTheExpectations()
{
    for (int i = 0; i < expectedParameterCount; ++i)
        if (! sameId (toneFields[i].id, expectedParameters[i].id))
            return false;

    return true;
}
} // namespace detail

// With both checks, every index the walkers below use is in range and names the parameter it is
// paired with.
static_assert (std::size (toneFields) == (size_t) expectedParameterCount);
static_assert (detail::toneFieldsFollowTheExpectations());

// visit (parameter, value) for every parameter in host order, where value is the
// record's float, int or bool field (const when the record is): one generic lambda
// serves all three kinds, with `if constexpr` where they differ.
template <typename Tone, typename Visit>
void forEachToneValue (Tone& tone, Visit&& visit)
{
    // Tone may be const or not, and the constness flows into the field references. A visitor over
    // a mutable record can therefore assign through value, as makeWriterTone does.
    static_assert (std::is_same_v<std::remove_const_t<Tone>, ToneParameters>);

    for (int i = 0; i < expectedParameterCount; ++i)
    {
        const auto& field = toneFields[i];

        // A row with neither a float nor an int pointer is treated as bool, which holds because
        // every constructor sets exactly one pointer.
        if (field.floatField != nullptr)
            visit (expectedParameters[i], tone.*field.floatField);
        else if (field.intField != nullptr)
            visit (expectedParameters[i], tone.*field.intField);
        else
            visit (expectedParameters[i], tone.*field.boolField);
    }
}

// visit (parameter, a, b) with the same field of two records, for comparisons.
template <typename Visit>
void forEachTonePair (const ToneParameters& a, const ToneParameters& b, Visit&& visit)
{
    // The same walk over two records at once; both are const, so the visitor can only read.
    for (int i = 0; i < expectedParameterCount; ++i)
    {
        const auto& field = toneFields[i];

        if (field.floatField != nullptr)
            visit (expectedParameters[i], a.*field.floatField, b.*field.floatField);
        else if (field.intField != nullptr)
            visit (expectedParameters[i], a.*field.intField, b.*field.intField);
        else
            visit (expectedParameters[i], a.*field.boolField, b.*field.boolField);
    }
}
} // namespace lyr::test
