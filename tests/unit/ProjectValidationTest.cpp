/*
 * Checks project document validation against a table of rows, each editing a freshly built
 * document or its default limits and expecting one exact message, after the "LYR project: "
 * prefix, from both validateProjectDocument and validateProject, or an empty string. Size-limit
 * rows take their boundary from Figures, counted once from the builder's document, and set the
 * limit to that figure and to one below it. Further tests check those figures against hand-counted
 * totals, accept limits at the top of the uint64_t range, pin down which tone fields
 * sameProjectTone compares, and confirm that a failing validation leaves presets and bank regions
 * unchanged.
 */
#include "library/ProjectValidation.h"

#include "support/ProjectDocumentBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace
{
using Builder = lyr::test::ProjectDocumentBuilder;
using Document = lyr::ProjectDocument;

// The counts the size estimates work from, for the builder's document.
struct Figures
{
    // Taken from the bank's own estimator rather than recomputed here, so the rows at and one
    // under it pin maxDecodedComboBytes to exactly this value.
    uint64_t resident = 0;                                                                   // R: the bank's resident estimate
    // For the builder's two assets this comes to 200 + 320 = 520 bytes.
    uint64_t irBytes = 0;                                                                    // V: channels x frames x 4 over the assets
    // For the builder's bank this comes to 400·2 + 300·2·3 + 128 = 2728 bytes.
    uint64_t pcmBytes = 0;                                                                   // P: the container's encoded PCM
    // The container estimate is the PCM bytes plus the fixed projectContainerOverheadBytes, so no
    // other part of the document moves it.
    uint64_t comboEstimate() const { return pcmBytes + lyr::projectContainerOverheadBytes; } // G
    // Serialization working set G + R + V + 2P: one container estimate, the resident bank and the
    // IR bytes, with the PCM counted twice; one byte under this must trip the serialization check.
    uint64_t serializationWorkingSet() const { return comboEstimate() + resident + irBytes + 2 * pcmBytes; }
    // Container working set R + 2V + 2G + overhead. It exceeds the serialization sum by V +
    // 2·overhead − P, which for V = 520 and P = 2728 is 2·overhead − 2208, so the ordering the
    // working-set rows rely on holds only while the overhead is above 1104 bytes.
    uint64_t containerWorkingSet() const { return resident + 2 * irBytes + 2 * comboEstimate() + lyr::projectContainerOverheadBytes; }

    // Expects a document with a bank: the bank pointer and its resident estimate are dereferenced
    // without a check.
    static Figures of (const Document& d)
    {
        Figures f;
        f.resident = *lyr::SampleBank::estimateResidentBytes (*d.combo.sampleBank);

        for (const auto& asset : d.impulseResponses)
            f.irBytes += (uint64_t) asset.samples.getNumChannels() * (uint64_t) asset.samples.getNumSamples() * 4;

        for (const auto& s : d.combo.sampleBank->samples)
            f.pcmBytes += (uint64_t) s.numChannels * s.channelData[0].size() * (uint64_t) (s.storageBitDepth / 8);

        return f;
    }
};

// One table row: a name for SCOPED_TRACE, an edit, and the expected message.
struct Case
{
    const char* name;
    // Gets a fresh document and default limits and may change either or both; most rows change a
    // single field so that exactly one check fails.
    std::function<void (Document&, lyr::ProjectLimits&)> edit;
    const char* message; // after the prefix; nullptr: the document stays valid
};

// Reshapes one IR asset for the channel and frame rows: the buffer is resized, then cleared so
// earlier contents cannot remain, and one value is written at channel 0, frame 0.
void setAsset (Document& d, size_t index, int channels, int frames, float value)
{
    d.impulseResponses[index].samples.setSize (channels, frames);
    d.impulseResponses[index].samples.clear();
    d.impulseResponses[index].samples.setSample (0, 0, value);
}

// Builds its own document once, on first use, and keeps the figures in a function-local static so
// every row sees the same numbers; comparing them with documents from separate Builder::make calls
// relies on the builder producing the same document each time.
const Figures& figures()
{
    static const Figures f = Figures::of (Builder::make());
    return f;
}

// One row per message of document validation, in the order of the checks, with the
// boundary that still passes next to it. Limits that the defaults make unreachable are
// lowered on the row.
const std::vector<Case> cases {
    { "valid as built", [] (auto&, auto&) {}, nullptr },
    { "schema version 2", [] (auto& d, auto&) { d.schemaVersion = 2; }, "unsupported project schema version" },
    { "schema version 0", [] (auto& d, auto&) { d.schemaVersion = 0; }, "unsupported project schema version" },
    { "model without project id", [] (auto& d, auto&) { d.model.projectId = " "; },
      "model metadata is missing required fields or exceeds a limit" },
    { "model image names no resource", [] (auto& d, auto&) { d.model.modelImageAssetId = "res.none"; },
      "modelImageAssetId does not resolve to a resource reference" },
    { "more resources than the limit", [] (auto&, auto& l) { l.maxModelResources = 0; },
      "model metadata is missing required fields or exceeds a limit" },
    { "no bank", [] (auto& d, auto&) { d.combo.sampleBank.reset(); }, "project has no Combo bank" },
    { "PCM beyond [-1, 1]", [] (auto& d, auto&) { d.combo.sampleBank->samples[1].channelData[1][7] = 1.5f; },
      "Combo bank cannot be represented as WMC/EWMC v1: WMC/EWMC PCM must be normalized to the [-1, 1] range" },
    { "bank without a display name", [] (auto& d, auto&) { d.combo.sampleBank->displayName = ""; },
      "Combo bank cannot be represented as WMC/EWMC v1: Cannot write a sample bank with an empty displayName" },
    { "container tone out of range", [] (auto& d, auto&) { d.combo.tone.polyphony = 0; },
      "Combo bank cannot be represented as WMC/EWMC v1: Tone parameter is non-finite or outside its supported range" },
    // The container check validates the bank first, so an invalid bank is named there.
    { "invalid bank region", [] (auto& d, auto&) { d.combo.sampleBank->regions[0].keyLow = 100; },
      "Combo bank cannot be represented as WMC/EWMC v1: Cannot write invalid sample bank: invalid sample region" },
    { "resident estimate at the limit", [] (auto&, auto& l) { l.maxDecodedComboBytes = figures().resident; }, nullptr },
    { "resident estimate one above", [] (auto&, auto& l) { l.maxDecodedComboBytes = figures().resident - 1; },
      "decoded Combo bank exceeds the configured memory limit" },
    { "no presets", [] (auto& d, auto&) { d.presets.clear(); }, "project preset count is invalid" },
    { "presets at the limit", [] (auto&, auto& l) { l.maxPresets = 3; }, nullptr },
    { "presets above the limit", [] (auto&, auto& l) { l.maxPresets = 2; }, "project preset count is invalid" },
    { "groups as derived", [] (auto& d, auto&) { d.sampleGroups = Builder::derivedGroups(); }, nullptr },
    { "a preset in no group", [] (auto& d, auto&) {
         // Starting from the derived groups, which pass on their own, the first group's list is
         // cut down to doc.grand alone; that is the only change, so the failure comes from group
         // membership.
         d.sampleGroups = Builder::derivedGroups();
         d.sampleGroups[0].presetIds = { "doc.grand" };
     },
      "every preset must belong to exactly one sample group" },
    { "more groups than the limit", [] (auto& d, auto& l) {
         // The derived groups pass as they are, so lowering the limit to one is what makes the
         // count fail.
         d.sampleGroups = Builder::derivedGroups();
         l.maxSampleGroups = 1;
     },
      "sample group count is invalid" },
    { "fifteen assets", [] (auto& d, auto&) {
         // The builder's document already has two assets, so ids ir.extra2 to ir.extra14 bring the
         // count to 15, the most the check accepts.
         for (int i = 2; i < 15; ++i)
             d.impulseResponses.push_back (Builder::impulseResponse ("ir.extra" + juce::String (i), "Extra", 1, 1, 44100.0, i));
     },
      nullptr },
    { "sixteen assets, whatever their size", [] (auto& d, auto&) {
         // One more extra makes sixteen; these assets are tiny, so the message comes from the
         // count and not from a size limit.
         for (int i = 2; i < 16; ++i)
             d.impulseResponses.push_back (Builder::impulseResponse ("ir.extra" + juce::String (i), "Extra", 1, 1, 44100.0, i));
     },
      "project contains more than 15 non-identity IR assets" },
    { "asset id blank", [] (auto& d, auto&) { d.impulseResponses[0].id = "  "; }, "project contains an invalid IR asset" },
    { "asset id of 257 bytes", [] (auto& d, auto&) { d.impulseResponses[0].id = juce::String::repeatedString ("i", 257); }, "project contains an invalid IR asset" },
    { "asset named identity", [] (auto& d, auto&) { d.impulseResponses[1].id = "identity"; }, "project contains an invalid IR asset" },
    { "asset name blank", [] (auto& d, auto&) { d.impulseResponses[1].displayName = "\t"; }, "project contains an invalid IR asset" },
    { "asset name of 1025 bytes", [] (auto& d, auto&) { d.impulseResponses[1].displayName = juce::String::repeatedString ("n", 1025); }, "project contains an invalid IR asset" },
    { "asset rate 999", [] (auto& d, auto&) { d.impulseResponses[0].sourceSampleRate = 999.0; }, "project contains an invalid IR asset" },
    { "asset rate 768001", [] (auto& d, auto&) { d.impulseResponses[0].sourceSampleRate = 768001.0; }, "project contains an invalid IR asset" },
    { "asset rate NaN", [] (auto& d, auto&) { d.impulseResponses[0].sourceSampleRate = std::nan (""); }, "project contains an invalid IR asset" },
    { "asset with three channels", [] (auto& d, auto&) { setAsset (d, 0, 3, 10, 0.0f); }, "project contains an invalid IR asset" },
    { "asset with no frames", [] (auto& d, auto&) { setAsset (d, 0, 1, 0, 0.0f); }, "project contains an invalid IR asset" },
    { "asset of 1048576 frames", [] (auto& d, auto&) { setAsset (d, 0, 1, 1048576, 0.0f); }, nullptr },
    { "asset of 1048577 frames", [] (auto& d, auto&) { setAsset (d, 0, 1, 1048577, 0.0f); }, "project contains an invalid IR asset" },
    { "asset URI of 4097 bytes", [] (auto& d, auto&) { d.impulseResponses[0].sourceUri = juce::String::repeatedString ("u", 4097); }, "project contains an invalid IR asset" },
    { "asset licence of 1025 bytes", [] (auto& d, auto&) { d.impulseResponses[0].licenseSpdx = juce::String::repeatedString ("l", 1025); }, "project contains an invalid IR asset" },
    { "asset notice of 65536 bytes", [] (auto& d, auto&) { d.impulseResponses[0].copyrightNotice = juce::String::repeatedString ("c", 65536); }, nullptr },
    { "asset notice of 65537 bytes", [] (auto& d, auto&) { d.impulseResponses[0].copyrightNotice = juce::String::repeatedString ("c", 65537); }, "project contains an invalid IR asset" },
    { "duplicate asset id", [] (auto& d, auto&) { d.impulseResponses[1].id = "ir.near"; }, "IR ids must be unique" },
    { "responses at the block limit", [] (auto&, auto& l) { l.maxIrBlockBytes = figures().irBytes; }, nullptr },
    { "responses one byte over the block limit", [] (auto&, auto& l) { l.maxIrBlockBytes = figures().irBytes - 1; }, "IR payload exceeds the configured size limit" },
    { "response value 16", [] (auto& d, auto&) { d.impulseResponses[1].samples.setSample (1, 39, -16.0f); }, nullptr },
    { "response value 16.5", [] (auto& d, auto&) { d.impulseResponses[1].samples.setSample (1, 39, 16.5f); }, "IR PCM contains a non-finite or unbounded value" },
    { "response value infinite", [] (auto& d, auto&) { d.impulseResponses[0].samples.setSample (0, 3, INFINITY); }, "IR PCM contains a non-finite or unbounded value" },
    { "response value NaN", [] (auto& d, auto&) { d.impulseResponses[0].samples.setSample (0, 3, std::nanf ("")); }, "IR PCM contains a non-finite or unbounded value" },
    { "estimated container at the limit", [] (auto&, auto& l) { l.maxComboBytes = figures().comboEstimate(); }, nullptr },
    { "estimated container one byte over", [] (auto&, auto& l) { l.maxComboBytes = figures().comboEstimate() - 1; }, "estimated embedded Combo size exceeds its configured limit" },
    { "serialization working set one byte over", [] (auto&, auto& l) {
         // The serialization check runs first: one byte under its sum fails it, whatever the
         // container sum is.
         l.maxDecodeWorkingSetBytes = figures().serializationWorkingSet() - 1;
     },
      "project exceeds the configured serialization working-set limit" },
    { "container working set one byte over", [] (auto&, auto& l) {
         // One byte under the container sum is still at or above the serialization sum while the
         // container sum is the larger, so only the container check fails here.
         l.maxDecodeWorkingSetBytes = figures().containerWorkingSet() - 1;
     },
      "project exceeds the configured container working-set limit" },
    { "container working set at the limit", [] (auto&, auto& l) {
         // At exactly the container sum both working-set checks pass, which shows the comparison
         // allows equality.
         l.maxDecodeWorkingSetBytes = figures().containerWorkingSet();
     },
      nullptr },
    { "preset without a name", [] (auto& d, auto&) { d.presets[2].displayName = " "; }, "preset is invalid: Preset id, displayName, and near/far speaker IR ids are required" },
    { "preset with an invalid mapping", [] (auto& d, auto&) { d.presets[2].sampleMapping.regions[0].velocityLow = 0; }, "preset is invalid: sampleMapping contains an invalid region" },
    { "duplicate preset id", [] (auto& d, auto&) { d.presets[2].id = "doc.soft"; }, "preset ids must be unique within a project" },
    { "mapping of another bank", [] (auto& d, auto&) { d.presets[2].sampleMapping.encryptedBankId = "doc.other"; }, "preset sampleMapping does not resolve against the shared Combo assets: sample mapping bank id does not match the shared sample library" },
    { "mapping of a missing sample", [] (auto& d, auto&) { d.presets[2].sampleMapping.regions[0].encryptedObjectId = "doc.none"; }, "preset sampleMapping does not resolve against the shared Combo assets: mapping references a sample that is not present in the shared library: doc.none" },
    { "mapping with conflicting roots", [] (auto& d, auto&) { d.presets[2].sampleMapping.regions[1].encryptedObjectId = "doc.bell"; }, "preset sampleMapping does not resolve against the shared Combo assets: one sample cannot use conflicting root/loop metadata within one preset: doc.bell" },
    { "unknown near speaker", [] (auto& d, auto&) { d.presets[1].speakerIrId = "ir.none"; }, "preset speakerIrId is unresolved or disagrees with irIndex" },
    { "near index disagrees", [] (auto& d, auto&) { d.presets[1].audio.irIndex = 1; }, "preset speakerIrId is unresolved or disagrees with irIndex" },
    { "unknown far speaker", [] (auto& d, auto&) { d.presets[2].farSpeakerIrId = "ir.none"; }, "preset farSpeakerIrId is unresolved or disagrees with farIrIndex" },
    { "far index disagrees", [] (auto& d, auto&) { d.presets[1].audio.farIrIndex = 2; }, "preset farSpeakerIrId is unresolved or disagrees with farIrIndex" },
    { "no current preset", [] (auto& d, auto&) { d.currentPresetId = "doc.none"; }, "currentPresetId does not resolve to a project preset" },
    { "bank holds a region the mapping has not", [] (auto& d, auto&) {
         // Duplicating the first region keeps each region valid on its own, so the bank passes its
         // own checks and differs from the current preset's mapping only by the extra region.
         d.combo.sampleBank->regions.push_back (d.combo.sampleBank->regions[0]);
     },
      "current preset sampleMapping must match the embedded Combo projection" },
    { "bank holds another preset's projection", [] (auto& d, auto&) { d.currentPresetId = "doc.bell"; d.combo.tone = d.presets[2].audio; }, "current preset sampleMapping must match the embedded Combo projection" },
    { "another preset of the same projection", [] (auto& d, auto&) { d.currentPresetId = "doc.soft"; d.combo.tone = d.presets[1].audio; }, nullptr },
    { "current filter cutoff differs", [] (auto& d, auto&) { d.presets[0].audio.filterCutoffHz = 7001.0f; }, "Combo tone must equal the current preset tone" },
    { "current reverb mix differs", [] (auto& d, auto&) { d.combo.tone.reverbDryWet = 0.5f; }, "Combo tone must equal the current preset tone" },
    { "only the derived pitch offset differs", [] (auto& d, auto&) { d.combo.tone.standardPitchOffsetCents = 12.0f; }, nullptr },
};

// Runs every row on a fresh document and default limits; SCOPED_TRACE names the row in any
// failure, and both entry points must return the very same string.
TEST (ProjectDocumentValidation, oneRowPerMessage)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new document per row keeps one row's edit from leaking into the next.
        auto document = Builder::make();
        lyr::ProjectLimits limits;
        c.edit (document, limits);

        // A null message expects an empty juce::String.
        const auto expected = c.message == nullptr ? juce::String() : "LYR project: " + juce::String (c.message);
        EXPECT_EQ (lyr::validateProjectDocument (document, limits), expected);
        EXPECT_EQ (lyr::validateProject (document, limits), expected);
    }
}

