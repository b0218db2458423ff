// A state the plug-in wrote, restored and saved again, must come back byte for byte:
// hosts compare blobs to decide whether a project changed, and a restore that rewrites
// the active preset's values or the type of a saved parameter marks every session
// dirty. A restored state whose parameters differ from its preset still plays, and
// saves, the parameters.

#include "processor/VeloranOpalKeysAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Trees read from the blobs are used only to explain a byte mismatch and to reach the preset JSON.
juce::ValueTree stateTree (const juce::MemoryBlock& blob)
{
    return juce::ValueTree::readFromData (blob.getData(), blob.getSize());
}

juce::MemoryBlock savedState (VeloranOpalKeysAudioProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

void restore (VeloranOpalKeysAudioProcessor& processor, const juce::MemoryBlock& blob)
{
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
}

// int is tested before int64 and double, so the name is the var's stored type. A value whose text
// stays the same but whose type changes is still reported.
juce::String describeType (const juce::var& value)
{
    if (value.isInt())
        return "int";

    if (value.isInt64())
        return "int64";

    if (value.isDouble())
        return "double";

    if (value.isBool())
        return "bool";

    return value.isString() ? "string" : "other";
}

juce::String describeValue (const juce::var& value)
{
    return value.toString() + " (" + describeType (value) + ")";
}

// Every property, preset field and parameter value that is not the same, type
// included, by name.
juce::String differences (const juce::ValueTree& before, const juce::ValueTree& after)
{
    juce::String text;

    // A value counts as changed if either its described type or its text differs.
    const auto compare = [&text] (const juce::String& name, const juce::var& a, const juce::var& b) {
        if (describeType (a) != describeType (b) || a.toString() != b.toString())
            text << name << ": " << describeValue (a) << " -> " << describeValue (b) << "\n";
    };

    for (int i = 0; i < before.getNumProperties(); ++i)
    {
        const auto name = before.getPropertyName (i);

        // activePresetJson is one long string; it is skipped here and parsed below so that a
        // change is reported per preset field.
        if (name.toString() != "activePresetJson")
            compare (name.toString(), before[name], after[name]);
    }

    const auto presetBefore = juce::JSON::parse (before["activePresetJson"].toString());
    const auto presetAfter = juce::JSON::parse (after["activePresetJson"].toString());

    if (auto* fields = presetBefore.getDynamicObject())
        for (const auto& field : fields->getProperties())
        {
            // Preset fields other than audio are compared as JSON text, with nested values taken
            // whole. Audio is opened one level deeper, so each audio value is reported with its
            // type.
            if (field.name.toString() != "audio")
                compare ("preset " + field.name.toString(), juce::JSON::toString (field.value),
                         juce::JSON::toString (presetAfter[field.name]));
        }

    if (auto* audio = presetBefore["audio"].getDynamicObject())
        for (const auto& field : audio->getProperties())
            compare ("preset audio " + field.name.toString(), field.value, presetAfter["audio"][field.name]);

    const auto beforeParameters = before.getChildWithName ("PARAMETERS");
    const auto afterParameters = after.getChildWithName ("PARAMETERS");

    // Only parameters present before are walked. One missing after gives an invalid child whose
    // "value" is a void var, which describeType reports as "other".
    for (const auto& node : beforeParameters)
    {
        const auto id = node["id"].toString();
        compare ("PARAM " + id, node["value"], afterParameters.getChildWithProperty ("id", id)["value"]);
    }

    return text;
}

juce::var presetAudio (const juce::MemoryBlock& blob)
{
    // Returns the audio object of the saved active preset, or a void var if the blob has no such
    // JSON.
    return juce::JSON::parse (stateTree (blob)["activePresetJson"].toString())["audio"];
}

struct RoundTripCase
{
    int program;
    bool prepared;
};

void PrintTo (const RoundTripCase& c, std::ostream* os)
{
    *os << "program " << c.program << (c.prepared ? ", prepared" : ", not prepared");
}

std::vector<RoundTripCase> everyProgramPreparedOrNot()
{
    std::vector<RoundTripCase> cases;

    // Programs 0 to 10, each with and without prepareToPlay, give 22 cases.
    for (int program = 0; program < 11; ++program)
        for (bool prepared : { false, true })
            cases.push_back ({ program, prepared });

    return cases;
}

std::string caseName (const ::testing::TestParamInfo<RoundTripCase>& info)
{
    // Each program and prepared pair appears once, so names such as program3Prepared stay unique
    // as gtest requires.
    return "program" + std::to_string (info.param.program) + (info.param.prepared ? "Prepared" : "Unprepared");
}

struct HostStateRoundTrip : ::testing::TestWithParam<RoundTripCase>
{
    void SetUp() override
    {
        // Preparing before choosing the program runs each round trip both on a processor with a
        // sample rate and block size and on one never prepared.
        if (GetParam().prepared)
            processor.prepareToPlay (48000.0, 512);

        processor.setCurrentProgram (GetParam().program);
        // A fatal failure in SetUp keeps the test body from running on the wrong program.
        ASSERT_EQ (processor.getCurrentProgram(), GetParam().program);
    }

    void TearDown() override
    {
        if (GetParam().prepared)
            processor.releaseResources();
    }

    VeloranOpalKeysAudioProcessor processor;
};
} // namespace

