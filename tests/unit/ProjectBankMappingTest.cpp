/*
 * Tests how a preset's sample mapping is applied to, resolved against and compared with a small
 * bank from the test builder. applyPresetSampleMapping replaces the bank's regions, gives each
 * used sample its regions' root and loop values and rebuilds the region table;
 * resolveMappingAgainstBank runs the same refusals except the final realtime check.
 * mappingMatchesBank says whether a bank already holds a mapping's projection. Applying and
 * resolving both return an empty string on success and the refusal message otherwise.
 */
#include "library/ProjectBankMapping.h"

#include "support/ProjectDocumentBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
using Builder = lyr::test::ProjectDocumentBuilder;

// The region the bank's table gives a key and velocity, -1 for none.
int regionAt (const lyr::SampleBank& bank, int key, int velocity)
{
    // The cell is read with vector's unchecked operator[], so key and velocity must lie within the
    // table's range.
    return bank.regionTable[(size_t) lyr::SampleBank::regionTableCell (key, velocity)];
}

TEST (PresetSampleMapping, applicationBuildsOneRegionPerMappingRegionInOrder)
{
    auto bank = Builder::projectedBank();
    const auto mapping = Builder::mappingB();
    ASSERT_EQ (lyr::applyPresetSampleMapping (mapping, *bank), "");

    // mappingB has two regions, and they become bank regions 0 and 1 in the mapping's order.
    ASSERT_EQ (bank->regions.size(), 2u);
    const auto& bell = bank->regions[0];
    const auto& low = bank->regions[1];
    EXPECT_EQ (bell.sampleIndex, 2);
    EXPECT_EQ (low.sampleIndex, 0);
    EXPECT_EQ (bell.gainDb, -6.0f);
    EXPECT_EQ (low.velocityHigh, 64);

    // Application leaves every region without a release sample (-1).
    for (const auto& region : bank->regions)
        EXPECT_EQ (region.releaseSampleIndex, -1);

    // Each used sample takes its region's root and loop values; the unused one keeps its own.
    EXPECT_EQ (bank->samples[2].rootMidiNote, 84);
    // Sample 0 takes root 50 from the low region; sample 1 is used by no region of mappingB, so it
    // keeps root 72 and its loop from before.
    EXPECT_EQ (bank->samples[0].rootMidiNote, 50);
    EXPECT_TRUE (bank->samples[1].loopEnabled);
    EXPECT_EQ (bank->samples[1].rootMidiNote, 72);

    // The region table is rebuilt: the narrower region wins where both cover a cell.
    EXPECT_TRUE (bank->preparedForRealtime);
    // At key 30 velocity 40 both regions apply and the narrower low region (1) wins; at velocity
    // 100 the low region ends at 64, leaving the bell region (0).
    EXPECT_EQ (regionAt (*bank, 30, 40), 1);
    EXPECT_EQ (regionAt (*bank, 30, 100), 0);

    // The bank now matches mappingB and no longer mappingA, whose projection the builder's bank
    // is.
    EXPECT_TRUE (lyr::mappingMatchesBank (mapping, *bank));
    EXPECT_FALSE (lyr::mappingMatchesBank (Builder::mappingA(), *bank));
}

TEST (PresetSampleMapping, applyingTheCurrentMappingAgainGivesTheStoredProjection)
{
    auto bank = Builder::projectedBank();
    ASSERT_EQ (lyr::applyPresetSampleMapping (Builder::mappingB(), *bank), "");
    // Applying mappingA after mappingB must remove every trace of B: regions, sample roots and the
    // region table return to the builder's projection.
    ASSERT_EQ (lyr::applyPresetSampleMapping (Builder::mappingA(), *bank), "");

    const auto expected = Builder::projectedBank();
    ASSERT_EQ (bank->regions.size(), expected->regions.size());

    for (size_t i = 0; i < expected->regions.size(); ++i)
    {
        const auto& a = bank->regions[i];
        const auto& b = expected->regions[i];
        EXPECT_EQ (a.sampleIndex, b.sampleIndex);
        EXPECT_EQ (a.coarseTuneSemitones, b.coarseTuneSemitones);
        EXPECT_EQ (a.tuneCents, b.tuneCents);
        EXPECT_EQ (a.volumeEnvelopeAttackMultiplier, b.volumeEnvelopeAttackMultiplier);
        EXPECT_EQ (a.filterEnvelopeReleaseMultiplier, b.filterEnvelopeReleaseMultiplier);
    }

    // Sample 0's root returns to 48 from the 50 that mappingB gave it.
    EXPECT_EQ (bank->samples[0].rootMidiNote, 48);
    EXPECT_EQ (bank->regionTable, expected->regionTable);
    EXPECT_TRUE (lyr::mappingMatchesBank (Builder::mappingA(), *bank));
}

