// How widgets show, read and step parameter values, on the instrument's own
// parameters.

#include "editor/widgets/ParameterValueText.h"
#include "support/ParameterTreeHost.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Fixture with its own parameter tree from the test host, so each test starts from that tree's
// values and reads and writes parameters by id in plain units rather than in normalised form.
class ParameterValueText : public ::testing::Test
{
protected:
    // Looks a parameter up by id in the host's tree; the expectation reports the id itself when
    // the tree has no such parameter.
    juce::RangedAudioParameter& parameter (const char* id)
    {
        auto* p = host.tree.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    // Goes through the parameter's own range conversion, so the stored normalised value is
    // whatever the range makes of the plain value; setValueNotifyingHost also tells any listeners.
    void setPlain (const char* id, float plain)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (plain));
    }

    // The inverse conversion: it turns a normalised result from the functions under test back into
    // the parameter's units, so expectations read as 1010 Hz or 13 voices rather than as skewed
    // fractions.
    float plainOf (const char* id, float normalised) { return parameter (id).convertFrom0to1 (normalised); }

    lyr::test::ParameterTreeHost host;
};

// Builds a wheel event with only the vertical delta and the inertial flag set, the rest
// zero-initialised; in these tests a deltaY of 0.1 counts as one notch, so 0.05 is half a notch
// and 0.3 is three.
juce::MouseWheelDetails wheel (float deltaY, bool inertial = false)
{
    juce::MouseWheelDetails details {};
    details.deltaY = deltaY;
    details.isInertial = inertial;
    return details;
}

// Modifier sets for computeWheelStep: none gives the normal step, shift the finer one and ctrl the
// coarser one, as the wheel test shows at 1000 Hz.
const juce::ModifierKeys none, shift (juce::ModifierKeys::shiftModifier), ctrl (juce::ModifierKeys::ctrlModifier);
} // namespace

TEST_F (ParameterValueText, formatsEachKindWithItsDecimalsAndUnit)
{
    struct Case
    {
        const char* id;
        float plain;
        const char* text;
    };

    // The decimals follow the kind of value: one for percent, ms and dB; two for the LFO rate,
    // octaves and plain ratios; none for cutoff, crystal, bits, cents and voices. Quantisation ids
    // show "Continuous" at zero and a bare count or cents otherwise.
    const Case cases[] = {
        { "envelopeQuantizationLevels", 0.0f, "Continuous" },
        { "envelopeQuantizationLevels", 8.0f, "8" },
        { "lfoPitchQuantizationCents", 0.0f, "Continuous" },
        { "lfoPitchQuantizationCents", 50.0f, "50 cents" },
        { "sustain", 0.8f, "80.0%" },
        { "lfoAmd", 0.0f, "0.0%" },
        { "attackMs", 120.0f, "120.0 ms" },
        { "filterCutoffHz", 9000.0f, "9000 Hz" },
        { "lfoRateHz", 5.0f, "5.00 Hz" },
        { "standardPitchCrystalKHz", 32000.0f, "32000 Hz" },
        { "masterGainDb", -6.0f, "-6.0 dB" },
        { "filterVelocityMinimumPercent", 100.0f, "100%" },
        { "reducerPostFilterCutoffPercent", 100.0f, "100%" },
        { "filterEnvelopeAmountOctaves", 0.0f, "0.00 oct" },
        { "sampleBitDepth", 16.0f, "16 bit" },
        { "reducerBitDepth", 10.0f, "10 bit" },
        { "lfoPmdCents", 0.0f, "0 cents" },
        { "polyphony", 24.0f, "24" },
        { "filterQ", 0.7f, "0.70" },
        { "velocitySensitivity", 0.75f, "0.75" },
    };

    for (const auto& c : cases)
    {
        // The value is stored before formatting, and the formatter reads it back from the
        // parameter, so each row depends on the previous row only through the shared id.
        setPlain (c.id, c.plain);
        EXPECT_EQ (lyr::formatParameterValue (parameter (c.id), c.id), c.text) << c.id;
    }

    // isPercentParameter matches ids case-sensitively, and an id merely ending in "Percent" is not
    // one: such a value is shown as a whole number ("100%" from a plain 100), while sustain shows
    // "80.0%" from a plain 0.8.
    EXPECT_TRUE (lyr::isPercentParameter ("irWet"));
    EXPECT_FALSE (lyr::isPercentParameter ("IrWet"));
    EXPECT_FALSE (lyr::isPercentParameter ("filterVelocityMinimumPercent"));
}

