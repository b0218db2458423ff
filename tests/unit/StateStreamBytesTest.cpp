// The state blob is written straight into JUCE's value-tree stream form. Stored sessions
// and hosts that compare blobs rely on its bytes, so they must be exactly those
// juce::ValueTree::writeToStream gives for the same tree, whatever the strings hold.

#include "presets/HostState.h"
#include "presets/ValueTreeStreamWriter.h"
#include "processor/VeloranOpalKeysAudioProcessor.h"
#include "support/ParameterTreeHost.h"
#include "support/SampleSavedState.h"

#include <gtest/gtest.h>

#include <limits>

namespace lyr::test
{
namespace
{
// Reference bytes: JUCE's own serialisation of the tree.
juce::MemoryBlock juceBytes (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

// ValueTreeStreamWriter writes the tree directly to the stream, and its bytes must match juceBytes
// byte for byte.
juce::MemoryBlock writerBytes (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    ValueTreeStreamWriter (out).tree (tree);
    return out.getMemoryBlock();
}

// The state as a tree, in the order the writer keeps, written by JUCE.
juce::MemoryBlock juceWrittenState (const SavedState& state)
{
    // The order of the setProperty calls fixes the order of properties in the bytes. Appending the
    // child between them changes nothing, since JUCE writes all properties before any child.
    juce::ValueTree root ("LYR_STATE");
    root.setProperty ("schemaVersion", state.schemaVersion, nullptr);
    root.setProperty ("currentProgram", state.currentProgram, nullptr);
    root.setProperty ("hostProgram", state.hostProgram, nullptr);
    root.setProperty ("currentProgramId", state.currentProgramId, nullptr);
    root.appendChild (state.parameters.createCopy(), nullptr);
    root.setProperty ("activePresetId", state.activePresetId, nullptr);
    root.setProperty ("activeProjectId", state.activeProjectId, nullptr);
    root.setProperty ("requestedProjectId", state.requestedProjectId, nullptr);
    // The 64-bit revision is stored as its decimal text, not as an int64 var.
    root.setProperty ("activeProjectSourceRevision", juce::String (state.activeProjectSourceRevision), nullptr);
    root.setProperty ("requestedBankId", state.requestedBankId, nullptr);
    root.setProperty ("loadedBankId", state.loadedBankId, nullptr);
    // The mapping is stored as JSON text, not on one line, with at most 15 decimal places.
    root.setProperty ("requestedMappingJson", juce::JSON::toString (state.requestedMapping.toVar(), false, 15), nullptr);
    root.setProperty ("activePresetJson", state.activePresetJson, nullptr);

    // Speaker response ids are written only when non-empty, so an empty id leaves no property at
    // all.
    if (state.nearSpeakerIrId.isNotEmpty())
        root.setProperty ("selectedSpeakerIrId", state.nearSpeakerIrId, nullptr);

    if (state.farSpeakerIrId.isNotEmpty())
        root.setProperty ("selectedFarSpeakerIrId", state.farSpeakerIrId, nullptr);

    return juceBytes (root);
}

// Byte strings JUCE keeps in a juce::String as they are, including sequences a UTF-8
// reader re-encodes or stops at.
const juce::String nonAscii = juce::String::fromUTF8 ("caf\xc3\xa9 \xe2\x99\xab \xf0\x9f\x8e\xb9");
const juce::String loneContinuation = juce::String::fromUTF8 ("a\x80z");
const juce::String truncatedSequence = juce::String::fromUTF8 ("ab\xe2\x99");
const juce::String overlong = juce::String::fromUTF8 ("\xc0\xafx");

struct TreeCase
{
    const char* name;
    std::function<juce::ValueTree()> make;
};

// A tree of type T with one property, the shape most cases use to test a single value kind.
juce::ValueTree withProperty (const juce::var& value)
{
    juce::ValueTree tree ("T");
    tree.setProperty ("p", value, nullptr);
    return tree;
}

// Three levels, properties at two of them, and a childless last child, so child counts and nesting
// are both compared.
juce::ValueTree nested()
{
    juce::ValueTree root ("ROOT");
    root.setProperty ("a", 1, nullptr);
    juce::ValueTree child ("CHILD");
    child.setProperty ("text", "x", nullptr);
    child.appendChild (juce::ValueTree ("GRANDCHILD"), nullptr);
    root.appendChild (child, nullptr);
    root.appendChild (juce::ValueTree ("EMPTY"), nullptr);
    return root;
}

juce::ValueTree longText()
{
    // Longer than a compressed size of one byte and with a multiple of eight bytes plus
    // a tail, where a word-wise check meets its last partial word.
    return withProperty (juce::String::repeatedString ("{\"k\":1.5}", 3001) + "\xc3");
}

// Covers each var kind, the int64 minimum, negative zero, NaN, binary data, strings outside ASCII,
// and a long text.
const TreeCase treeCases[] = {
    { "typeAlone", [] { return juce::ValueTree ("ONLY"); } },
    { "emptyString", [] { return withProperty (juce::String()); } },
    { "asciiString", [] { return withProperty ("plain text with \"quotes\" and \\ slashes"); } },
    { "nonAsciiString", [] { return withProperty (nonAscii); } },
    { "loneContinuationByte", [] { return withProperty (loneContinuation); } },
    { "truncatedSequence", [] { return withProperty (truncatedSequence); } },
    { "overlongSequence", [] { return withProperty (overlong); } },
    { "longString", [] { return withProperty (juce::String::repeatedString ("{\"k\":1.5}", 3001)); } },
    { "longStringWithAHighLastByte", longText },
    { "int", [] { return withProperty (-123456); } },
    { "int64", [] { return withProperty ((juce::int64) std::numeric_limits<juce::int64>::min()); } },
    { "double", [] { return withProperty (-0.0); } },
    { "nan", [] { return withProperty (std::numeric_limits<double>::quiet_NaN()); } },
    { "bool", [] { return withProperty (true); } },
    { "void", [] { return withProperty (juce::var()); } },
    { "array", [] { return withProperty (juce::Array<juce::var> { 1, "two", nonAscii }); } },
    { "binary", [] { return withProperty (juce::var (juce::MemoryBlock ("\x01\x00\xff", 3))); } },
    { "nonAsciiNames", [] {
         // Non-ASCII type and property names check how the writer encodes identifiers, not only
         // values.
         juce::ValueTree tree { juce::Identifier (nonAscii) };
         tree.setProperty (juce::Identifier (juce::String::fromUTF8 ("n\xc3\xa4me")), "v", nullptr);
         return tree;
     } },
    { "nestedChildren", nested },
    { "parameterTree", [] {
         ParameterTreeHost host;
         return host.tree.copyState();
     } },
};

struct StateCase
{
    const char* name;
    std::function<void (SavedState&)> edit;
};

// Each case edits a fresh sample state before its bytes are compared.
const StateCase stateCases[] = {
    { "sample", [] (SavedState&) {} },
    { "mappingAndPresetText", [] (SavedState& s) {
         // A revision beyond the 32-bit range checks its full decimal text.
         s.activeProjectSourceRevision = 1234567890123;
         s.requestedMapping.regions.resize (3);
         s.requestedMapping.regions[1].encryptedObjectId = "object.b";
         // Negative zero and a tiny gain exercise the number formatting inside the mapping JSON.
         s.requestedMapping.regions[1].tuneCents = -0.0f;
         s.requestedMapping.regions[2].gainDb = 1.0e-7f;
         s.activePresetJson = "{\"name\":\"p\",\"audio\":{\"masterGainDb\":-3.5}}";
     } },
    { "defaults", [] (SavedState& s) {
         // Every field returns to its default, but the parameter tree is kept.
         const auto parameters = s.parameters;
         s = SavedState();
         s.parameters = parameters;
     } },
    { "emptyTexts", [] (SavedState& s) {
         s.currentProgramId = s.activePresetId = s.activeProjectId = s.requestedProjectId = {};
         s.requestedBankId = s.loadedBankId = s.activePresetJson = {};
         s.requestedMapping = {};
     } },
    { "noSpeakerResponses", [] (SavedState& s) { s.nearSpeakerIrId = s.farSpeakerIrId = {}; } },
    { "onlyTheFarResponse", [] (SavedState& s) { s.nearSpeakerIrId = {}; } },
    { "onlyTheNearResponse", [] (SavedState& s) { s.farSpeakerIrId = {}; } },
    { "oddCharacters", [] (SavedState& s) {
         s.currentProgramId = nonAscii;
         s.activePresetId = loneContinuation;
         s.requestedProjectId = truncatedSequence;
         s.loadedBankId = overlong;
         s.activePresetJson = "{\"name\":\"" + nonAscii + "\"}";
         s.nearSpeakerIrId = nonAscii;
         s.requestedMapping.encryptedBankId = nonAscii;
     } },
    { "extremeNumbers", [] (SavedState& s) {
         s.schemaVersion = std::numeric_limits<int>::min();
         s.currentProgram = -1;
         s.hostProgram = std::numeric_limits<int>::max();
         s.activeProjectSourceRevision = std::numeric_limits<int64_t>::min();
     } },
    { "noParameterTree", [] (SavedState& s) { s.parameters = {}; } },
    { "largeTexts", [] (SavedState& s) {
         s.activePresetJson = juce::String::repeatedString ("{\"a\":[1,2,3]},", 20000);
         // 600 regions make the mapping JSON long.
         s.requestedMapping.regions.resize (600);
     } },
};

// Sizes are compared first, then bytes. ASSERT inside the loop returns at the first mismatch and
// names its index instead of flooding the log.
void expectSameBytes (const juce::MemoryBlock& expected, const juce::MemoryBlock& actual)
{
    ASSERT_EQ (expected.getSize(), actual.getSize());

    for (size_t i = 0; i < expected.getSize(); ++i)
        ASSERT_EQ (expected[i], actual[i]) << "first difference at byte " << i;
}
} // namespace
} // namespace lyr::test

TEST (StateStreamBytes, theWriterGivesJucesBytesForEveryKindOfTree)
{
    for (const auto& c : lyr::test::treeCases)
    {
        SCOPED_TRACE (c.name);
        const auto tree = c.make();
        lyr::test::expectSameBytes (lyr::test::juceBytes (tree), lyr::test::writerBytes (tree));
    }
}

TEST (StateStreamBytes, aSavedStateHasTheBytesOfItsTreeWrittenByJuce)
{
    lyr::test::ParameterTreeHost host;
    const auto parameters = host.tree.copyState();

    for (const auto& c : lyr::test::stateCases)
    {
        SCOPED_TRACE (c.name);
        // A fresh sample state for each case, so one case's edits never reach the next.
        auto state = lyr::test::sampleSavedState (parameters);
        c.edit (state);
        lyr::test::expectSameBytes (lyr::test::juceWrittenState (state), lyr::writeState (state));
    }
}

// Each program's blob, read back into a tree and rewritten by JUCE, must equal the blob itself.
TEST (StateStreamBytes, everyFactoryProgramsStateIsWhatJuceWritesOfItsTree)
{
    VeloranOpalKeysAudioProcessor processor;

    for (int program = 0; program < processor.getNumPrograms(); ++program)
    {
        SCOPED_TRACE (program);
        processor.setCurrentProgram (program);
        // Makes sure the program switch took effect before the blob is taken.
        ASSERT_EQ (processor.getCurrentProgram(), program);

        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        const auto tree = juce::ValueTree::readFromData (blob.getData(), blob.getSize());
        ASSERT_TRUE (tree.isValid());
        // activePresetJson longer than 100 characters shows that the program's preset reached the
        // blob.
        EXPECT_GT (tree["activePresetJson"].toString().length(), 100);
        lyr::test::expectSameBytes (lyr::test::juceBytes (tree), blob);
    }
}