TEST (PresetSampleMapping, twoRegionsMayShareASampleWithTheSameRootAndLoop)
{
    auto bank = Builder::projectedBank();
    auto mapping = Builder::mappingA();
    // A copy of region 1 narrowed to key 0 with another gain uses the same sample with the same
    // root and loop values, so there is no conflict.
    auto again = mapping.regions[1];
    again.keyLow = again.keyHigh = 0;
    again.gainDb = 3.0f;
    mapping.regions.push_back (again);

    ASSERT_EQ (lyr::applyPresetSampleMapping (mapping, *bank), "");
    ASSERT_EQ (bank->regions.size(), 3u);
    // Both regions name the same bank sample rather than a duplicate of it.
    EXPECT_EQ (bank->regions[1].sampleIndex, bank->regions[2].sampleIndex);
}

// One refusal: an edit to the mapping or the bank, and the message expected from both functions.
struct RefusalCase
{
    const char* name;
    std::function<void (lyr::SampleMapping&, lyr::SampleBank&)> edit;
    juce::String message;
};

// Resolution, and so application, refuse in this order. The mapping validator's own
// words come back without the project prefix.
TEST (PresetSampleMapping, refusalsOfResolutionAndApplication)
{
    // The upper-case id DOC.LOW shows that sample ids compare case by case, and the 301 loop end
    // is one frame past a sample that a loop may end exactly at 300.
    const std::vector<RefusalCase> cases {
        { "invalid mapping", [] (auto& m, auto&) { m.encryptedBankId = " "; }, "sampleMapping.encryptedBankId is required" },
        { "invalid region", [] (auto& m, auto&) { m.regions[0].keyLow = 70; }, "sampleMapping contains an invalid region" },
        { "another bank", [] (auto& m, auto&) { m.encryptedBankId = "doc.bank2"; },
          "LYR project: sample mapping bank id does not match the shared sample library" },
        { "unknown sample", [] (auto& m, auto&) { m.regions[1].encryptedObjectId = "doc.none"; },
          "LYR project: mapping references a sample that is not present in the shared library: doc.none" },
        { "ids compare exactly", [] (auto& m, auto&) { m.regions[0].encryptedObjectId = "DOC.LOW"; },
          "LYR project: mapping references a sample that is not present in the shared library: DOC.LOW" },
        { "loop one frame past the sample", [] (auto& m, auto&) { m.regions[1].loopEndFrame = 301; },
          "LYR project: mapping sustain loop exceeds sample length: doc.high" },
        { "conflicting roots", [] (auto& m, auto&) {
             // A second region of doc.low at key 127 with its root two notes higher would give the
             // one sample two roots.
             auto other = m.regions[0];
             other.keyLow = other.keyHigh = 127;
             other.rootMidiNote = m.regions[0].rootMidiNote + 2;
             m.regions.push_back (other);
         },
          "LYR project: one sample cannot use conflicting root/loop metadata within one preset: doc.low" },
        { "conflicting crossfade", [] (auto& m, auto&) {
             // A copy of region 1 with another crossfade, put before the original; the message
             // names the shared sample doc.high.
             auto other = m.regions[1];
             other.loopCrossfadeFrames = 11;
             m.regions.insert (m.regions.begin(), other);
         },
          "LYR project: one sample cannot use conflicting root/loop metadata within one preset: doc.high" },
        { "bank not realtime-valid", [] (auto&, auto& b) { b.samples[0].channelData[0][3] = std::nanf (""); }, "LYR project: mapped sample bank is not realtime-valid: " },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto mapping = Builder::mappingA();
        auto bank = Builder::projectedBank();
        c.edit (mapping, *bank);

        // startsWith because the realtime message goes on with details not fixed here.
        const auto applied = lyr::applyPresetSampleMapping (mapping, *bank);
        EXPECT_TRUE (applied.startsWith (c.message)) << applied;

        // Resolution stops short of preparing the bank.
        const auto resolved = lyr::resolveMappingAgainstBank (mapping, *bank);

        // Only the realtime-validity refusal belongs to application alone: resolution passes the
        // bank with a NaN sample, while every other case gives the exact message.
        if (juce::String (c.name) == "bank not realtime-valid")
            EXPECT_EQ (resolved, "");
        else
            EXPECT_EQ (resolved, c.message);
    }
}

TEST (PresetSampleMapping, loopMayEndExactlyAtTheSampleEnd)
{
    auto mapping = Builder::mappingA();
    // A loop end of 300 is accepted and stored on the sample, while 301 is refused in the cases
    // above.
    mapping.regions[1].loopEndFrame = 300;
    auto bank = Builder::projectedBank();
    EXPECT_EQ (lyr::resolveMappingAgainstBank (mapping, *bank), "");
    EXPECT_EQ (lyr::applyPresetSampleMapping (mapping, *bank), "");
    EXPECT_EQ (bank->samples[1].loopEndFrame, 300);

    // A disabled loop is not held to the sample's length.
    mapping.regions[1].loopEnabled = false;
    mapping.regions[1].loopEndFrame = 5000;
    EXPECT_EQ (lyr::resolveMappingAgainstBank (mapping, *bank), "");
}