TEST_F (ParameterValueText, parsesTypedTextWithTheUnitWordsItsIdAllows)
{
    struct Case
    {
        const char* id;
        const char* text;
        std::optional<float> plain; // none: rejected
    };

    // The rows cover the "Continuous" word in any case and with spaces around it, plus two other
    // spellings given as UTF-8 bytes, all accepted only for quantisation ids; unit words that
    // rescale (s to ms, k and kHz to Hz, a bare number or % to a fraction for sustain); rejection
    // of words, empty and blank text; clamping at the range ends; and rounding to whole numbers
    // for voices (12.6 gives 13).
    const Case cases[] = {
        { "lfoPitchQuantizationCents", "Continuous", 0.0f },
        { "lfoPitchQuantizationCents", "  CONTINUOUS ", 0.0f },
        { "envelopeQuantizationLevels", " \xe8\xbf\x9e\xe7\xbb\xad ", 0.0f },
        { "envelopeQuantizationLevels", "\xe9\x80\xa3\xe7\xb6\x9a", 0.0f },
        { "attackMs", "Continuous", std::nullopt },
        { "polyphony", "\xe8\xbf\x9e\xe7\xbb\xad", std::nullopt },
        { "attackMs", "1.5 s", 1500.0f },
        { "attackMs", "1.5ms", 1.5f },
        { "attackMs", "2.5", 2.5f },
        { "filterCutoffHz", "2k", 2000.0f },
        { "filterCutoffHz", "12 kHz", 12000.0f },
        { "filterCutoffHz", "440", 440.0f },
        { "sustain", "50", 0.5f },
        { "sustain", "75%", 0.75f },
        { "attackMs", "abc", std::nullopt },
        { "attackMs", "", std::nullopt },
        { "attackMs", "   ", std::nullopt },
        { "attackMs", "99999", 5000.0f },
        { "masterGainDb", "-1000", -36.0f },
        { "polyphony", "12.6", 13.0f },
    };

    for (const auto& c : cases)
    {
        // The text is read as UTF-8, so the multi-byte rows reach the parser as the characters
        // those bytes encode.
        const auto parsed = lyr::parseParameterText (parameter (c.id), c.id, juce::CharPointer_UTF8 (c.text));
        // ASSERT rather than EXPECT, because the dereference of parsed below is only valid when
        // both sides agree that a value exists.
        ASSERT_EQ (parsed.has_value(), c.plain.has_value()) << c.id << " '" << c.text << "'";

        if (c.plain.has_value())
        {
            // The parser returns a normalised value, so the comparison is made in plain units with
            // a tolerance of 0.1 % of the expected value, and at least 0.001. At 12000 Hz that
            // allows 12 Hz of round-trip error through the skewed cutoff range.
            EXPECT_NEAR (plainOf (c.id, *parsed), *c.plain, 1.0e-3f * std::max (1.0f, std::abs (*c.plain)))
                << c.id << " '" << c.text << "'";
        }
    }
}

TEST_F (ParameterValueText, wheelStepsAccumulateAndDropPartialMovementOnReversal)
{
    auto& cutoff = parameter ("filterCutoffHz");
    // The steps below are all measured from 1000 Hz: computeWheelStep only returns a target and
    // leaves the parameter as it is, which is why the shift step and the ctrl step both start from
    // 1000.
    setPlain ("filterCutoffHz", 1000.0f);
    double accumulator = 0.0;

    // Half a notch makes no step; the second half completes it.
    EXPECT_FALSE (lyr::computeWheelStep (accumulator, cutoff, "filterCutoffHz", none, wheel (0.05f)).has_value());
    // The two halves add up to one 0.1 notch, so this call returns a step: 1000 + 10 = 1010 Hz.
    auto step = lyr::computeWheelStep (accumulator, cutoff, "filterCutoffHz", none, wheel (0.05f));
    ASSERT_TRUE (step.has_value());
    EXPECT_NEAR (plainOf ("filterCutoffHz", *step), 1010.0f, 0.01f);

    // Half a notch up, then half down: the reversal drops the partial movement.
    accumulator = 0.0;
    EXPECT_FALSE (lyr::computeWheelStep (accumulator, cutoff, "filterCutoffHz", none, wheel (0.05f)).has_value());
    EXPECT_FALSE (lyr::computeWheelStep (accumulator, cutoff, "filterCutoffHz", none, wheel (-0.05f)).has_value());
    // The reversal dropped the pending +0.05, so the two downward halves make one whole notch: 990
    // Hz, not a net zero.
    step = lyr::computeWheelStep (accumulator, cutoff, "filterCutoffHz", none, wheel (-0.05f));
    ASSERT_TRUE (step.has_value());
    EXPECT_NEAR (plainOf ("filterCutoffHz", *step), 990.0f, 0.01f);

    // Modifiers: shift ten times finer, ctrl ten times coarser; three notches at once.
    accumulator = 0.0;
    // With shift, one notch moves 1 Hz instead of 10 (1001). With ctrl, 0.3 is three notches of
    // 100 Hz from the unchanged 1000, giving 1300.
    step = lyr::computeWheelStep (accumulator, cutoff, "filterCutoffHz", shift, wheel (0.1f));
    EXPECT_NEAR (plainOf ("filterCutoffHz", *step), 1001.0f, 0.01f);
    step = lyr::computeWheelStep (accumulator, cutoff, "filterCutoffHz", ctrl, wheel (0.3f));
    EXPECT_NEAR (plainOf ("filterCutoffHz", *step), 1300.0f, 0.01f);

    // Nothing for inertial, zero or non-finite movement.
    for (const auto& w : { wheel (0.1f, true), wheel (0.0f), wheel (std::numeric_limits<float>::quiet_NaN()),
                           wheel (std::numeric_limits<float>::infinity()) })
        EXPECT_FALSE (lyr::computeWheelStep (accumulator, cutoff, "filterCutoffHz", none, w).has_value());
}

