// The host-state codec on its own: what the writer stores, the reader gives back, and
// the blobs the reader refuses, without a processor around it.

#include "presets/HostState.h"
#include "support/ParameterTreeHost.h"
#include "support/SampleSavedState.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// A blob whose root was changed after writing.
juce::MemoryBlock edited (const lyr::SavedState& state, const std::function<void (juce::ValueTree&)>& edit)
{
    // Writing a valid blob first means each edit starts from a tree the reader accepts, so a
    // refusal can only come from that one edit.
    const auto blob = lyr::writeState (state);
    auto tree = juce::ValueTree::readFromData (blob.getData(), blob.getSize());
    edit (tree);
    juce::MemoryOutputStream out;
    // Writing the edited tree back out gives the same binary form that readFromData reads, so the
    // blob reaches parseSavedState as a stored blob would.
    tree.writeToStream (out);
    return out.getMemoryBlock();
}
} // namespace

TEST (HostStateCodec, whatTheWriterStoresTheReaderGivesBack)
{
    lyr::test::ParameterTreeHost host;
    const auto live = host.tree.copyState();
    const auto state = lyr::test::sampleSavedState (live);
    const auto blob = lyr::writeState (state);

    // Properties in the writer's fixed order, the parameter tree as the one child.
    const auto tree = juce::ValueTree::readFromData (blob.getData(), blob.getSize());
    // Checking the first, a middle and the last property name pins the order the writer emits, not
    // just the set of fourteen names.
    ASSERT_EQ (tree.getNumProperties(), 14);
    EXPECT_EQ (tree.getPropertyName (0).toString(), "schemaVersion");
    EXPECT_EQ (tree.getPropertyName (4).toString(), "activePresetId");
    EXPECT_EQ (tree.getPropertyName (13).toString(), "selectedFarSpeakerIrId");
    // The revision is stored as text, so the sample's -42 reads back as the string "-42".
    EXPECT_EQ (tree["activeProjectSourceRevision"].toString(), "-42");
    ASSERT_EQ (tree.getNumChildren(), 1);

    // The reader gets both a copy of the live state and the host's tree, which it uses to check
    // the parameter values; the range and step cases below show this check.
    const auto read = lyr::parseSavedState (blob.getData(), (int) blob.getSize(), live, host.tree);
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (read->schemaVersion, 15);
    EXPECT_EQ (read->currentProgram, 7);
    EXPECT_EQ (read->hostProgram, 3);
    EXPECT_EQ (read->currentProgramId, "preset.seven");
    EXPECT_EQ (read->requestedProjectId, "project.a");
    EXPECT_EQ (read->requestedBankId, "bank.a");
    EXPECT_EQ (read->requestedMapping.encryptedBankId, "bank.a");
    EXPECT_EQ (read->nearSpeakerIrId, "1");
    EXPECT_EQ (read->farSpeakerIrId, "2f");
    // isEquivalentTo compares the whole parameter subtree, so every parameter node written must
    // come back with the same properties.
    EXPECT_TRUE (read->parameters.isEquivalentTo (live));

    // A restore never claims a project is active already.
    EXPECT_TRUE (read->activeProjectId.isEmpty());
    // The blob holds -42, yet the reader returns 0 here, alongside the empty project id.
    EXPECT_EQ (read->activeProjectSourceRevision, 0);
}

TEST (HostStateCodec, theReservedDiagnosticBankBecomesTheSilentBank)
{
    lyr::test::ParameterTreeHost host;
    auto state = lyr::test::sampleSavedState (host.tree.copyState());
    // The bank id and the mapping's bank are changed together, because changing only one is
    // refused as "a mapping of another bank". This keeps the blob consistent, so only the rename
    // to "unassigned.silent" is tested.
    state.requestedBankId = "diagnostic.unencrypted";
    state.requestedMapping.encryptedBankId = "diagnostic.unencrypted";
    const auto blob = lyr::writeState (state);

    const auto read = lyr::parseSavedState (blob.getData(), (int) blob.getSize(), host.tree.copyState(), host.tree);
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (read->requestedBankId, "unassigned.silent");
    EXPECT_EQ (read->requestedMapping.encryptedBankId, "unassigned.silent");
}

TEST (HostStateCodec, inconsistentBlobsAreRefusedWhole)
{
    lyr::test::ParameterTreeHost host;
    const auto live = host.tree.copyState();
    const auto state = lyr::test::sampleSavedState (live);

    // Each case breaks one rule of an otherwise valid blob, and the loop expects no value at all
    // back rather than a partly filled state. The polyphony cases cover both an out-of-range value
    // and an in-range value that lies off the parameter's steps.
    const struct
    {
        const char* name;
        std::function<void (juce::ValueTree&)> edit;
    } cases[] = {
        { "a newer schema", [] (juce::ValueTree& t) { t.setProperty ("schemaVersion", 16, nullptr); } },
        { "another root type", [] (juce::ValueTree& t) { t = juce::ValueTree ("OTHER"); } },
        { "a mapping of another bank", [] (juce::ValueTree& t) { t.setProperty ("requestedBankId", "bank.b", nullptr); } },
        { "an unreadable mapping", [] (juce::ValueTree& t) { t.setProperty ("requestedMappingJson", "{", nullptr); } },
        { "two parameter trees", [] (juce::ValueTree& t) { t.appendChild (t.getChild (0).createCopy(), nullptr); } },
        { "no parameter tree", [] (juce::ValueTree& t) { t.removeAllChildren (nullptr); } },
        { "a value outside its range", [] (juce::ValueTree& t) { t.getChild (0).getChildWithProperty ("id", "polyphony").setProperty ("value", 9999.0, nullptr); } },
        { "a value between two steps", [] (juce::ValueTree& t) { t.getChild (0).getChildWithProperty ("id", "polyphony").setProperty ("value", 12.5, nullptr); } },
    };

    for (const auto& c : cases)
    {
        // Every case shares one EXPECT line, so the trace is what names the failing case.
        SCOPED_TRACE (c.name);
        const auto blob = edited (state, c.edit);
        EXPECT_FALSE (lyr::parseSavedState (blob.getData(), (int) blob.getSize(), live, host.tree).has_value());
    }

    const auto valid = lyr::writeState (state);
    // The blob is refused for null data with a nonzero size, for zero size, and for a size one
    // byte short. The last shows that a cut-off binary tree is not read as a shorter valid one.
    EXPECT_FALSE (lyr::parseSavedState (nullptr, 10, live, host.tree).has_value());
    EXPECT_FALSE (lyr::parseSavedState (valid.getData(), 0, live, host.tree).has_value());
    EXPECT_FALSE (lyr::parseSavedState (valid.getData(), (int) valid.getSize() - 1, live, host.tree).has_value());
}