TEST (PresetSampleMapping, theFirstSampleWithAnIdIsTheOneUsed)
{
    auto bank = Builder::projectedBank();
    // A second sample with the same id doc.low, only 10 frames long, after the first one.
    bank->samples.push_back (Builder::sample ("doc.low", 1, 10, 16, 48, 44100.0));
    auto mapping = Builder::mappingA();
    mapping.regions[0].loopEnabled = true;
    mapping.regions[0].loopStartFrame = 0;
    mapping.regions[0].loopEndFrame = 300; // beyond the later 10-frame sample, inside the first

    // Success shows the earlier doc.low was used: checked against the 10-frame one, the loop end
    // of 300 would be refused.
    ASSERT_EQ (lyr::applyPresetSampleMapping (mapping, *bank), "");
    EXPECT_EQ (bank->regions[0].sampleIndex, 0);
}

// The projection test compares every region field and the root and loop values of
// the sample each region names.
TEST (PresetSampleMapping, projectionTestNoticesEveryDifference)
{
    using Edit = std::function<void (lyr::SampleMapping&, lyr::SampleBank&)>;
    // Each case makes one difference between a fresh mappingA and a fresh projected bank, and each
    // must break the match alone; index 3 is past the bank's three samples, and NaN on both sides
    // still fails because NaN never compares equal.
    const std::vector<std::pair<const char*, Edit>> cases {
        { "bank id", [] (auto& m, auto&) { m.encryptedBankId = "doc.other"; } },
        { "extra bank region", [] (auto&, auto& b) { b.regions.push_back (b.regions[0]); } },
        { "extra mapping region", [] (auto& m, auto&) { m.regions.push_back (m.regions[0]); } },
        { "region order", [] (auto& m, auto&) { std::swap (m.regions[0], m.regions[1]); } },
        { "sample index out of range", [] (auto&, auto& b) { b.regions[0].sampleIndex = 3; } },
        { "negative sample index", [] (auto&, auto& b) { b.regions[0].sampleIndex = -1; } },
        { "another sample", [] (auto&, auto& b) { b.regions[0].sampleIndex = 2; } },
        { "release object", [] (auto& m, auto&) { m.regions[0].releaseObjectId = "doc.bell"; } },
        { "key range", [] (auto& m, auto&) { m.regions[0].keyHigh = 58; } },
        { "velocity range", [] (auto& m, auto&) { m.regions[1].velocityLow = 2; } },
        { "coarse tune", [] (auto& m, auto&) { m.regions[1].coarseTuneSemitones = 0; } },
        { "fine tune", [] (auto& m, auto&) { m.regions[0].tuneCents = 3.5000002f; } },
        { "gain", [] (auto& m, auto&) { m.regions[1].gainDb = -1.0f; } },
        { "a volume multiplier", [] (auto& m, auto&) { m.regions[0].volumeEnvelopeReleaseMultiplier = 0.5f; } },
        { "a filter multiplier", [] (auto& m, auto&) { m.regions[0].filterEnvelopeReleaseMultiplier = 1.0f; } },
        { "NaN never matches", [] (auto& m, auto& b) { m.regions[0].gainDb = b.regions[0].gainDb = std::nanf (""); } },
        { "root", [] (auto& m, auto&) { m.regions[0].rootMidiNote = 49; } },
        { "loop flag", [] (auto& m, auto&) { m.regions[1].loopEnabled = false; } },
        { "loop start", [] (auto&, auto& b) { b.samples[1].loopStartFrame = 21; } },
        { "loop end", [] (auto& m, auto&) { m.regions[1].loopEndFrame = 279; } },
        { "crossfade", [] (auto& m, auto&) { m.regions[1].loopCrossfadeFrames = 9; } },
    };

    auto bank = Builder::projectedBank();
    ASSERT_TRUE (lyr::mappingMatchesBank (Builder::mappingA(), *bank));

    // The release sample index is not compared.
    bank->regions[0].releaseSampleIndex = 1;
    EXPECT_TRUE (lyr::mappingMatchesBank (Builder::mappingA(), *bank));

    // Every case starts from new copies, so the edits never add up.
    for (const auto& [name, edit] : cases)
    {
        auto mapping = Builder::mappingA();
        auto edited = Builder::projectedBank();
        edit (mapping, *edited);
        EXPECT_FALSE (lyr::mappingMatchesBank (mapping, *edited)) << name;
    }
}
} // namespace
