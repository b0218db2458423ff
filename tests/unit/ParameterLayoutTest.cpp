/*
 * Compares the processor's parameter list against the expected table from the test support files,
 * and checks how tone settings are read back from a parameter tree. The first two tests walk the
 * parameters in order, matching id, version hint, kind, name, label, range, skew and default; they
 * then tally the kinds and sample choice texts. The ToneParameters tests build small trees through
 * ParameterTreeHost to show how readToneParameters treats missing ids, thresholds, rounding and
 * non-finite values. The StandardPitch tests trace conversions between a cents offset and its
 * three input modes.
 */
#include "shared/ParameterLayout.h"
#include "engine/ToneParameterReader.h"
#include "processor/VeloranOpalKeysAudioProcessor.h"
#include "shared/ParameterTable.h"
#include "support/ExpectedParameters.h"
#include "support/ParameterTreeHost.h"
#include "support/ToneComparison.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
using lyr::test::expectedParameterCount;
using lyr::test::expectedParameters;

// Names the concrete JUCE parameter class behind p; any other class, or a null pointer, yields
// "?", which matches no expected kind.
const char* kindOf (juce::RangedAudioParameter* p)
{
    if (dynamic_cast<juce::AudioParameterFloat*> (p) != nullptr)
        return "float";
    if (dynamic_cast<juce::AudioParameterInt*> (p) != nullptr)
        return "int";
    if (dynamic_cast<juce::AudioParameterBool*> (p) != nullptr)
        return "bool";
    if (dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr)
        return "choice";
    return "?";
}

// A float parameter spanning 0 to 1 with default 0 and version hint 1, used to place a raw value
// under a given id.
std::unique_ptr<juce::AudioParameterFloat> unitFloat (const char* id)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, id,
                                                        juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f);
}
} // namespace

TEST (ParameterLayout, holdsTheSixtySixParametersInOrderWithTheirRangesAndNames)
{
    VeloranOpalKeysAudioProcessor processor;
    const auto& params = processor.getParameters();
    // A count mismatch stops the test, since the loop indexes both lists by the same position.
    ASSERT_EQ (params.size(), expectedParameterCount);

    for (int i = 0; i < expectedParameterCount; ++i)
    {
        const auto& e = expectedParameters[i];
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        SCOPED_TRACE (e.id);

        EXPECT_EQ (p->getParameterID(), e.id);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_STREQ (kindOf (p), e.kind);
        EXPECT_EQ (p->getName (256), juce::String::fromUTF8 (e.name));
        EXPECT_EQ (p->getLabel(), juce::String::fromUTF8 (e.label));

        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, (float) e.minimum);
        EXPECT_FLOAT_EQ (range.end, (float) e.maximum);
        EXPECT_FALSE (range.symmetricSkew);

        if (std::strcmp (e.kind, "float") == 0)
        {
            EXPECT_NEAR (range.interval, e.interval, 1e-9);

            // A skewed range must map the normalised midpoint 0.5 to skewCentre within a relative
            // error of 1e-4; an unskewed one must have skew exactly 1.
            if (e.skewCentre > 0.0)
                EXPECT_NEAR (range.convertFrom0to1 (0.5f), e.skewCentre, e.skewCentre * 1e-4);
            else
                EXPECT_EQ (range.skew, 1.0f);
        }

        // The default is stored normalised, so it is converted back to the parameter's own units
        // before the comparison.
        EXPECT_NEAR (p->convertFrom0to1 (p->getDefaultValue()), e.defaultValue, 1e-4);
    }
}

TEST (ParameterLayout, tallyAndChoiceTexts)
{
    VeloranOpalKeysAudioProcessor processor;
    std::map<std::string, int> tally;

    for (auto* p : processor.getParameters())
        ++tally[kindOf (dynamic_cast<juce::RangedAudioParameter*> (p))];

    // 34 + 9 + 9 + 14 = 66, the full parameter count.
    EXPECT_EQ (tally["float"], 34);
    EXPECT_EQ (tally["int"], 9);
    EXPECT_EQ (tally["bool"], 9);
    EXPECT_EQ (tally["choice"], 14);

    auto& tree = processor.getParameterTree();
    // Returns the choice texts of the named parameter, which must be an AudioParameterChoice.
    auto choices = [&tree] (const char* id) { return dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (id))->choices; };

    juce::StringArray interpolation;
    // The texts are built with fromUTF8, so the comparison uses the same decoding as the parameter
    // names.
    for (auto* text : { u8"零阶保持", u8"线性 / FIR", u8"平滑（带限）", u8"保持 + 一阶低通" })
        interpolation.add (juce::String::fromUTF8 (text));
    EXPECT_EQ (choices ("sampleInterpolationMode"), interpolation);
    EXPECT_EQ (choices ("reducerMode").size(), 3);
    EXPECT_EQ (choices ("reducerPostFilterSlope")[3], juce::String::fromUTF8 (u8"24 dB/倍频程"));
    EXPECT_EQ (choices ("standardPitchInputMode")[0], juce::String::fromUTF8 (u8"音分（± cent）"));
    EXPECT_EQ (choices ("velocityCurve")[2], juce::String::fromUTF8 (u8"强硬"));
}

