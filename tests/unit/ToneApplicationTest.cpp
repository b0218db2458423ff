/*
 * Tests applyToneToParameters, which copies a preset's audio values into a parameter tree and
 * returns an empty string on success or an error message on failure. A HostLog listener records
 * each gesture-begin, value and gesture-end notification the host would receive, so the tests can
 * check both the order of those calls and which parameter each value belongs to.
 * readToneParameters reads the tree back after each write and compares it with the preset's
 * values. Other cases check how a few values are stored once written, and that a missing parameter
 * or an invalid preset is refused with every parameter left unchanged.
 */
#include "presets/ToneApplication.h"
#include "engine/ToneParameterReader.h"
#include "shared/ParameterLayout.h"
#include "support/ExpectedParameters.h"
#include "support/ParameterTreeHost.h"
#include "support/ToneComparison.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
// Records what the host would hear, in order: 'b' begin, 'v' value, 'e' end.
struct HostLog : juce::AudioProcessorListener
{
    // One character is appended per callback, so a whole sequence of notifications can be checked
    // with a single string comparison.
    juce::String events;
    // Holds the processor parameter index of each value notification, in arrival order, so the
    // test can map each value back to a parameter name.
    std::vector<int> valueIndices;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        events << "v";
        valueIndices.push_back (index);
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { events << "b"; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { events << "e"; }
    // Whole-processor changes are not logged; only gesture and value callbacks count.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};

// encryptedBankId must be non-empty, because applyToneToParameters refuses a preset without one
// (see the last test).
lyr::Preset makePreset()
{
    lyr::Preset preset;
    preset.id = "user.apply";
    preset.displayName = "Apply";
    preset.sampleMapping.encryptedBankId = "bank";

    auto& t = preset.audio;
    t.masterGainDb = -1.5f;
    t.polyphony = 7;
    t.standardPitchInputMode = 1;
    t.standardPitchA4Hz = 443.0f;
    t.attackMs = 33.0f;
    t.sustain = 0.4f;
    t.envelopeDecayCurve = 0;
    t.retriggerCutoffEnabled = true;
    t.lfoEnabled = false;
    t.filterType = 2;
    t.filterCutoffHz = 1234.0f;
    t.reverbEnabled = true;
    t.irIndex = 3;
    t.reducerSampleRateHz = 22050.0f;
    t.reducerBitDepth = 6;
    t.reducerPostFilterSlope = 3;
    t.saturationOutputDb = -9.0f;
    return preset;
}

// Reads every tone value back from the tree and compares it with a tolerance, rather than checking
// raw parameter values one by one.
void expectTreeHolds (juce::AudioProcessorValueTreeState& tree, const lyr::ToneParameters& expected)
{
    lyr::test::expectToneNear (lyr::readToneParameters (tree), expected);
}
} // namespace

TEST (ToneApplication, writesEveryValueInsideOneGesture)
{
    lyr::test::ParameterTreeHost processor (lyr::createParameterLayout());
    HostLog log;
    processor.addListener (&log);

    const auto preset = makePreset();
    // An empty string means success; any failure would come back as a message.
    ASSERT_EQ (lyr::applyToneToParameters (preset, processor.tree, true), juce::String());

    const auto n = lyr::test::expectedParameterCount;
    // With n parameters, the expected log is n begins, then n values, then n ends. For n = 3 this
    // is "bbbvvveee": every gesture opens before any value is written and closes only after all of
    // them.
    EXPECT_EQ (log.events, juce::String::repeatedString ("b", n) + juce::String::repeatedString ("v", n) + juce::String::repeatedString ("e", n));

    // Values reach the host in parameter order.
    ASSERT_EQ ((int) log.valueIndices.size(), n);

    // Each logged index is turned back into a parameter name, which must match expectedParameters
    // at the same position.
    for (int i = 0; i < n; ++i)
        EXPECT_EQ (processor.getParameters()[log.valueIndices[(size_t) i]]->getName (100),
                   juce::String::fromUTF8 (lyr::test::expectedParameters[i].name));

    expectTreeHolds (processor.tree, preset.audio);
    processor.removeListener (&log);
}

TEST (ToneApplication, withoutGesturesOnlyValuesAreSent)
{
    lyr::test::ParameterTreeHost processor (lyr::createParameterLayout());
    HostLog log;
    processor.addListener (&log);

    const auto preset = makePreset();
    // Passing false turns gestures off, so only n value notifications should arrive, with no 'b'
    // or 'e'.
    ASSERT_EQ (lyr::applyToneToParameters (preset, processor.tree, false), juce::String());
    EXPECT_EQ (log.events, juce::String::repeatedString ("v", lyr::test::expectedParameterCount));
    expectTreeHolds (processor.tree, preset.audio);

    // Back to the defaults: the restoring direction works the same way.
    lyr::Preset defaults = preset;
    // A default-constructed ToneParameters is the target, so every parameter is written back to
    // its default.
    defaults.audio = lyr::ToneParameters();
    ASSERT_EQ (lyr::applyToneToParameters (defaults, processor.tree, false), juce::String());
    expectTreeHolds (processor.tree, lyr::ToneParameters());
    processor.removeListener (&log);
}

TEST (ToneApplication, writesTheCanonicalForms)
{
    // Holds the three input values and the raw value the tree should store for each.
    struct Case
    {
        int mode, order;
        float rate;
        float expectedMode, expectedOrder, expectedRate;
    };

    // Worked examples: mode 4 is stored as 1, and its FIR order 0 becomes 3, while order 8 is
    // kept. Mode 2 is kept, with order 0 staying 0. Rates round to the nearest whole hertz, so
    // 44100.5 gives 44101, 44100.4 gives 44100 and 8000.5 gives 8001.
    const Case cases[] = {
        { 4, 0, 44100.5f, 1.0f, 3.0f, 44101.0f },
        { 4, 8, 44100.4f, 1.0f, 8.0f, 44100.0f },
        { 2, 0, 8000.5f, 2.0f, 0.0f, 8001.0f },
    };

    for (const auto& c : cases)
    {
        // Each case gets a fresh host, so values written by one case cannot carry over into the
        // next.
        lyr::test::ParameterTreeHost processor (lyr::createParameterLayout());
        auto preset = makePreset();
        preset.audio.sampleInterpolationMode = c.mode;
        preset.audio.sampleFirOrder = c.order;
        preset.audio.reducerSampleRateHz = c.rate;

        ASSERT_EQ (lyr::applyToneToParameters (preset, processor.tree, true), juce::String());
        EXPECT_EQ (processor.tree.getRawParameterValue ("sampleInterpolationMode")->load(), c.expectedMode);
        EXPECT_EQ (processor.tree.getRawParameterValue ("sampleFirOrder")->load(), c.expectedOrder);
        EXPECT_EQ (processor.tree.getRawParameterValue ("reducerSampleRateHz")->load(), c.expectedRate);
    }
}

TEST (ToneApplication, failuresLeaveEveryParameterAlone)
{
    // A tree without the last parameter.
    juce::AudioProcessorValueTreeState::ParameterLayout partial;
    {
        // Every parameter of the full layout except saturationOutputDb is rebuilt as a plain 0 to
        // 1 float with default 0.5. Any write would then move a value away from 0.5.
        lyr::test::ParameterTreeHost full (lyr::createParameterLayout());

        for (auto* parameter : full.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

            if (ranged->getParameterID() != "saturationOutputDb")
                partial.add (std::make_unique<juce::AudioParameterFloat> (
                    juce::ParameterID { ranged->getParameterID(), 1 }, ranged->getParameterID(),
                    juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f));
        }
    }

    lyr::test::ParameterTreeHost foreign (std::move (partial));
    HostLog log;
    foreign.addListener (&log);

    // The log must stay empty as well: the missing parameter is found before any gesture begins or
    // any value is written.
    EXPECT_EQ (lyr::applyToneToParameters (makePreset(), foreign.tree, true),
               "APVTS layout is missing parameter: saturationOutputDb");
    EXPECT_EQ (log.events, juce::String());

    for (auto* parameter : foreign.getParameters())
        EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (parameter)->convertFrom0to1 (parameter->getValue()), 0.5f);

    foreign.removeListener (&log);

    // An invalid preset is refused before any look-up.
    lyr::test::ParameterTreeHost processor (lyr::createParameterLayout());
    processor.addListener (&log);
    auto invalid = makePreset();
    // A polyphony of 0 fails range validation.
    invalid.audio.polyphony = 0;
    EXPECT_EQ (lyr::applyToneToParameters (invalid, processor.tree, true), "Preset audio values are out of range");
    invalid = makePreset();
    invalid.sampleMapping.encryptedBankId = {};
    EXPECT_EQ (lyr::applyToneToParameters (invalid, processor.tree, true), "sampleMapping.encryptedBankId is required");
    EXPECT_EQ (log.events, juce::String());
    // After both refusals the tree still holds the default tone.
    expectTreeHolds (processor.tree, lyr::ToneParameters());
    processor.removeListener (&log);
}