TEST_P (HostStateRoundTrip, aRestoredStateSavesTheSameBytes)
{
    const auto before = savedState (processor);
    restore (processor, before);
    ASSERT_EQ (processor.getCurrentProgram(), GetParam().program);
    const auto after = savedState (processor);

    // The bytes decide the result. differences only explains it, by name, so a change it cannot
    // see by name, such as a different property order, leaves its text empty.
    EXPECT_TRUE (before == after) << differences (stateTree (before), stateTree (after));
}

TEST_P (HostStateRoundTrip, aFreshInstanceRestoresTheSameBytes)
{
    const auto before = savedState (processor);

    // A second instance shows the restored bytes depend on the blob alone, not on state left in
    // the processor that wrote it.
    VeloranOpalKeysAudioProcessor fresh;

    if (GetParam().prepared)
        fresh.prepareToPlay (48000.0, 512);

    restore (fresh, before);
    ASSERT_EQ (fresh.getCurrentProgram(), GetParam().program);
    const auto after = savedState (fresh);

    EXPECT_TRUE (before == after) << differences (stateTree (before), stateTree (after));

    if (GetParam().prepared)
        fresh.releaseResources();
}

TEST_P (HostStateRoundTrip, aHostEditIsPlayedAndSavedWhileTheUneditedValuesStayThePresets)
{
    // The shipped values are read before any edit, from the preset JSON of the program SetUp
    // selected.
    const auto shipped = presetAudio (savedState (processor));

    // A value no factory program ships, on a continuous range.
    auto* attack = processor.getParameterTree().getParameter ("attackMs");
    // convertTo0to1 turns 123.25 ms into the normalised value a host would send. The stored value
    // is read back, not assumed, because the range may snap it.
    attack->setValueNotifyingHost (attack->convertTo0to1 (123.25f));
    const float editedAttack = processor.getParameterTree().getRawParameterValue ("attackMs")->load();
    // This guards the premise: if the program already shipped this attack, the edit could not be
    // told apart from the preset.
    ASSERT_NE ((double) editedAttack, (double) shipped["attackMs"]);

    const auto edited = savedState (processor);
    restore (processor, edited);
    ASSERT_EQ (processor.getCurrentProgram(), GetParam().program);

    EXPECT_EQ (processor.getParameterTree().getRawParameterValue ("attackMs")->load(), editedAttack);

    const auto restored = savedState (processor);
    const auto audio = presetAudio (restored);
    // The JSON text keeps about sixteen digits: the float it was written from comes back.
    EXPECT_EQ ((float) (double) audio["attackMs"], editedAttack);

    // Every other audio field must still match the shipped text, so the restore carries the one
    // edit and nothing else into the preset.
    for (const auto& property : shipped.getDynamicObject()->getProperties())
    {
        if (property.name.toString() == "attackMs")
            continue;

        EXPECT_EQ (audio[property.name].toString(), property.value.toString()) << property.name.toString();
    }

    // The edit is now part of the restored preset: a further restore keeps it exactly.
    restore (processor, restored);
    const auto again = savedState (processor);
    // This is the same byte-for-byte rule as the plain round trip, applied to a state that started
    // from a host edit.
    EXPECT_TRUE (restored == again) << differences (stateTree (restored), stateTree (again));
}

INSTANTIATE_TEST_SUITE_P (FactoryPrograms, HostStateRoundTrip, ::testing::ValuesIn (everyProgramPreparedOrNot()), caseName);