TEST (ToneParameters, recordDefaultsEqualTheParameterDefaults)
{
    lyr::test::ParameterTreeHost host;
    // Reading a default ParameterTreeHost should give the same record as a default-constructed
    // ToneParameters, within the tolerance of expectToneNear.
    const auto fromTree = lyr::readToneParameters (host.tree);
    const lyr::ToneParameters defaults;

    // The tree's first raw value has been through the normalised round trip.
    lyr::test::expectToneNear (fromTree, defaults);

    // The pitch offset must be exactly zero, not just near it.
    EXPECT_EQ (fromTree.standardPitchOffsetCents, 0.0f);
}

TEST (ToneParameters, aMissingIdReadsZeroNotItsDefault)
{
    // Only sustain exists in this tree, so every other field reads as zero or false instead of its
    // struct default.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (unitFloat ("sustain"));
    lyr::test::ParameterTreeHost processor (std::move (layout));

    const auto tone = lyr::readToneParameters (processor.tree);
    EXPECT_EQ (tone.masterGainDb, 0.0f); // default -6
    EXPECT_EQ (tone.polyphony, 0);       // default 24
    EXPECT_FALSE (tone.lfoEnabled);      // default true
    EXPECT_EQ (tone.standardPitchA4Hz, 0.0f);
}

TEST (ToneParameters, boolThresholdIntRoundingAndNonFiniteValues)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (unitFloat ("lfoEnabled"), unitFloat ("reverbEnabled"), unitFloat ("irEnabled"));
    // polyphony and filterType are floats here so that fractional raw values can test the
    // rounding.
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "polyphony", 1 }, "p",
                                                             juce::NormalisableRange<float> (0.0f, 300.0f), 0.0f));
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "filterType", 1 }, "t",
                                                             juce::NormalisableRange<float> (0.0f, 3.0f), 0.0f));
    layout.add (unitFloat ("sustain"), unitFloat ("reverbDryWet"));
    lyr::test::ParameterTreeHost processor (std::move (layout));
    auto& tree = processor.tree;

    // Stores raw values straight into the tree's atomics, bypassing normalisation, so out-of-range
    // and non-finite values reach the reader unchanged.
    auto set = [&tree] (const char* id, float v) { tree.getRawParameterValue (id)->store (v); };
    set ("lfoEnabled", 0.5f);
    set ("reverbEnabled", 0.49f);
    set ("irEnabled", std::numeric_limits<float>::quiet_NaN()); // non-finite: the default (true)
    set ("polyphony", 2.5f);                                    // ties to even
    set ("filterType", 3.5f);
    set ("sustain", std::numeric_limits<float>::infinity());
    set ("reverbDryWet", -std::numeric_limits<float>::quiet_NaN());

    const auto tone = lyr::readToneParameters (tree);
    // 0.5 counts as on and 0.49 as off, so bools switch at 0.5. 2.5 rounds to 2 and 3.5 to 4, both
    // to even. Infinity and negative NaN give 0.8 and 0.25 under the same non-finite rule.
    EXPECT_TRUE (tone.lfoEnabled);
    EXPECT_FALSE (tone.reverbEnabled);
    EXPECT_TRUE (tone.irEnabled);
    EXPECT_EQ (tone.polyphony, 2);
    EXPECT_EQ (tone.filterType, 4);
    EXPECT_EQ (tone.sustain, 0.8f);
    EXPECT_EQ (tone.reverbDryWet, 0.25f);
}

