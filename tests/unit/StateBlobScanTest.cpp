/*
 * Tests the state-blob scan against JUCE's own ValueTree reader and writer. Trees written by JUCE
 * must pass and be read back whole and equivalent, and nesting limits are probed one level on each
 * side. A table of blobs hand-built with RawValueTreeStream must each produce one specific fault,
 * and UTF-8 in types, names and strings must be in shortest, well-formed form. Hand-encoded bytes
 * must match what JUCE reads and writes, and readWithJuce reports whether JUCE's reader used
 * exactly the bytes given, which checks that the scan and JUCE agree on where a tree ends.
 */
#include "presets/StateBlobScan.h"
#include "support/RawValueTreeStream.h"
#include "support/StateBlobBuilder.h"

#include <gtest/gtest.h>

#include <juce_data_structures/juce_data_structures.h>

namespace
{
using lyr::StateBlobFault;
using lyr::test::RawValueTreeStream;

// A null rootType leaves the root's type unchecked; tests pass a type only where the root must
// match it.
lyr::StateBlobScanResult scan (const std::vector<uint8_t>& bytes, const char* rootType = nullptr)
{
    return lyr::scanStateBlob (bytes.data(), bytes.size(), rootType);
}

lyr::StateBlobScanResult scan (const juce::MemoryBlock& block, const char* rootType = nullptr)
{
    return lyr::scanStateBlob (block.getData(), block.getSize(), rootType);
}

// Turns JUCE's output into a vector so it can be compared byte for byte with hand-built encodings.
std::vector<uint8_t> bytesOf (const juce::MemoryBlock& block)
{
    auto* p = static_cast<const uint8_t*> (block.getData());
    return { p, p + block.getSize() };
}

// What JUCE's reader makes of bytes the scan accepted, and whether it used them all.
struct JuceReading
{
    juce::ValueTree tree;
    // True only when the reader stopped on the last byte, neither short of it nor past it.
    bool consumedExactly = false;
};

JuceReading readWithJuce (const void* data, size_t size)
{
    juce::MemoryInputStream in (data, size, false);
    JuceReading r;
    r.tree = juce::ValueTree::readFromStream (in);
    r.consumedExactly = in.getPosition() == (juce::int64) size;
    return r;
}

// A tree holding every kind of value juce::var writes, nested to the scan's limits.
juce::ValueTree everyValueKind()
{
    juce::ValueTree root ("ROOT");
    root.setProperty ("int", -123456, nullptr);
    // 2^40 does not fit in 32 bits, so this value is stored as a 64-bit integer.
    root.setProperty ("int64", (juce::int64) 1 << 40, nullptr);
    root.setProperty ("double", -0.1, nullptr);
    root.setProperty ("yes", true, nullptr);
    root.setProperty ("no", false, nullptr);
    // Two-, three- and four-byte UTF-8 sequences, all in shortest form, so the scan's text check
    // runs on input it must accept.
    root.setProperty ("text", juce::String::fromUTF8 (u8"混响 ✓ 🎹"), nullptr);
    root.setProperty ("emptyText", juce::String(), nullptr);
    root.setProperty ("void", juce::var(), nullptr);

    // Includes a zero byte and a 0xff byte, since binary data must not be checked as text.
    const char blob[] = { 0, 1, 2, 3, (char) 0xff };
    root.setProperty ("binary", juce::var (juce::MemoryBlock (blob, sizeof (blob))), nullptr);
    root.setProperty ("emptyBinary", juce::var (juce::MemoryBlock()), nullptr);

    // Innermost array; the loop wraps it six more times, giving seven array levels with the
    // outermost as the property value at depth 1, the deepest the nesting test shows is accepted.
    juce::var nested { juce::Array<juce::var> { 1, "two", 3.0 } };

    for (int depth = 2; depth < 8; ++depth) // a property value is depth 1
        nested = juce::Array<juce::var> { nested, depth };

    root.setProperty ("array", nested, nullptr);
    root.setProperty ("emptyArray", juce::Array<juce::var>(), nullptr);

    // ValueTree copies share their node, so appending through parent grows the tree under root.
    auto parent = root;

    // LEVEL2 to LEVEL8 make a chain eight deep counting the root, the deepest accepted; each level
    // also gets an empty SIBLING so nodes have more than one child.
    for (int depth = 2; depth <= 8; ++depth)
    {
        juce::ValueTree child ("LEVEL" + juce::String (depth));
        child.setProperty ("depth", depth, nullptr);
        parent.appendChild (child, nullptr);
        parent.appendChild (juce::ValueTree ("SIBLING"), nullptr);
        parent = child;
    }

    return root;
}
} // namespace

