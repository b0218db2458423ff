// Host state through the hosted instance: a saved session restored into fresh
// instances, restores that arrive while start-up is still running, and damaged or
// hostile blobs that must leave a working instance as it was.

#include "e2e/HostedSession.h"
#include "support/ByteMutator.h"
#include "support/RawValueTreeStream.h"

#include <gtest/gtest.h>

namespace
{
using namespace lyr::e2e;
using lyr::test::RawValueTreeStream;

// The factory program the suite saves its session on. The restore tests wait for instances to
// settle on this index, and the saved tree's hostProgram must equal it.
constexpr int savedProgram = 6;

// The edits made on top of the saved program, so that a restore that plays the
// program's own values instead of the session's shows.
struct Edit
{
    // A tone parameter id, turned into an index with toneParameterIndex.
    const char* id;
    // The plain value, in the parameter's own units. The tests turn it into a normalised value
    // with convertTo0to1 before comparing it with what the host sees.
    float value;
};

// Each edit is checked twice after saving: as the host's normalised value, and as the plain number
// in the saved preset JSON.
constexpr Edit sessionEdits[] = {
    { "masterGainDb", -12.0f },
    { "polyphony", 12.0f },
    { "attackMs", 20.0f },
    { "filterCutoffHz", 3000.0f },
    { "lfoEnabled", 0.0f },
    { "reverbEnabled", 1.0f },
    { "reverbDryWet", 0.4f },
    { "irIndex", 3.0f },
    { "irDistanceMix", 0.6f },
    { "saturationDriveDb", 9.0f },
};

juce::AudioBuffer<float> playPhrase (juce::AudioPluginInstance& instance)
{
    // The first render after a switch still ramps from the previous stage settings.
    playNotes (instance, { 57, 64, 69 }, 100, 0.3, 0.4);
    // Only the second render is returned, so two instances are compared once their ramps have
    // finished. Both calls play the same three notes at velocity 100.
    return playNotes (instance, { 57, 64, 69 }, 100, 0.6, 1.0);
}

// One saved session for the whole suite: the program chosen, the edits made, the
// blob the host stored and what the instance sounded like.
struct Session
{
    juce::MemoryBlock hostBlob;
    juce::String programId;
    std::vector<float> values;
    juce::AudioBuffer<float> sound;
};

const Session& savedSession()
{
    // A function-local static, so the session is built once, on the first call from any test. Any
    // failure returns an empty Session, which the fixture's SetUp turns into a failed assertion.
    static const Session session = [] {
        Session s;
        auto instance = createInstance();

        // Start-up selects program 0 by itself. Waiting for it to settle first keeps that
        // selection from overlapping the switch below.
        if (instance == nullptr || ! waitForSettledProgram (*instance, 0))
            return s;

        instance->setCurrentProgram (savedProgram);

        if (! waitForSettledProgram (*instance, savedProgram))
            return s;

        for (const auto& edit : sessionEdits)
            setPlainValue (*instance, edit.id, edit.value);

        // Gives the message loop twenty turns after the edits, before the instance plays and
        // saves.
        pump (20);
        s.sound = playPhrase (*instance);
        // The blob is taken after playing, so it holds the state the recorded sound came from.
        instance->getStateInformation (s.hostBlob);
        s.programId = pluginState (*instance)["currentProgramId"].toString();
        s.values = toneValues (*instance);
        return s;
    }();

    return session;
}

// Both vectors must be in expectedParameters order, because a mismatch is labelled with the id at
// that index. The size ASSERT returns from this helper only, and the calling test goes on.
void expectSameValues (const std::vector<float>& actual, const std::vector<float>& expected)
{
    ASSERT_EQ (actual.size(), expected.size());

    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], 1e-6) << lyr::test::expectedParameters[i].id;
}

// There are two checks: overall RMS within 0.05 dB, and the largest per-sample difference below
// 1e-4 on channels 0 and 1. One sample off by 0.0002 fails the second check even when the RMS
// matches.
void expectSameSound (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected)
{
    ASSERT_EQ (actual.getNumSamples(), expected.getNumSamples());
    const int n = actual.getNumSamples();
    EXPECT_NEAR (rmsDb (actual, 0, n), rmsDb (expected, 0, n), 0.05);

    double largest = 0.0;

    // Reads two channels, so both buffers need at least two.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
            largest = std::max (largest, (double) std::abs (actual.getSample (ch, i) - expected.getSample (ch, i)));

    EXPECT_LT (largest, 1e-4) << "the restored instance plays differently";
}