TEST (ToneParameters, readingFromCachedCellsFollowsTheTree)
{
    VeloranOpalKeysAudioProcessor processor;
    auto& tree = processor.getParameterTree();
    // The cells are made before the values change, and the read afterwards is expected to see the
    // new values.
    const lyr::ToneParameterCells cells (tree);

    auto* gain = tree.getParameter ("masterGainDb");
    gain->setValueNotifyingHost (gain->convertTo0to1 (3.0f));
    auto* mode = tree.getParameter ("standardPitchInputMode");
    // Mode 1 takes the pitch from A4, so 880 Hz gives an offset of 1200 cents.
    mode->setValueNotifyingHost (mode->convertTo0to1 (1.0f));
    auto* a4 = tree.getParameter ("standardPitchA4Hz");
    a4->setValueNotifyingHost (a4->convertTo0to1 (880.0f));

    const auto tone = lyr::readToneParameters (cells);
    EXPECT_FLOAT_EQ (tone.masterGainDb, 3.0f);
    EXPECT_EQ (tone.standardPitchInputMode, 1);
    EXPECT_FLOAT_EQ (tone.standardPitchOffsetCents, 1200.0f);
}

// One case: the input mode, the three inputs it may read, and the cents offset expected.
struct PitchCase
{
    int mode;
    float cents, a4, crystal, expected;
};

TEST (StandardPitch, offsetByInputMode)
{
    // Mode 1 gives 1200 × log2 (A4 / 440), mode 2 does the same against a 32000 crystal, and other
    // modes round the cents half away from zero. Every result is clamped to ±1200, so 100 Hz
    // (about -2565) and 99999 (about 1973) hit the limits; mode 7 behaves like mode 0.
    const PitchCase cases[] = {
        { 1, 0, 440, 32000, 0 },
        { 1, 0, 880, 32000, 1200 },
        { 1, 0, 100, 32000, -1200 },
        { 1, 0, 466.16376f, 32000, 99.98603f }, // A4 rounded to 466.16 first
        { 2, 0, 440, 32000, 0 },
        { 2, 0, 440, 64000, 1200 },
        { 2, 0, 440, 16000, -1200 },
        { 2, 0, 440, 99999, 1200 },
        { 0, 10.5f, 880, 64000, 11 },
        { 0, -10.5f, 440, 32000, -11 },
        { 0, 2000, 440, 32000, 1200 },
        { 0, -2000, 440, 32000, -1200 },
        { 7, 12.4f, 880, 64000, 12 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "mode " << c.mode << " cents " << c.cents << " a4 " << c.a4 << " crystal "
                                         << c.crystal);
        EXPECT_NEAR (lyr::standardPitchToCents (c.mode, c.cents, c.a4, c.crystal), c.expected, 1e-3);
    }
}

TEST (StandardPitch, inputsFromAnOffset)
{
    // 1200 cents is one octave up, so A4 doubles to 880 and the crystal to 64000.
    const auto up = lyr::centsToStandardPitchInputs (1200.0f);
    EXPECT_EQ (up.wholeCents, 1200.0f);
    EXPECT_FLOAT_EQ (up.a4Hz, 880.0f);
    EXPECT_FLOAT_EQ (up.crystalKHz, 64000.0f);

    // Offsets beyond ±1200 are clamped first: -5000 becomes -1200, which halves A4 and the
    // crystal.
    const auto clamped = lyr::centsToStandardPitchInputs (-5000.0f);
    EXPECT_EQ (clamped.wholeCents, -1200.0f);
    EXPECT_FLOAT_EQ (clamped.a4Hz, 220.0f);
    EXPECT_FLOAT_EQ (clamped.crystalKHz, 16000.0f);

    // A4 and crystal come from the unrounded cents; whole cents round halves away from zero.
    const auto half = lyr::centsToStandardPitchInputs (-0.5f);
    EXPECT_EQ (half.wholeCents, -1.0f);
    // 440 × 2^(-0.5/1200) is about 439.873, so the expected 439.87 shows A4 held to hundredths of
    // a hertz, while the crystal keeps 31990.759.
    EXPECT_FLOAT_EQ (half.a4Hz, 439.87f);
    EXPECT_FLOAT_EQ (half.crystalKHz, 31990.759f);

    // Each input, read back in its own mode, gives the offset again.
    for (float cents : { -1200.0f, -700.0f, -1.0f, 0.0f, 3.0f, 386.0f, 1200.0f })
    {
        const auto in = lyr::centsToStandardPitchInputs (cents);
        // A4 is read back with a looser tolerance than the crystal because rounding it to
        // hundredths can cost about 0.04 cents near 220 Hz.
        EXPECT_NEAR (lyr::standardPitchToCents (1, 0, in.a4Hz, 0), cents, 0.05);
        EXPECT_NEAR (lyr::standardPitchToCents (2, 0, 0, in.crystalKHz), cents, 0.001);
    }
}
