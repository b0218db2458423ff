// Texts kept for the process are handed out again only for values equal bit for bit to
// the ones they were written for: every text handed out is the one writing would give.

#include "presets/WrittenJsonTexts.h"
#include "presets/BuiltInPresets.h"
#include "shared/PresetJson.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
juce::String written (const lyr::Preset& preset)
{
    return juce::JSON::toString (preset.toVar(), false, 15);
}

juce::String written (const lyr::SampleMapping& mapping)
{
    return juce::JSON::toString (mapping.toVar(), false, 15);
}

// Presets that compare equal with == but are not the same bits, and ones that differ
// by the least amount, each in the tone, the mapping and the texts.
std::vector<lyr::Preset> neighbours()
{
    std::vector<lyr::Preset> presets;
    const auto base = lyr::makeBuiltInPresets().front();
    presets.push_back (base);

    auto negativeZero = base;
    negativeZero.audio.triggerDelayMs = -0.0f;
    presets.push_back (negativeZero);

    auto positiveZero = base;
    positiveZero.audio.triggerDelayMs = 0.0f;
    presets.push_back (positiveZero);

    auto nextGain = base;
    nextGain.sampleMapping.regions.front().gainDb = std::nextafter (base.sampleMapping.regions.front().gainDb, 0.0f);
    presets.push_back (nextGain);

    auto zeroTune = base;
    zeroTune.sampleMapping.regions.front().tuneCents = -0.0f;
    presets.push_back (zeroTune);

    auto notANumber = base;
    notANumber.audio.lfoAmd = std::numeric_limits<float>::quiet_NaN();
    presets.push_back (notANumber);

    auto renamed = base;
    renamed.displayName = base.displayName + " ";
    presets.push_back (renamed);

    auto interpolation = base;
    interpolation.audio.sampleFirOrder += 1;
    presets.push_back (interpolation);
    return presets;
}
} // namespace

TEST (WrittenJsonTexts, everyTextHandedOutIsTheOneWritingGives)
{
    const auto presets = neighbours();

    for (int round = 0; round < 2; ++round)
        for (size_t i = 0; i < presets.size(); ++i)
        {
            EXPECT_EQ (lyr::writtenJson::presetText (presets[i]), written (presets[i])) << i << ", round " << round;
            EXPECT_EQ (lyr::writtenJson::mappingText (presets[i].sampleMapping), written (presets[i].sampleMapping)) << i;
        }
}

TEST (WrittenJsonTexts, aTextWithToneIsWrittenOncePerTextAndToneBits)
{
    const auto presets = neighbours();
    // Not a text presetText gave, so no preset can be written again in its place.
    const auto text = written (presets.front()) + "\r\n";
    int writes = 0;

    for (int round = 0; round < 3; ++round)
        for (size_t i = 0; i < presets.size(); ++i)
        {
            const auto& tone = presets[i].audio;
            const auto expected = text + "|" + juce::String ((int) i);
            const auto got = lyr::writtenJson::presetTextWithTone (text, tone, [&] {
                ++writes;
                return juce::String (expected);
            });

            // Tones equal bit for bit share a text: the neighbours that differ outside the
            // tone have the base tone, and so does the one whose zero is positive.
            if (i == 0 || i == 1 || i == 5 || i == 7)
                EXPECT_EQ (got, expected) << i;
            else
                EXPECT_EQ (got, text + "|0") << i;
        }

    EXPECT_EQ (writes, 4);

    // The same tone with another text is another entry.
    const auto got = lyr::writtenJson::presetTextWithTone (text + " ", presets.front().audio, [&] {
        ++writes;
        return juce::String ("other");
    });
    EXPECT_EQ (got, "other");
    EXPECT_EQ (writes, 5);
}

TEST (WrittenJsonTexts, aPresetTextWithAnotherToneIsWrittenFromItsPreset)
{
    const auto presets = neighbours();
    const auto text = lyr::writtenJson::presetText (presets.front());
    auto tone = presets.front().audio;
    tone.triggerDelayMs = 12.5f;
    int writes = 0;

    const auto got = lyr::writtenJson::presetTextWithTone (text, tone, [&] {
        ++writes;
        return juce::String();
    });

    auto parsed = juce::JSON::parse (text);
    parsed.getDynamicObject()->setProperty ("audio", lyr::toneParametersToVar (tone));
    EXPECT_EQ (got, juce::JSON::toString (parsed, false, 15));
    EXPECT_EQ (writes, 0);
}