// Every test here relies on the shared session, so SetUp stops a test before it uses an empty blob
// or a value list of the wrong length.
struct HostedState : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_FALSE (savedSession().hostBlob.isEmpty()) << "the session could not be saved";
        ASSERT_EQ (savedSession().values.size(), (size_t) toneParameterCount);
    }
};
} // namespace

TEST_F (HostedState, theSavedSessionHoldsTheProgramAndTheEdits)
{
    const auto& session = savedSession();
    // Strips the host's wrapping and the client trailer to leave the plug-in's own ValueTree
    // bytes.
    const auto bytes = withoutClientTrailer (componentBytesOf (session.hostBlob));
    const auto state = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());

    ASSERT_EQ (state.getType().toString(), "LYR_STATE");
    EXPECT_EQ ((int) state["schemaVersion"], 15);
    EXPECT_EQ ((int) state["hostProgram"], savedProgram);
    EXPECT_EQ (state["selectedSpeakerIrId"].toString(), "2");

    // The preset text saved beside the parameters carries the same tone, edits included.
    const auto audio = juce::JSON::parse (state["activePresetJson"].toString())["audio"];
    ASSERT_TRUE (audio.isObject());

    for (const auto& edit : sessionEdits)
    {
        // The index is looked up by id, so the check does not depend on the order of sessionEdits.
        const int index = toneParameterIndex (edit.id);
        EXPECT_NEAR (session.values[(size_t) index], toneParameterRange (index).convertTo0to1 (edit.value), 1e-6)
            << edit.id;
        // The tolerance is 1e-4 plus one part per million of the value, so filterCutoffHz at 3000
        // may differ by 0.0031.
        EXPECT_NEAR ((double) audio[edit.id], edit.value, 1e-4 + std::abs (edit.value) * 1e-6) << edit.id;
    }
}

TEST_F (HostedState, aFreshInstanceRestoresProgramParametersAndSound)
{
    const auto& session = savedSession();
    auto fresh = createInstance();
    ASSERT_NE (fresh, nullptr);
    ASSERT_TRUE (waitForSettledProgram (*fresh, 0));

    // The restore comes after start-up has settled on program 0, so this test sees only the
    // restore and no race with start-up.
    fresh->setStateInformation (session.hostBlob.getData(), (int) session.hostBlob.getSize());

    // The parameters are back at once; the program's bank and speakers follow.
    expectSameValues (toneValues (*fresh), session.values);
    // The values were already checked once before this wait. Checking them again after it shows
    // the program's own loading did not overwrite them.
    ASSERT_TRUE (waitForSettledProgram (*fresh, savedProgram));

    EXPECT_EQ (fresh->getCurrentProgram(), savedProgram);
    EXPECT_EQ (pluginState (*fresh)["currentProgramId"].toString(), session.programId);
    expectSameValues (toneValues (*fresh), session.values);
    expectSameSound (playPhrase (*fresh), session.sound);

    // Saved again, the session reads the same. The active preset's JSON is left out:
    // after a restore it describes the restored tone rather than the program as shipped.
    auto again = pluginState (*fresh).createCopy();
    // The comparison uses the tree saved in the session blob itself, not the one read back from
    // the fresh instance.
    const auto bytes = withoutClientTrailer (componentBytesOf (session.hostBlob));
    auto original = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize()).createCopy();
    // Both copies drop the preset JSON, so isEquivalentTo compares every other property and child.
    again.removeProperty ("activePresetJson", nullptr);
    original.removeProperty ("activePresetJson", nullptr);
    EXPECT_TRUE (again.isEquivalentTo (original)) << again.toXmlString().substring (0, 600);
}

TEST_F (HostedState, fiftyRestoresRightAfterInstantiationAllKeepTheSession)
{
    const auto& session = savedSession();

    for (int i = 0; i < 50; ++i)
    {
        // Labels every failure inside the loop with the instance number.
        SCOPED_TRACE ("instance " + juce::String (i));
        auto fresh = createInstance();
        ASSERT_NE (fresh, nullptr);

        // Half arrive at once, the others somewhere inside the first selection, which
        // the plug-in starts on its own thread as soon as it exists.
        if (i % 2 == 1)
            juce::Thread::sleep ((i * 7) % 60);

        // For odd i the sleep is (i*7)%60 ms: 7 ms for i=1, 21 ms for i=3, 3 ms for i=9. Even i
        // restore with no delay.
        fresh->setStateInformation (session.hostBlob.getData(), (int) session.hostBlob.getSize());
        // A failure prints the program the instance is actually on.
        ASSERT_TRUE (waitForSettledProgram (*fresh, savedProgram)) << "active " << activeProgramOf (*fresh);

        expectSameValues (toneValues (*fresh), session.values);

        // Only i = 0, 10, 20, 30 and 40 replay the phrase. All are even, so the sound check covers
        // immediate restores only.
        if (i % 10 == 0)
            expectSameSound (playPhrase (*fresh), session.sound);
    }
}

