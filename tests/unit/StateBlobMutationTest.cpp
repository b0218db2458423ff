/*
 * Drives the state-blob scan with thousands of randomly damaged blobs and checks that each one is
 * either refused by the scan or, once accepted, read by JUCE to its last byte. An accepted blob
 * must also be written back in a form the scan still accepts, then carried through parameter
 * migration and validation. Mutants come from three valid seed blobs; a second test feeds short
 * random byte strings instead. A Tally counts the outcomes so the test can require that both
 * refusals and restorable states occur.
 */
#include "presets/StateBlobScan.h"
#include "presets/StateMigration.h"
#include "presets/StatePropertyReader.h"
#include "support/ByteMutator.h"
#include "support/ParameterTreeHost.h"
#include "support/StateBlobBuilder.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
using Bytes = std::vector<uint8_t>;

// Copies the block's bytes into a vector so the mutator can edit them freely.
Bytes bytesOf (const juce::MemoryBlock& block)
{
    auto* p = static_cast<const uint8_t*> (block.getData());
    return { p, p + block.getSize() };
}

// The blobs mutants are made from: a current state with its JSON texts, an old one,
// and a tree carrying every value kind, arrays and binaries included.
std::vector<Bytes> seedBlobs()
{
    // Current-schema seed: one parameter value plus the JSON and identifier properties a live
    // state carries.
    lyr::test::SavedParameters current;
    current.values["filterType"] = 2.0;
    auto properties = lyr::test::StateProperties()
                          .set ("activePresetJson", "{\n  \"schemaVersion\": 1,\n  \"id\": \"user.a\"\n}")
                          .set ("requestedMappingJson", "{\n  \"encryptedBankId\": \"bank\",\n  \"regions\": []\n}")
                          .set ("selectedSpeakerIrId", "identity")
                          .set ("selectedFarSpeakerIrId", "identity");

    // Hand-built LYR_STATE at schema 12 whose properties cover arrays nested in arrays, a binary
    // block and a 64-bit integer, with an old-format parameter tree as its child.
    juce::ValueTree mixed ("LYR_STATE");
    mixed.setProperty ("schemaVersion", 12.0, nullptr);
    mixed.setProperty ("list", juce::Array<juce::var> { 1, "two", juce::Array<juce::var> { 3.0, true } }, nullptr);
    const char payload[] = "binary payload";
    mixed.setProperty ("bin", juce::var (juce::MemoryBlock (payload, sizeof (payload))), nullptr);
    mixed.setProperty ("big", (juce::int64) -7, nullptr);
    lyr::test::SavedParameters old;
    old.schemaVersion = 12;
    old.values["sampleInterpolationMode"] = 4.0;
    mixed.appendChild (old.build(), nullptr);

    return { bytesOf (lyr::test::toBlob (lyr::test::makeStateTree (15, current.build(), properties))),
             bytesOf (lyr::test::olderStateBlob (9, { { "envelopeCurve", 0.0 } })),
             bytesOf (lyr::test::toBlob (mixed)) };
}

class Mutator
{
public:
    explicit Mutator (uint32_t seed) : random (seed) {}

    Bytes mutate (Bytes b)
    {
        // Every mutant gets at least one edit; the loop stops early once the blob has become
        // empty.
        const auto edits = 1 + random.below (4);

        for (size_t i = 0; i < edits && ! b.empty(); ++i)
            edit (b);

        return b;
    }

    // A short blob of bytes that lean towards small counts, tags and terminators.
    Bytes garbage()
    {
        // The length is never zero, so each garbage blob gives the scan at least one byte.
        Bytes b (1 + random.below (64));

        for (auto& byte : b)
            byte = random.below (3) == 0 ? random.anyByte() : (uint8_t) random.below (10);

        return b;
    }

private:
    void edit (Bytes& b)
    {
        static constexpr uint8_t interesting[] = { 0x00, 0x01, 0x02, 0x04, 0x05, 0x07, 0x08, 0x09,
                                                   0x7f, 0x80, 0x81, 0x84, 0xfe, 0xff };

        // One of eight edit kinds, chosen afresh for each edit.
        switch (random.below (8))
        {
            case 0: random.flipBit (b); break;
            case 1: random.putAnywhere (b, random.anyByte()); break;
            case 2: random.putAnywhere (b, random.oneOf (interesting)); break;
            case 3: random.overwrite (b, { 4, 0xff, 0xff, 0xff, 0x7f }); break; // a count or size at a compressed-int extreme
            case 4: random.insertBytes (b, 8); break;
            case 5: random.eraseSpan (b, 16); break;
            case 6: random.truncate (b); break;
            default: random.duplicateSpan (b, 48); break; // well-formed pieces in odd places
        }
    }