TEST (StateBlobScan, acceptsWhatJuceWritesAndJuceReadsItWhole)
{
    lyr::test::SavedParameters saved;
    auto state = lyr::test::makeStateTree (15, saved.build(),
                                           lyr::test::StateProperties().set ("activePresetJson", "{\n  \"id\": \"x\"\n}"));

    // A tree with every value kind, a realistic state, and a bare tree with no properties or
    // children.
    for (const auto& tree : { everyValueKind(), state, juce::ValueTree ("A") })
    {
        SCOPED_TRACE (tree.getType().toString());
        const auto blob = lyr::test::toBlob (tree);
        const auto result = scan (blob);
        ASSERT_TRUE (result.ok()) << lyr::describeStateBlobFault (result.fault) << " at " << result.offset;

        const auto read = readWithJuce (blob.getData(), blob.getSize());
        EXPECT_TRUE (read.consumedExactly);
        // The tree JUCE reads back must equal the one written, not merely parse.
        EXPECT_TRUE (read.tree.isEquivalentTo (tree));
    }

    // The root-type check passes when the type matches exactly.
    EXPECT_TRUE (scan (lyr::test::toBlob (state), "LYR_STATE").ok());
}

TEST (StateBlobScan, nestingIsLimitedOneLevelPastTheDeepestAccepted)
{
    // Builds a chain of single-child nodes, with the root counting as depth 1.
    auto deepTree = [] (int depth) {
        juce::ValueTree root ("T");
        auto node = root;

        for (int d = 2; d <= depth; ++d)
        {
            juce::ValueTree child ("T");
            node.appendChild (child, nullptr);
            node = child;
        }

        return lyr::test::toBlob (root);
    };

    // Builds a property holding the given number of nested arrays around an int.
    auto deepArray = [] (int depth) {
        juce::var value (7);

        for (int d = 1; d <= depth; ++d)
            value = juce::Array<juce::var> { value };

        juce::ValueTree root ("T");
        root.setProperty ("a", value, nullptr); // the property value is depth 1, its arrays above
        return lyr::test::toBlob (root);
    };

    // One level past the deepest accepted is refused, for trees and for arrays alike.
    EXPECT_TRUE (scan (deepTree (8)).ok());
    EXPECT_EQ (scan (deepTree (9)).fault, StateBlobFault::nestingTooDeep);
    EXPECT_TRUE (scan (deepArray (7)).ok());
    EXPECT_EQ (scan (deepArray (8)).fault, StateBlobFault::nestingTooDeep);

    // Limits can be tightened: with maxTreeDepth 3, a four-level tree is refused.
    lyr::StateBlobLimits tight;
    tight.maxTreeDepth = 3;
    const auto blob = deepTree (4);
    EXPECT_EQ (lyr::scanStateBlob (blob.getData(), blob.getSize(), nullptr, tight).fault,
               StateBlobFault::nestingTooDeep);
}