//==============================================================================
namespace
{
struct BadBlob
{
    // Shown through SCOPED_TRACE, so a failure names the blob that caused it.
    juce::String name;
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> bytesOf (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const uint8_t*> (block.getData());
    return { data, data + block.getSize() };
}

std::vector<uint8_t> bytesOf (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return bytesOf (out.getMemoryBlock());
}

// Returns an invalid tree when no child matches. A found child refers to the same node inside
// state, so setting a property on it edits state.
juce::ValueTree parameterNode (juce::ValueTree& state, const char* id)
{
    auto parameters = state.getChildWithName ("PARAMETERS");

    for (auto child : parameters)
        if (child["id"].toString() == id)
            return child;

    return {};
}

// Takes the plug-in's own state bytes, not a host blob. The caller wraps each result with
// hostBlobCarrying.
std::vector<BadBlob> badBlobsFrom (const juce::MemoryBlock& valid)
{
    std::vector<BadBlob> blobs;
    const auto validBytes = bytesOf (valid);
    const auto tree = juce::ValueTree::readFromData (valid.getData(), valid.getSize());

    // A fixed seed gives the same garbage on every run.
    juce::Random random (17);

    for (int i = 0; i < 6; ++i)
    {
        BadBlob b { "garbage " + juce::String (i), {} };

        // Six garbage blobs, 24, 32, 40, 48, 56 and 64 bytes long.
        for (int n = 24 + 8 * i; --n >= 0;)
            b.bytes.push_back ((uint8_t) random.nextInt (256));

        blobs.push_back (b);
    }

    blobs.push_back ({ "the type name, then garbage", RawValueTreeStream().name ("LYR_STATE").raw ({ 0xff, 0x13, 0x88, 7, 0, 0xfe }).bytes });
    blobs.push_back ({ "one byte", { 0x4c } });

    // For a 3000-byte state these keep 5, 12, 1000, 1500, 2990 and 2999 bytes.
    for (size_t keep : { (size_t) 5, (size_t) 12, validBytes.size() / 3, validBytes.size() / 2, validBytes.size() - 10,
                         validBytes.size() - 1 })
        blobs.push_back ({ "truncated to " + juce::String ((int) keep) + " bytes",
                           std::vector<uint8_t> (validBytes.begin(), validBytes.begin() + (long) keep) });

    // Each call starts a fresh stream with the root type already written.
    const auto root = [] { return RawValueTreeStream().name ("LYR_STATE"); };
    // Each of these blobs declares a count or size far beyond the bytes that follow it.
    blobs.push_back ({ "huge property count", root().count (0x7fffffff).bytes });
    blobs.push_back ({ "huge child count", root().count (0).count (0x7fffffff).bytes });
    blobs.push_back ({ "negative child count", root().count (0).count (-5).bytes });
    blobs.push_back ({ "huge string size", root().count (1).name ("activePresetJson").count (0x7ffffff0).raw ({ 5, 'a' }).bytes });
    blobs.push_back ({ "huge binary size", root().count (1).name ("schemaVersion").count (0x7ffffff0).raw ({ 8, 1, 2 }).bytes });
    blobs.push_back ({ "huge array count", root().count (1).name ("currentProgram").count (6).raw ({ 7 }).count (0x7ffffff0).bytes });

    {
        // Each level writes a child named N, with zero properties and one child. The innermost
        // level declares zero children and closes the chain.
        RawValueTreeStream deep = root().count (0).count (1);

        for (int i = 0; i < 100000; ++i)
            deep.name ("N").count (0).count (1);

        deep.name ("N").count (0).count (0);
        blobs.push_back ({ "nesting 100000 deep", deep.bytes });
    }

    // Every variant edits its own copy of the valid tree, so the changes never pile up.
    auto variant = [&] (const juce::String& name, auto&& change) {
        auto copy = tree.createCopy();
        change (copy);
        blobs.push_back ({ name, bytesOf (copy) });
    };

    variant ("wrong root type", [] (juce::ValueTree& t) {
        juce::ValueTree renamed ("LYR_STATX");
        renamed.copyPropertiesAndChildrenFrom (t, nullptr);
        t = renamed;
    });
    variant ("schema version 16", [] (juce::ValueTree& t) { t.setProperty ("schemaVersion", 16, nullptr); });
    variant ("no parameter tree", [] (juce::ValueTree& t) { t.removeChild (t.getChildWithName ("PARAMETERS"), nullptr); });
    variant ("two parameter trees", [] (juce::ValueTree& t) { t.appendChild (t.getChildWithName ("PARAMETERS").createCopy(), nullptr); });
    variant ("one parameter missing", [] (juce::ValueTree& t) {
        auto p = t.getChildWithName ("PARAMETERS");
        // Drops the last parameter, so one fewer child than the full set.
        p.removeChild (p.getNumChildren() - 1, nullptr);
    });
    variant ("a parameter twice", [] (juce::ValueTree& t) {
        auto p = t.getChildWithName ("PARAMETERS");
        // The count stays the same, but the last id goes missing and the first appears twice.
        p.removeChild (p.getNumChildren() - 1, nullptr);
        p.appendChild (p.getChild (0).createCopy(), nullptr);
    });
    variant ("an unknown parameter", [] (juce::ValueTree& t) { parameterNode (t, "polyphony").setProperty ("id", "polyphonyX", nullptr); });
    variant ("a value out of range", [] (juce::ValueTree& t) { parameterNode (t, "masterGainDb").setProperty ("value", 100.0, nullptr); });
    variant ("a value that is not a number", [] (juce::ValueTree& t) {
        parameterNode (t, "masterGainDb").setProperty ("value", std::numeric_limits<double>::quiet_NaN(), nullptr);
    });
    variant ("a value that is text", [] (juce::ValueTree& t) { parameterNode (t, "sustain").setProperty ("value", "loud", nullptr); });
    variant ("a choice between two steps", [] (juce::ValueTree& t) { parameterNode (t, "filterType").setProperty ("value", 1.5, nullptr); });
    variant ("an unreadable mapping", [] (juce::ValueTree& t) { t.setProperty ("requestedMappingJson", "{\"encryptedBankId\": ", nullptr); });
    variant ("a bank the mapping does not name", [] (juce::ValueTree& t) { t.setProperty ("requestedBankId", "other.bank", nullptr); });
    variant ("a speaker the program does not have", [] (juce::ValueTree& t) {
        // Clears the project id along with the speaker id.
        t.setProperty ("activeProjectId", "", nullptr);
        t.setProperty ("selectedSpeakerIrId", "no-such-speaker", nullptr);
    });

    return blobs;
}
} // namespace

TEST_F (HostedState, badAndHostileBlobsLeaveTheInstanceAsItWas)
{
    const auto& session = savedSession();
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (waitForSettledProgram (*instance, 0));
    // The instance holds the saved session before any bad blob arrives, so "as it was" means
    // exactly that session.
    instance->setStateInformation (session.hostBlob.getData(), (int) session.hostBlob.getSize());
    ASSERT_TRUE (waitForSettledProgram (*instance, savedProgram));

    // Raw bytes of the plug-in's state. They feed the bad blobs and are the reference each blob is
    // checked against.
    const auto before = pluginStateBytes (*instance);
    const auto valuesBefore = toneValues (*instance);

    for (const auto& blob : badBlobsFrom (before))
    {
        SCOPED_TRACE (blob.name);
        const auto hostBlob = hostBlobCarrying (blob.bytes.data(), blob.bytes.size());
        instance->setStateInformation (hostBlob.getData(), (int) hostBlob.getSize());
        // Gives deferred work a turn, so a change that lands after the call is still caught by the
        // checks below.
        pump (10);

        EXPECT_EQ (instance->getCurrentProgram(), savedProgram);
        EXPECT_EQ (toneValues (*instance), valuesBefore);
        // A byte-for-byte comparison, so even a change of property order would fail it.
        EXPECT_TRUE (pluginStateBytes (*instance) == before) << "the plug-in's state changed";
    }

    // Still the same sound, and still answering the host.
    expectSameSound (playPhrase (*instance), session.sound);
    // A successful switch to another program shows the instance still answers the host after all
    // the blobs.
    instance->setCurrentProgram (2);
    EXPECT_TRUE (waitForSettledProgram (*instance, 2));
}

TEST_F (HostedState, mutatedSessionsNeverStopTheInstance)
{
    const auto& session = savedSession();
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (waitForSettledProgram (*instance, 0));

    // Mutations are applied to the plug-in's own bytes, and each mutant is wrapped afresh as a
    // host blob.
    const auto valid = bytesOf (withoutClientTrailer (componentBytesOf (session.hostBlob)));
    // A fixed seed repeats the same 300 mutants on every run.
    lyr::test::ByteMutator random (2718);

    for (int i = 0; i < 300; ++i)
    {
        auto mutant = valid;
        random.damageBytes (mutant, 4);

        const auto hostBlob = hostBlobCarrying (mutant.data(), mutant.size());
        instance->setStateInformation (hostBlob.getData(), (int) hostBlob.getSize());

        // The message loop runs only every twentieth restore, so restores queue up between pumps.
        if (i % 20 == 0)
            pump (5);
    }

    // Whatever was accepted, the instance still restores, selects and plays.
    instance->setStateInformation (session.hostBlob.getData(), (int) session.hostBlob.getSize());
    // Whatever earlier mutant was accepted, a good session must still restore completely.
    ASSERT_TRUE (waitForSettledProgram (*instance, savedProgram));
    expectSameValues (toneValues (*instance), session.values);
    expectSameSound (playPhrase (*instance), session.sound);
}

TEST_F (HostedState, aRestoreGivesTheHostExactlyTheSavedValuesSnappedOnesIncluded)
{
    // A host writes whatever normalised value it likes into a switch, a choice or a
    // whole-number parameter; the plug-in saves the legal value (irIndex within the
    // program's speaker responses, which a restore maps by id). After a restore the
    // host must see that saved value, not what it had written before.
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    // A reference to the host's parameter list. Its indices follow expectedParameters, as
    // toneParameterIndex assumes.
    auto& parameters = instance->getParameters();

    const struct
    {
        const char* id;
        float written;
    } unsnapped[] = { { "lfoEnabled", 0.26f }, { "reverbEnabled", 0.74f }, { "polyphony", 0.3337f }, { "irIndex", 0.21f } };

    for (const auto& u : unsnapped)
        parameters[toneParameterIndex (u.id)]->setValueNotifyingHost (u.written);

    // Taken after the unsnapped writes, so the tree holds the legal values the plug-in stored.
    const auto saved = pluginStateBytes (*instance);
    juce::MemoryBlock hostBlob;
    instance->getStateInformation (hostBlob);

    // Other unsnapped values with the same legal value: the tree sees no change in them.
    for (const auto& u : unsnapped)
    {
        const int index = toneParameterIndex (u.id);
        const auto range = toneParameterRange (index);
        const bool isSwitch = std::strcmp (lyr::test::expectedParameters[index].kind, "bool") == 0;
        const auto legal = [&] (float v) { return isSwitch ? (v >= 0.5f ? 1.0f : 0.0f)
                                                           : range.snapToLegalValue (range.convertFrom0to1 (v)); };
        // Steps by 0.001 in whichever direction keeps the same legal value. For lfoEnabled, 0.26
        // goes to 0.261, both off; for reverbEnabled, 0.74 goes to 0.741, both on.
        const float nudged = legal (u.written + 0.001f) == legal (u.written) ? u.written + 0.001f : u.written - 0.001f;
        // Confirms the nudge crossed no step, so the saved tree truly does not change.
        ASSERT_EQ (legal (nudged), legal (u.written)) << u.id;
        parameters[index]->setValueNotifyingHost (nudged);
    }

    instance->setStateInformation (hostBlob.getData(), (int) hostBlob.getSize());

    const auto savedParameters = juce::ValueTree::readFromData (saved.getData(), saved.getSize()).getChildWithName ("PARAMETERS");
    // The saved tree must hold exactly one node for each tone parameter.
    ASSERT_EQ (savedParameters.getNumChildren(), toneParameterCount);

    for (int i = 0; i < toneParameterCount; ++i)
    {
        const auto* id = lyr::test::expectedParameters[i].id;
        const auto node = savedParameters.getChildWithProperty ("id", id);
        ASSERT_TRUE (node.isValid()) << id;
        // The saved plain value is converted back to a normalised one, which is what the host must
        // now report.
        const float expected = toneParameterRange (i).convertTo0to1 ((float) (double) node["value"]);
        EXPECT_NEAR (parameters[i]->getValue(), expected, 1e-6f) << id;
    }
}
