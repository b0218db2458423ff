#include "library/ProjectMessages.h"
#include "library/ProjectBankMapping.h"
#include "library/ProjectDecoder.h"
#include "library/ProjectValidation.h"
#include "library/ProjectWriter.h"

#include "support/ProjectDocumentBuilder.h"

#include <gtest/gtest.h>

namespace
{
using Builder = lyr::test::ProjectDocumentBuilder;

int occurrences (const juce::String& text, const juce::String& part)
{
    int count = 0;

    for (int at = text.indexOf (part); at >= 0; at = text.indexOf (at + 1, part))
        ++count;

    return count;
}

TEST (ProjectMessagePrefix, helpersAddThePrefixOnce)
{
    EXPECT_EQ (lyr::ensureProjectPrefix ("x"), "LYR project: x");
    EXPECT_EQ (lyr::ensureProjectPrefix ("LYR project: x"), "LYR project: x");
    EXPECT_EQ (lyr::ensureProjectPrefix (""), "") << "success stays success";
    EXPECT_EQ (lyr::withoutProjectPrefix ("LYR project: x"), "x");
    EXPECT_EQ (lyr::withoutProjectPrefix ("x"), "x");
    EXPECT_EQ (lyr::nestProjectMessage ("outer: ", "LYR project: inner"), "LYR project: outer: inner");
    EXPECT_EQ (lyr::nestProjectMessage ("outer: ", "inner"), "LYR project: outer: inner");
}

// A failure found three layers down (mapping resolution inside document validation
// inside writing or decoding) still carries the prefix exactly once.
TEST (ProjectMessagePrefix, messagesPassedThroughLayersKeepOnePrefix)
{
    auto document = Builder::make();
    document.presets[2].sampleMapping.encryptedBankId = "doc.other";
    const juce::String expected = "LYR project: preset sampleMapping does not resolve against the shared Combo assets: "
                                  "sample mapping bank id does not match the shared sample library";

    EXPECT_EQ (lyr::validateProject (document, {}), expected);

    juce::MemoryBlock image;
    EXPECT_EQ (lyr::writeProject (document, image, {}), expected);

    // A container problem, found by the container writer's own check inside validation.
    auto valid = Builder::make();
    valid.combo.sampleBank->samples[0].channelData[0][0] = 2.0f;
    const auto message = lyr::writeProject (valid, image, {});
    EXPECT_EQ (occurrences (message, "LYR project: "), 1) << message;
    EXPECT_TRUE (message.startsWith ("LYR project: Combo bank cannot be represented as WMC/EWMC v1: ")) << message;
}

// The one exception the format makes: applying a mapping hands the mapping
// validator's own words back unchanged, as the layers above expect them.
TEST (ProjectMessagePrefix, mappingValidatorWordsPassUnprefixedFromApplication)
{
    auto mapping = Builder::mappingA();
    mapping.encryptedBankId = "";
    auto bank = Builder::projectedBank();
    EXPECT_EQ (lyr::applyPresetSampleMapping (mapping, *bank), "sampleMapping.encryptedBankId is required");
    EXPECT_EQ (lyr::resolveMappingAgainstBank (mapping, *bank), "sampleMapping.encryptedBankId is required");

    // Inside document validation the same words are quoted after the prefix.
    auto document = Builder::make();
    document.presets[2].sampleMapping.regions.clear();
    document.presets[2].sampleMapping.encryptedBankId = " ";
    EXPECT_EQ (lyr::validateProject (document, {}), "LYR project: preset is invalid: sampleMapping.encryptedBankId is required");
}
} // namespace
