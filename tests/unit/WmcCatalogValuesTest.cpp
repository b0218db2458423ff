/*
 * Pins down the catalog value readers: exact signed 64-bit integer bounds, float bounds judged
 * after rounding to float, how optional readers treat absent and null keys, UTF-8 byte limits on
 * strings, and the object and array requirements. Every failing read must leave its target
 * untouched and put one fixed message in error. The last two tests cover validateToneRanges on a
 * ToneParameters record and how readWmcToneObject fills in fields derived from others.
 */
#include "library/WmcCatalogValues.h"
#include "library/WmcToneObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
juce::var parse (const char* json) { return juce::JSON::parse (juce::String (json)); }

// Bounds for the cases at the edges of the signed 64-bit range.
constexpr auto int64Max = std::numeric_limits<int64_t>::max();
constexpr auto int64Min = std::numeric_limits<int64_t>::min();

TEST (WmcCatalogValues, integersAreExactOverTheWholeSigned64BitRange)
{
    struct Case
    {
        const char* json;
        int64_t minimum, maximum;
        bool ok;
        int64_t value;
        const char* message;
    };

    // Each row holds the JSON, the inclusive bounds, whether the read succeeds, the value then
    // expected, and the exact error text, which is empty on success. A value of -0 reads as 0, and
    // 1e1 is accepted because it is a whole number in range. int64Max is accepted under a maximum
    // of int64Max but refused under int64Max - 1, even though both bounds are equal as doubles.
    // Strings, booleans and null all give the invalid-value message.
    const Case cases[] = {
        { R"({"k":1.0})", 0, 10, true, 1, "" },
        { R"({"k":1e1})", 0, 10, true, 10, "" },
        { R"({"k":-0})", 0, 10, true, 0, "" },
        { R"({"k":9223372036854775807})", 0, int64Max, true, int64Max, "" },
        { R"({"k":-9223372036854775807})", int64Min, 0, true, -int64Max, "" },
        { R"({"k":9223372036854775806})", 0, int64Max - 1, true, int64Max - 1, "" },
        { R"({"k":9223372036854775807})", 0, int64Max - 1, false, 0, "Invalid numeric catalog property: k" },
        // As doubles both bounds round to 2^63; the exact check still refuses it.
        { R"({"k":9.223372036854775807e18})", 0, int64Max, false, 0, "Invalid numeric catalog property: k" },
        { R"({"k":9.2e18})", 0, int64Max, true, 9200000000000000000, "" },
        { R"({"k":2.5})", 0, 10, false, 0, "Catalog property must be an integer: k" },
        { R"({"k":10.5})", 0, 10, false, 0, "Invalid numeric catalog property: k" }, // range before integrality
        { R"({"k":1e999})", 0, 10, false, 0, "Invalid numeric catalog property: k" },
        { R"({"k":"1"})", 0, 10, false, 0, "Invalid numeric catalog property: k" },
        { R"({"k":true})", 0, 10, false, 0, "Invalid numeric catalog property: k" },
        { R"({"k":null})", 0, 10, false, 0, "Invalid numeric catalog property: k" },
        { R"({"other":1})", 0, 10, false, 0, "Missing numeric catalog property: k" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        // Sentinel value: a failed read must not write the target, so it still holds -77.
        int64_t target = -77;
        juce::String error;
        EXPECT_EQ (lyr::readCatalogInt (parse (c.json), "k", c.minimum, c.maximum, target, error), c.ok);
        EXPECT_EQ (error, c.message);
        EXPECT_EQ (target, c.ok ? c.value : -77);
    }

    int64_t target = 0;
    juce::String error;
    // The optional last argument replaces the non-integer message. The damaged-container rows
    // expect this same text for a fractional plainCrc32.
    EXPECT_FALSE (lyr::readCatalogInt (parse (R"({"plainCrc32":0.5})"), "plainCrc32", 0, 100, target, error,
                                       "plainCrc32 must be an integer"));
    EXPECT_EQ (error, "plainCrc32 must be an integer");
}

TEST (WmcCatalogValues, floatsAreJudgedAfterRoundingTo32Bits)
{
    struct Case
    {
        const char* json;
        bool ok;
        float value;
    };

    // The bounds are ±1200. 1200.00001 rounds to exactly 1200.0f and passes, while 1200.001 stays
    // above the bound because floats near 1200 are about 0.00012 apart. Both huge values are out
    // of range.
    const Case cases[] = {
        { R"({"k":1200})", true, 1200.0f },
        { R"({"k":1200.00001})", true, 1200.0f }, // rounds onto the bound
        { R"({"k":1200.001})", false, 0.0f },
        { R"({"k":-1200})", true, -1200.0f },
        { R"({"k":3.4028234663852886e38})", false, 0.0f },
        { R"({"k":3.5e38})", false, 0.0f },
        { R"({"k":1e-50})", true, 0.0f }, // underflows to zero, which is in range
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        // Sentinel: a rejected value must leave -5 in place.
        float target = -5.0f;
        juce::String error;
        EXPECT_EQ (lyr::readCatalogFloat (parse (c.json), "k", -1200.0f, 1200.0f, target, error), c.ok);
        EXPECT_EQ (target, c.ok ? c.value : -5.0f);
    }
}

TEST (WmcCatalogValues, optionalValuesKeepThePriorValueOnlyWhenAbsentOrNull)
{
    juce::String error;
    float f = 3.0f;
    int64_t i = 4;
    bool b = true;

    // An absent key and a null value both succeed and keep the prior 3.0f and 4. A value of the
    // wrong type fails with the ordinary invalid-value message.
    EXPECT_TRUE (lyr::readOptionalCatalogFloat (parse (R"({})"), "k", 0.0f, 10.0f, f, error));
    EXPECT_TRUE (lyr::readOptionalCatalogFloat (parse (R"({"k":null})"), "k", 0.0f, 10.0f, f, error));
    EXPECT_TRUE (lyr::readOptionalCatalogInt (parse (R"({"k":null})"), "k", 0, 10, i, error));
    EXPECT_EQ (f, 3.0f);
    EXPECT_EQ (i, 4);
    EXPECT_FALSE (lyr::readOptionalCatalogFloat (parse (R"({"k":"2"})"), "k", 0.0f, 10.0f, f, error));
    EXPECT_EQ (error, "Invalid numeric catalog property: k");

    // An optional boolean may be absent, but not null.
    EXPECT_TRUE (lyr::readOptionalCatalogBool (parse (R"({})"), "k", b, error));
    EXPECT_TRUE (b);
    // For an optional boolean, null counts as an invalid value, not as absent.
    EXPECT_FALSE (lyr::readOptionalCatalogBool (parse (R"({"k":null})"), "k", b, error));
    EXPECT_EQ (error, "Missing or invalid boolean catalog property: k");
    // A number is not coerced to a boolean.
    EXPECT_FALSE (lyr::readCatalogBool (parse (R"({"k":0})"), "k", b, error));
}

TEST (WmcCatalogValues, stringsCountUtf8BytesAndAreNotTrimmed)
{
    juce::String target, error;
    // " a " exactly meets the limit of 3, and its surrounding spaces are kept.
    EXPECT_TRUE (lyr::readCatalogString (parse (R"({"k":" a "})"), "k", 3, target, error));
    EXPECT_EQ (target, " a ");
    // Two characters, four UTF-8 bytes.
    EXPECT_FALSE (lyr::readCatalogString (parse ("{\"k\":\"\xc3\xa9\xc3\xa9\"}"), "k", 3, target, error));
    EXPECT_EQ (error, "Catalog string is empty or exceeds its limit: k");
    // An empty string fails with the same message as an over-long one; a non-string value gets the
    // separate missing-or-invalid message.
    EXPECT_FALSE (lyr::readCatalogString (parse (R"({"k":""})"), "k", 3, target, error));
    EXPECT_FALSE (lyr::readCatalogString (parse (R"({"k":1})"), "k", 3, target, error));
    EXPECT_EQ (error, "Missing or invalid string catalog property: k");

    juce::var object;
    const juce::Array<juce::var>* array = nullptr;
    // An empty array does not satisfy an object requirement, and an empty object does not satisfy
    // an array requirement.
    EXPECT_FALSE (lyr::requireCatalogObject (parse (R"({"k":[]})"), "k", object, error));
    EXPECT_EQ (error, "Missing catalog object: k");
    EXPECT_FALSE (lyr::requireCatalogArray (parse (R"({"k":{}})"), "k", array, error));
    EXPECT_EQ (error, "Missing catalog array: k");
    const auto holder = parse (R"({"k":[1,2]})"); // the array pointer points into it
    EXPECT_TRUE (lyr::requireCatalogArray (holder, "k", array, error));
    EXPECT_EQ (array->size(), 2);
}

TEST (WmcToneRanges, everyFieldIsCheckedAndInterpolationModeAllowsFour)
{
    // A default-constructed record passes.
    EXPECT_TRUE (lyr::validateToneRanges ({}).wasOk());

    const auto failure = "Tone parameter is non-finite or outside its supported range";
    auto tone = lyr::ToneParameters {};
    // 4 is accepted as an interpolation mode and 5 is not. Every field that fails shares one
    // generic message.
    tone.sampleInterpolationMode = 4;
    EXPECT_TRUE (lyr::validateToneRanges (tone).wasOk());
    tone.sampleInterpolationMode = 5;
    EXPECT_EQ (lyr::validateToneRanges (tone).getErrorMessage(), failure);

    tone = {};
    tone.irIndex = -1; // taken as unsigned: far above 15
    EXPECT_EQ (lyr::validateToneRanges (tone).getErrorMessage(), failure);

    tone = {};
    // NaN fails the range check, as NaN fails any ordered comparison.
    tone.filterQ = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ (lyr::validateToneRanges (tone).getErrorMessage(), failure);

    tone = {};
    tone.standardPitchOffsetCents = std::numeric_limits<float>::infinity(); // derived: not tested
    tone.reverbFreeze = true;
    // Neither an infinite derived offset nor a set freeze flag makes validation fail.
    EXPECT_TRUE (lyr::validateToneRanges (tone).wasOk());
}

TEST (WmcToneRanges, toneObjectRulesForDerivedDefaults)
{
    // Only the required keys: optional ones keep the record's values, the decay and
    // release curves follow the attack curve read just before them.
    const auto json = R"({"masterGainDb":-1,"attackMs":1,"decayMs":1,"sustain":0.5,"releaseMs":10,
        "lfoRateHz":1,"lfoDelayMs":0,"lfoPmdCents":0,"lfoAmd":0,"filterCutoffHz":1000,"filterQ":1,
        "velocitySensitivity":0.5,"irWet":0.5,"reducerSampleRateHz":22050.5,"saturationDriveDb":0,
        "saturationMix":0,"saturationOutputDb":0,"polyphony":8,"envelopeCurve":0,
        "envelopeQuantizationLevels":0,"lfoWaveform":0,"lfoPitchQuantizationCents":0,"filterType":0,
        "velocityCurve":0,"irIndex":0,"reducerBitDepth":8,"reducerMode":0,"reducerEnabled":false,
        "sampleInterpolationMode":4,"filterEnvelopeCurve":0,"standardPitchCents":null})";

    lyr::ToneParameters tone;
    // Preset values: standardPitchCents should survive the null in the JSON, and
    // envelopeReleaseCurve should be overwritten by the derived rule.
    tone.standardPitchCents = 7.0f;
    tone.envelopeReleaseCurve = 1;
    ASSERT_TRUE (lyr::readWmcToneObject (parse (json), tone).wasOk());
    // 22050.5 is stored rounded to the whole number 22051.
    EXPECT_EQ (tone.reducerSampleRateHz, 22051.0f);
    // Interpolation mode 4 in the catalog comes back as mode 1 with an FIR order of 3.
    EXPECT_EQ (tone.sampleInterpolationMode, 1);
    EXPECT_EQ (tone.sampleFirOrder, 3);
    EXPECT_EQ (tone.standardPitchCents, 7.0f);
    EXPECT_EQ (tone.envelopeDecayCurve, 0);
    // envelopeCurve 0 is copied into the decay and release curves, replacing the preset 1;
    // filterEnvelopeCurve 0 is copied the same way into the filter curves.
    EXPECT_EQ (tone.envelopeReleaseCurve, 0);
    EXPECT_EQ (tone.filterEnvelopeDecayCurve, 0);
    EXPECT_EQ (tone.filterEnvelopeReleaseCurve, 0);
    EXPECT_FALSE (tone.reducerEnabled);
}
} // namespace