TEST (StateBlobScan, refusesDamagedAndHostileBlobs)
{
    // A tree "T" with no properties and no children, to build on.
    auto tree = [] (const std::string& type = "T") { return RawValueTreeStream().name (type); };

    // Twelve nodes, each declaring no properties and one child, then a leaf: thirteen levels, well
    // past the limit.
    auto deepChildren = [&] {
        RawValueTreeStream s;

        for (int i = 0; i < 12; ++i)
            s.name ("T").count (0).count (1);

        return s.name ("T").count (0).count (0);
    };

    // Forty arrays of one element each, wrapped around an int.
    auto deepArrays = [] {
        RawValueTreeStream inner;
        inner.intValue (1);

        for (int i = 0; i < 40; ++i)
        {
            RawValueTreeStream outer;
            outer.arrayValue (1, inner);
            inner = outer;
        }

        // Root T with one property p whose value is the nested arrays, and no children.
        return RawValueTreeStream().name ("T").count (1).name ("p").append (inner).count (0);
    };

    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        StateBlobFault fault;
        // Null means the case does not check the root type.
        const char* rootType = nullptr;
    };

    // Each case expects one specific fault, so the scan must tell kinds of damage apart rather
    // than merely fail. Value sizes written with count() include the one-byte tag, so an int must
    // declare 5, a double 9, a bool 1 and a string its characters plus tag and terminating zero. A
    // size that does not fit the type gives badValueSize, and one running past the data gives
    // sizeExceedsBytes. A count the remaining bytes cannot cover gives countExceedsBytes, even
    // when some bytes remain.
    const Case cases[] = {
        { "no bytes", {}, StateBlobFault::noData },
        { "empty root type", tree ("").count (0).count (0).bytes, StateBlobFault::emptyName },
        { "wrong root type", tree ("OTHER_STATE").count (0).count (0).bytes, StateBlobFault::unexpectedRootType, "LYR_STATE" },
        { "root type prefix", tree ("LYR_STAT").count (0).count (0).bytes, StateBlobFault::unexpectedRootType, "LYR_STATE" },
        { "type without terminator", RawValueTreeStream().raw ({ 'L', 'Y', 'R' }).bytes, StateBlobFault::truncated },
        { "nothing after the type", tree().bytes, StateBlobFault::truncated },
        { "type not UTF-8", tree ("\xff\xfe").count (0).count (0).bytes, StateBlobFault::invalidText },
        { "cut UTF-8 sequence in type", tree ("a\xe6\xb7").count (0).count (0).bytes, StateBlobFault::invalidText },
        { "huge property count", tree().count (0x7fffffff).bytes, StateBlobFault::countExceedsBytes },
        { "property count one too many", tree().count (2).name ("a").voidValue().count (0).bytes, StateBlobFault::countExceedsBytes },
        { "huge child count", tree().count (0).count (0x7fffffff).repeat (0, 20).bytes, StateBlobFault::countExceedsBytes },
        { "child count beyond int", tree().count (0).raw ({ 4, 0, 0, 0, 0x80 }).bytes, StateBlobFault::malformedInteger },
        { "compressed int of five bytes", tree().count (0).raw ({ 5, 1, 0, 0, 0, 0 }).bytes, StateBlobFault::malformedInteger },
        { "negative child count", tree().count (0).count (-1).bytes, StateBlobFault::negativeCount },
        { "negative property count", tree().count (-3).bytes, StateBlobFault::negativeCount },
        { "truncated compressed int", tree().raw ({ 4, 1, 0 }).bytes, StateBlobFault::truncated },
        { "children missing", tree().count (0).count (2).name ("C").count (0).bytes, StateBlobFault::countExceedsBytes },
        { "empty child type", tree().count (0).count (1).append (tree ("")).count (0).count (0).raw ({ 0 }).bytes, StateBlobFault::emptyName },
        { "empty property name", tree().count (1).name ("").intValue (1).count (0).bytes, StateBlobFault::emptyName },
        { "property value missing", tree().count (1).name ("pqrs").bytes, StateBlobFault::truncated },
        { "giant binary", tree().count (1).name ("p").count (0x7fffffff).raw ({ 8 }).repeat (0, 16).count (0).bytes, StateBlobFault::sizeExceedsBytes },
        { "binary one byte short", tree().count (1).name ("p").count (6).raw ({ 8, 1, 2, 3, 4 }).bytes, StateBlobFault::sizeExceedsBytes },
        { "giant string", tree().count (1).name ("p").count (0x40000000).raw ({ 5, 'a', 0 }).count (0).bytes, StateBlobFault::sizeExceedsBytes },
        { "negative value size", tree().count (1).name ("p").count (-5).raw ({ 1, 0, 0, 0, 0 }).count (0).bytes, StateBlobFault::negativeCount },
        { "string without terminator", tree().count (1).name ("p").count (3).raw ({ 5, 'a', 'b' }).count (0).bytes, StateBlobFault::badValueSize },
        { "string with inner NUL", tree().count (1).name ("p").count (5).raw ({ 5, 'a', 0, 'b', 0 }).count (0).bytes, StateBlobFault::invalidText },
        { "string not UTF-8", tree().count (1).name ("p").count (4).raw ({ 5, 0xc3, 0x28, 0 }).count (0).bytes, StateBlobFault::invalidText },
        { "string of size one", tree().count (1).name ("p").count (1).raw ({ 5 }).count (0).bytes, StateBlobFault::badValueSize },
        { "int declared as nine bytes", tree().count (1).name ("p").count (9).raw ({ 1 }).repeat (0, 8).count (0).bytes, StateBlobFault::badValueSize },
        { "int declared as one byte", tree().count (1).name ("p").count (1).raw ({ 1 }).repeat (0, 4).count (0).bytes, StateBlobFault::badValueSize },
        { "double declared as five bytes", tree().count (1).name ("p").count (5).raw ({ 4 }).repeat (0, 8).count (0).bytes, StateBlobFault::badValueSize },
        { "bool with a payload", tree().count (1).name ("p").count (2).raw ({ 2, 0 }).count (0).bytes, StateBlobFault::badValueSize },
        { "double cut short", tree().count (1).name ("p").count (9).raw ({ 4, 0, 0 }).bytes, StateBlobFault::sizeExceedsBytes },
        { "unknown value tag", tree().count (1).name ("p").count (3).raw ({ 10, 0, 0 }).count (0).bytes, StateBlobFault::unknownValueType },
        { "zero value tag", tree().count (1).name ("p").count (1).raw ({ 0 }).count (0).bytes, StateBlobFault::unknownValueType },
        { "huge array count", tree().count (1).name ("p").count (6).raw ({ 7, 4, 0xff, 0xff, 0xff, 0x7f }).count (0).bytes, StateBlobFault::countExceedsBytes },
        { "array elements past its size", tree().count (1).name ("p").count (5).raw ({ 7, 1, 1, 1, 5, 1, 0, 0, 0, 0 }).count (0).bytes, StateBlobFault::sizeExceedsBytes },
        { "array size past its elements", tree().count (1).name ("p").count (5).raw ({ 7, 1, 1, 0, 0 }).count (0).bytes, StateBlobFault::badValueSize },
        { "array without a count", tree().count (1).name ("p").count (1).raw ({ 7 }).count (0).bytes, StateBlobFault::truncated },
        { "deeply nested children", deepChildren().bytes, StateBlobFault::nestingTooDeep },
        { "deeply nested arrays", deepArrays().bytes, StateBlobFault::nestingTooDeep },
        { "bytes after the root", tree().count (0).count (0).raw ({ 0 }).bytes, StateBlobFault::trailingBytes },
        { "a second root", tree().count (0).count (0).append (tree()).count (0).count (0).bytes, StateBlobFault::trailingBytes },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto result = scan (c.bytes, c.rootType);
        EXPECT_EQ (result.fault, c.fault) << lyr::describeStateBlobFault (result.fault) << " at " << result.offset;
    }

    // A null pointer with a nonzero size is refused as noData rather than read.
    EXPECT_EQ (lyr::scanStateBlob (nullptr, 10).fault, StateBlobFault::noData);
}