// The estimates of step 11 are figures of the builder's document; they only mean
// something if the rows above sit between its two working sets.
TEST (ProjectDocumentValidation, workingSetRowsSitBetweenTheTwoSums)
{
    // Without this ordering, the row one byte under the container sum would trip the serialization
    // check first and the container message would never be reached.
    EXPECT_LT (figures().serializationWorkingSet(), figures().containerWorkingSet());
    // Hand count of the bank's PCM, 800 + 1800 + 128 = 2728 bytes, which the loop over channel 0's
    // length must reproduce.
    EXPECT_EQ (figures().pcmBytes, 400u * 2 + 300u * 2 * 3 + 128u);
    // Two assets: 200 bytes and 2 channels × 40 frames × 4 = 320 bytes, 520 in all.
    EXPECT_EQ (figures().irBytes, 50u * 4 + 40u * 2 * 4);
}

// The sums are taken without wrapping, so limits at the top of the range pass.
TEST (ProjectDocumentValidation, limitsAtTheTopOfTheRangeAcceptTheDocument)
{
    auto document = Builder::make();
    lyr::ProjectLimits limits;
    limits.maxComboBytes = std::numeric_limits<uint64_t>::max();
    limits.maxDecodedComboBytes = std::numeric_limits<uint64_t>::max();
    limits.maxIrBlockBytes = std::numeric_limits<uint64_t>::max();
    limits.maxDecodeWorkingSetBytes = std::numeric_limits<uint64_t>::max();
    // Only the byte limits are raised; counts such as presets and groups keep their defaults, so
    // an empty string shows that the size checks accept.
    EXPECT_EQ (lyr::validateProjectDocument (document, limits), "");
}