TEST_F (ParameterValueText, wheelSkipsOneQuantisationLevelStopsAtTheEndsAndAlwaysMovesOtherwise)
{
    double accumulator = 0.0;
    auto& levels = parameter ("envelopeQuantizationLevels");
    // At 0, which is Continuous, one notch up lands on 2 and one notch down from 2 lands back on
    // 0: the wheel never stops on level 1.
    setPlain ("envelopeQuantizationLevels", 0.0f);
    auto step = lyr::computeWheelStep (accumulator, levels, "envelopeQuantizationLevels", none, wheel (0.1f));
    EXPECT_EQ (plainOf ("envelopeQuantizationLevels", *step), 2.0f);

    setPlain ("envelopeQuantizationLevels", 2.0f);
    accumulator = 0.0;
    step = lyr::computeWheelStep (accumulator, levels, "envelopeQuantizationLevels", none, wheel (-0.1f));
    EXPECT_EQ (plainOf ("envelopeQuantizationLevels", *step), 0.0f);

    // At the top, a further notch up gives the same value back.
    auto& gain = parameter ("masterGainDb");
    // Normalised 1.0 is the top of the gain range. A notch up still returns a value, the same 1.0,
    // rather than none.
    gain.setValueNotifyingHost (1.0f);
    accumulator = 0.0;
    step = lyr::computeWheelStep (accumulator, gain, "masterGainDb", none, wheel (0.1f));
    ASSERT_TRUE (step.has_value());
    EXPECT_EQ (*step, 1.0f);

    // Near the top of the crystal range a step of 0.001 kHz is below the plain value's
    // float resolution, so it snaps back to where it was: the value still moves by one
    // float step, up or down with the wheel.
    auto& crystal = parameter ("standardPitchCrystalKHz");
    setPlain ("standardPitchCrystalKHz", 63999.0f);
    // The normalised value before stepping; the expected results are the neighbouring floats of
    // this value, towards 1 and towards 0.
    const float before = crystal.getValue();
    accumulator = 0.0;
    step = lyr::computeWheelStep (accumulator, crystal, "standardPitchCrystalKHz", none, wheel (0.1f));
    ASSERT_TRUE (step.has_value());
    EXPECT_EQ (*step, std::nextafter (before, 1.0f));
    accumulator = 0.0;
    step = lyr::computeWheelStep (accumulator, crystal, "standardPitchCrystalKHz", none, wheel (-0.1f));
    ASSERT_TRUE (step.has_value());
    EXPECT_EQ (*step, std::nextafter (before, 0.0f));
}

TEST_F (ParameterValueText, choiceIndicesRoundHalfToEvenAndAreSetInOneGesture)
{
    // A continuous parameter, so the normalised values stay exactly as set.
    auto& amount = parameter ("sustain");

    struct Case
    {
        float normalised;
        int options;
        int index;
    };

    // The index is the normalised value times (options − 1), rounded half to even. 0.5 of 3
    // options gives 1; 0.25 × 2 = 0.5 gives 0; 0.75 × 2 = 1.5 gives 2; with one or zero options
    // the index is 0.
    for (const auto& c : { Case { 0.0f, 4, 0 }, Case { 1.0f, 4, 3 }, Case { 0.5f, 3, 1 }, Case { 0.25f, 3, 0 },
                           Case { 0.75f, 3, 2 }, Case { 0.7f, 1, 0 }, Case { 0.7f, 0, 0 } })
    {
        amount.setValueNotifyingHost (c.normalised);
        EXPECT_EQ (lyr::getChoiceIndex (amount, c.options), c.index) << c.normalised << " of " << c.options;
    }

    // Counts value changes and gesture begins and ends, to show that setChoiceIndex wraps its
    // change in exactly one gesture.
    struct GestureCounter : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { ++changes; }
        void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }
        int changes = 0, begins = 0, ends = 0;
    } counter;

    auto& type = parameter ("filterType");
    type.addListener (&counter);
    // Index 2 of 4 options is stored as 2 / (4 − 1) ≈ 0.667.
    lyr::setChoiceIndex (type, 2, 4);
    EXPECT_NEAR (type.getValue(), 2.0f / 3.0f, 1.0e-6f);
    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.ends, 1);

    lyr::setChoiceIndex (type, 9, 4); // clamped to the last option
    EXPECT_EQ (type.getValue(), 1.0f);
    lyr::setChoiceIndex (type, 3, 0); // no options: nothing happens
    // Two begins, one for each call that had options; the call with no options added none.
    EXPECT_EQ (counter.begins, 2);
    // Removed before the counter goes out of scope, because the parameter belongs to the fixture's
    // host and would otherwise keep a pointer to it.
    type.removeListener (&counter);
}