// JUCE reads an overlong or otherwise ill-formed sequence as some character but
// writes it back differently; a state carrying one would come back in a form the
// scan refuses. Only the shortest form of a Unicode scalar value passes.
TEST (StateBlobScan, textIsWellFormedUtf8InTypesNamesAndStrings)
{
    struct Case
    {
        const char* what;
        std::string text;
        // Refused text must give invalidText, and accepted text must give no fault.
        bool accepted;
    };

    // Accepted rows sit on the edges of the valid ranges: the highest scalar value and either side
    // of the surrogate block. Refused rows are overlong forms, surrogates, values past U+10FFFF, a
    // five-byte lead and broken sequences.
    const Case cases[] = {
        { "ASCII", "PARAM", true },
        { "two bytes", "\xc3\xa9t\xc3\xa9", true },
        { "three bytes", "\xe9\x9f\xb3\xe8\x89\xb2", true },
        { "four bytes", "\xf0\x9f\x8e\xb9", true },
        { "highest scalar value", "\xf4\x8f\xbf\xbf", true },
        { "last before the surrogates", "\xed\x9f\xbf", true },
        { "first after the surrogates", "\xee\x80\x80", true },
        { "overlong two-byte form of 0x1C", "\xc0\x9cjPARAM", false },
        { "overlong two-byte form of 'A'", "\xc1\x81", false },
        { "overlong three-byte form", "\xe0\x80\xaf", false },
        { "overlong four-byte form", "\xf0\x8f\xbf\xbf", false },
        { "high surrogate", "\xed\xa0\x80", false },
        { "low surrogate", "\xed\xbf\xbf", false },
        { "above U+10FFFF", "\xf4\x90\x80\x80", false },
        { "five-byte lead", "\xf8\x88\x80\x80\x80", false },
        { "lone continuation byte", "a\x80", false },
        { "lead without its continuation", "\xe9\x9fX", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The same text serves as a root type and as a property name, so both text paths are
        // checked.
        const auto asType = RawValueTreeStream().name (c.text).count (0).count (0).bytes;
        const auto asName = RawValueTreeStream().name ("T").count (1).name (c.text).intValue (1).count (0).bytes;
        const auto expected = c.accepted ? StateBlobFault::none : StateBlobFault::invalidText;
        EXPECT_EQ (scan (asType).fault, expected);
        EXPECT_EQ (scan (asName).fault, expected);

        if (c.accepted)
        {
            // What passes, JUCE reads and writes back byte for byte.
            const auto reading = readWithJuce (asType.data(), asType.size());
            juce::MemoryOutputStream out;
            reading.tree.writeToStream (out);
            // Comparing bytes rather than trees catches any sequence JUCE would write back in
            // another form.
            EXPECT_EQ (bytesOf (out.getMemoryBlock()), asType);
        }
    }
}

TEST (StateBlobScan, rawEncodingsOfTheSameTreeAgreeWithJuce)
{
    // Hand-written bytes of a small state, checked against what JUCE reads from them,
    // so that the test encoder and the scan cannot share one misreading of the format.
    RawValueTreeStream elements;
    // Array elements: an int, a string and a void, passed to arrayValue together with their count.
    elements.intValue (3).stringValue ("x").voidValue();

    // A root with six properties, one per value kind, and one PARAMETERS child that holds no
    // properties and one PARAM child carrying id and value.
    const auto bytes = RawValueTreeStream()
                           .name ("LYR_STATE")
                           .count (6)
                           .name ("schemaVersion")
                           .intValue (15)
                           .name ("d")
                           .doubleValue (0.25)
                           .name ("big")
                           .int64Value (-5)
                           .name ("flag")
                           .boolValue (true)
                           .name ("list")
                           .arrayValue (3, elements)
                           .name ("bin")
                           .binaryValue ({ 9, 8, 7 })
                           .count (1)
                           .name ("PARAMETERS")
                           .count (0)
                           .count (1)
                           .name ("PARAM")
                           .count (2)
                           .name ("id")
                           .stringValue ("sustain")
                           .name ("value")
                           .doubleValue (0.5)
                           .count (0)
                           .bytes;

    ASSERT_TRUE (scan (bytes, "LYR_STATE").ok());
    const auto read = readWithJuce (bytes.data(), bytes.size());
    // JUCE must read the whole hand-written blob, ending where the scan ends.
    ASSERT_TRUE (read.consumedExactly);

    const auto& t = read.tree;
    EXPECT_EQ ((int) t["schemaVersion"], 15);
    EXPECT_EQ ((double) t["d"], 0.25);
    EXPECT_EQ ((juce::int64) t["big"], -5);
    EXPECT_TRUE ((bool) t["flag"]);
    ASSERT_EQ (t["list"].size(), 3);
    EXPECT_EQ (t["list"][1].toString(), "x");
    EXPECT_TRUE (t["list"][2].isVoid());
    ASSERT_NE (t["bin"].getBinaryData(), nullptr);
    EXPECT_EQ (t["bin"].getBinaryData()->getSize(), 3u);
    // The root's first child is PARAMETERS, and its first child is PARAM.
    EXPECT_EQ (t.getChild (0).getChild (0)["id"].toString(), "sustain");

    // JUCE writes the same bytes back, so the hand encoding matches JUCE's writer as well as its
    // reader.
    EXPECT_EQ (bytes, bytesOf (lyr::test::toBlob (t)));
}

TEST (StateBlobScan, undefinedValuesPassAndReadAsVoid)
{
    // A single property whose value is written with undefinedValue.
    const auto bytes = RawValueTreeStream().name ("T").count (1).name ("u").undefinedValue().count (0).bytes;
    ASSERT_TRUE (scan (bytes).ok());
    const auto read = readWithJuce (bytes.data(), bytes.size());
    EXPECT_TRUE (read.consumedExactly);
    // JUCE keeps the property rather than dropping it.
    EXPECT_TRUE (read.tree.hasProperty ("u"));
}

TEST (StateBlobScan, everyTruncationOfAValidStateIsRefused)
{
    // A complete older-schema state; every proper prefix of it must fail.
    const auto blob = bytesOf (lyr::test::olderStateBlob (9));

    // Lengths run from 0 to one short of the full size; the empty prefix is noData, and each
    // longer one cuts off part of the tree.
    for (size_t length = 0; length < blob.size(); ++length)
    {
        const auto result = lyr::scanStateBlob (blob.data(), length);
        ASSERT_FALSE (result.ok()) << "length " << length;
    }
}