// sameProjectTone must skip standardPitchOffsetCents and still tell apart the boolean, integer and
// float fields tried here.
TEST (ProjectDocumentValidation, toneComparisonIgnoresOnlyTheDerivedOffset)
{
    lyr::ToneParameters a, b;
    // Two default-constructed tones compare equal.
    EXPECT_TRUE (lyr::sameProjectTone (a, b));

    b.standardPitchOffsetCents = 5.0f;
    EXPECT_TRUE (lyr::sameProjectTone (a, b));

    // Negating the bool is a difference whatever its default value.
    b.saturationEnabled = ! a.saturationEnabled;
    EXPECT_FALSE (lyr::sameProjectTone (a, b));

    // Resetting b to a isolates each change, so every EXPECT_FALSE has exactly one cause.
    b = a;
    b.reducerMode = a.reducerMode + 1;
    EXPECT_FALSE (lyr::sameProjectTone (a, b));

    a.lfoRateHz = b.lfoRateHz = std::nanf ("");
    // Restoring reducerMode leaves NaN in lfoRateHz as the only thing that can make the tones
    // differ.
    b.reducerMode = a.reducerMode;
    EXPECT_FALSE (lyr::sameProjectTone (a, b)) << "NaN never compares equal";
}

TEST (ProjectDocumentValidation, validationChangesNothing)
{
    auto document = Builder::make();
    // An irIndex of 7 points past the builder's assets, so validation must fail.
    document.presets[1].audio.irIndex = 7;
    // Snapshots taken before validating and compared afterwards.
    const auto presets = document.presets;
    const auto regions = document.combo.sampleBank->regions.size();

    // Default limits via {}; the message only needs to be non-empty here.
    EXPECT_NE (lyr::validateProject (document, {}), "");
    EXPECT_EQ (document.presets, presets);
    EXPECT_EQ (document.combo.sampleBank->regions.size(), regions);
}
} // namespace