    lyr::test::ByteMutator random;
};

struct Tally
{
    int accepted = 0;
    int refused = 0;
    int migrated = 0;
};

// What a restore does with a blob, short of committing it: scan, and only then let
// JUCE read it, migrate and check the saved parameters.
void restoreDryRun (const Bytes& blob, const juce::ValueTree& live, const juce::AudioProcessorValueTreeState& tree,
                    Tally& tally)
{
    // A refused blob ends here: JUCE's reader must never see bytes the scan rejects.
    if (! lyr::scanStateBlob (blob.data(), blob.size()).ok())
    {
        ++tally.refused;
        return;
    }

    ++tally.accepted;
    juce::MemoryInputStream in (blob.data(), blob.size(), false);
    const auto state = juce::ValueTree::readFromStream (in);

    // The scan and JUCE's reader agree on where the tree ends.
    ASSERT_TRUE (state.isValid());
    // Reading fewer or more bytes than the scan accepted would mean the two parse the format
    // differently.
    ASSERT_EQ (in.getPosition(), (juce::int64) blob.size());

    // What JUCE writes back from it passes the scan as well.
    const auto rewritten = bytesOf (lyr::test::toBlob (state));
    ASSERT_TRUE (lyr::scanStateBlob (rewritten.data(), rewritten.size()).ok());

    // Only LYR_STATE roots go on to migration; other accepted trees count as accepted but not as
    // migrated.
    if (state.getType().toString() != "LYR_STATE")
        return;

    const auto version = lyr::readStateIntProperty (state, "schemaVersion", 0);
    const auto parameters = state.getChildWithName ("PARAMETERS");

    // A schema newer than this build knows, or no PARAMETERS child, leaves nothing to migrate; a
    // missing schemaVersion reads as 0.
    if (version > lyr::currentStateSchemaVersion || ! parameters.isValid())
        return;

    // Migration edits a deep copy, so the tree read from the blob stays as it was.
    auto saved = parameters.createCopy();

    // Counted as restorable only when migration succeeds and the result validates against the live
    // parameter tree.
    if (lyr::migrateSavedParameterTree (saved, live, version) && lyr::validateParameterTree (saved, tree))
        ++tally.migrated;
}
} // namespace

TEST (StateBlobMutation, mutatedStatesAreRefusedOrReadWholeAndMigrateSafely)
{
    lyr::test::ParameterTreeHost host;
    const auto live = host.tree.copyState();
    const auto seeds = seedBlobs();

    for (const auto& seed : seeds)
    {
        Tally unchanged;
        restoreDryRun (seed, live, host.tree, unchanged);
        // Every seed, unmutated, must restore fully, so the mutants start from states known to
        // migrate.
        ASSERT_EQ (unchanged.migrated, 1);
    }

    // A fixed seed produces the same mutants on every run, so a reported mutant index can be
    // reproduced.
    Mutator mutator (0x5eed1234u);
    Tally tally;

    for (int i = 0; i < 10000; ++i)
    {
        // Seeds are used in turn, so each one gets about a third of the mutants.
        const auto& seed = seeds[(size_t) i % seeds.size()];
        restoreDryRun (mutator.mutate (seed), live, host.tree, tally);

        // An ASSERT inside restoreDryRun only returns from that helper; this check stops the loop
        // and reports which mutant failed.
        if (::testing::Test::HasFatalFailure())
            FAIL() << "mutant " << i;
    }

    // Both sides are exercised: many mutants survive the scan, and some still restore.
    EXPECT_GT (tally.accepted, 300);
    EXPECT_GT (tally.refused, 1000);
    EXPECT_GT (tally.migrated, 50);
    std::cout << "mutants accepted " << tally.accepted << ", refused " << tally.refused << ", restorable "
              << tally.migrated << "\n";
}

TEST (StateBlobMutation, shortRandomBlobsNeverReachJuceUnscanned)
{
    lyr::test::ParameterTreeHost host;
    const auto live = host.tree.copyState();
    Mutator mutator (0xb10b5u);
    Tally tally;

    for (int i = 0; i < 20000; ++i)
    {
        restoreDryRun (mutator.garbage(), live, host.tree, tally);

        if (::testing::Test::HasFatalFailure())
            FAIL() << "blob " << i;
    }

    // Random short bytes are rarely a valid tree, so more than half must be refused.
    EXPECT_GT (tally.refused, 10000);
    std::cout << "short blobs accepted " << tally.accepted << ", refused " << tally.refused << "\n";
}
