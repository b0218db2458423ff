// The plain JSON reader against JUCE's parser: the same tree, value types and property
// order included, or the text handed back to JUCE's parser.

#include "editor/vector/PlainJsonReader.h"
#include "editor/text/EditorResources.h"

#include <gtest/gtest.h>

namespace lyr::test
{
namespace
{
// Why two values differ, or "" when they are the same tree with the same value types.
juce::String differenceBetween (const juce::var& a, const juce::var& b, const juce::String& where = "root")
{
    // The type names are compared as well as the values, so an int against an int64 or a double is
    // a difference even when the numbers agree. The first text's 2147483647 and 2147483648 test
    // that integer-width boundary.
    const auto typeOf = [] (const juce::var& v) {
        return v.isVoid()  ? "void"
            : v.isBool()   ? "bool"
            : v.isInt()    ? "int"
            : v.isInt64()  ? "int64"
            : v.isDouble() ? "double"
            : v.isString() ? "string"
            : v.isArray()  ? "array"
            : v.isObject() ? "object"
                           : "other";
    };

    // Past this check both sides have the same type, so b's array or object below exists whenever
    // a's does.
    if (juce::String (typeOf (a)) != typeOf (b))
        return where + ": " + typeOf (a) + " against " + typeOf (b);

    if (const auto* arrayA = a.getArray())
    {
        const auto* arrayB = b.getArray();

        if (arrayA->size() != arrayB->size())
            return where + ": " + juce::String (arrayA->size()) + " elements against " + juce::String (arrayB->size());

        // Recursion stops at the first differing element, and the path grows with each level, for
        // example root.l[1][1].
        for (int i = 0; i < arrayA->size(); ++i)
            if (auto d = differenceBetween (arrayA->getReference (i), arrayB->getReference (i), where + "[" + juce::String (i) + "]"); d.isNotEmpty())
                return d;

        return {};
    }

    if (auto* objectA = a.getDynamicObject())
    {
        const auto& propertiesA = objectA->getProperties();
        const auto& propertiesB = b.getDynamicObject()->getProperties();

        if (propertiesA.size() != propertiesB.size())
            return where + ": " + juce::String (propertiesA.size()) + " properties against " + juce::String (propertiesB.size());

        // Properties are compared by position, not looked up by name. The reader must keep JUCE's
        // insertion order, including a duplicate key replacing its value in the slot where the key
        // first appeared.
        for (int i = 0; i < propertiesA.size(); ++i)
        {
            const auto name = propertiesA.getName (i);

            if (name != propertiesB.getName (i))
                return where + ": property " + juce::String (i) + " is " + name.toString() + " against " + propertiesB.getName (i).toString();

            if (auto d = differenceBetween (*propertiesA.getVarPointerAt (i), *propertiesB.getVarPointerAt (i), where + "." + name.toString()); d.isNotEmpty())
                return d;
        }

        return {};
    }

    // Doubles are compared by value, because toString could give the same text for two doubles
    // that differ in their last bits.
    if (a.isDouble())
        return (double) a == (double) b ? juce::String() : where + ": " + a.toString() + " against " + b.toString();

    // Every other type is compared by its text: bools, ints, strings, and void against void.
    return a.toString() == b.toString() ? juce::String() : where + ": " + a.toString() + " against " + b.toString();
}

// Gives void when JUCE rejects the text, which is what the reader's own answer holds for texts
// that both reject.
juce::var parsedByJuce (const juce::String& text)
{
    juce::var result;
    return juce::JSON::parse (text, result).wasOk() ? result : juce::var();
}

// Passes the byte count explicitly, so a zero byte inside the text does not end it early.
std::optional<juce::var> readPlain (const juce::String& text)
{
    return readPlainJson (text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace
} // namespace lyr::test

using lyr::readPlainJson;
using lyr::test::differenceBetween;
using lyr::test::parsedByJuce;
using lyr::test::readPlain;

TEST (PlainJsonReader, readsEveryPlainTextAsJucesParserDoes)
{
    const char* const texts[] = {
        R"({"a":1,"b":-2,"c":2147483647,"d":2147483648,"e":-2147483648,"f":1.5,"g":-0.25e2,"h":3E-2,
            "i":true,"j":false,"k":null,"l":[1,[2,{}],"x",[]],"m":"主背景"})",
        R"({"a":1,"b":2,"a":3})",        // a later duplicate replaces the value in place
        R"({"a":[1,2,],"b":{"c":0,},})", // trailing commas
        R"(  [ 007 , - 5 , 9223372036854775807, 1e5, 0.5 ]  and then some text)",
        R"({"键":"value","x":"","y":"a  b c"})",
        "   ",
        "",
        // Rejected by both.
        R"({"a":1)",
        R"({"a" 1})",
        R"({"":1})",
        R"({a:1})",
        R"([1 2])",
        R"([1,)",
        R"({"a":tru})",
        R"([01x])",
        R"([nul])",
        R"("a string alone")",
        R"(42)",
        R"({"a":"open)",
        R"([1.5 x])",
    };

    for (const auto* text : texts)
    {
        SCOPED_TRACE (text);
        const auto input = juce::String::fromUTF8 (text);
        const auto plain = readPlain (input);
        // A value means the reader gave its own answer; for the texts that both reject, that
        // answer is a void var, which matches parsedByJuce.
        ASSERT_TRUE (plain.has_value());
        EXPECT_EQ (differenceBetween (*plain, parsedByJuce (input)), juce::String());
    }
}

TEST (PlainJsonReader, handsBackWhatJucesParserReadsItsOwnWay)
{
    const char* const texts[] = {
        R"({"a":"it's"})",        // single quotes may open strings
        R"({"a":"line\nbreak"})", // escapes
        R"([-x])",                // JUCE takes any character after a minus for a digit
        "[1\xe3\x80\x80]",        // the C library decides whether this is white space
        "[\"\xff\"]",             // not UTF-8
        "[1.5e3",                 // a number running to the end of the text
    };

    for (const auto* text : texts)
    {
        SCOPED_TRACE (text);
        // No value means the reader declines the text and leaves it to JUCE's parser; each of
        // these texts is read by rules the reader does not follow itself.
        EXPECT_FALSE (readPlainJson (text, std::strlen (text)).has_value());
    }

    // The zero byte sits inside the length that is passed, which only works because sizeof is used
    // rather than strlen.
    const char withZero[] = "[1,\0 2]";
    EXPECT_FALSE (readPlainJson (withZero, sizeof (withZero) - 1).has_value());
}

TEST (PlainJsonReader, readsEveryEmbeddedVectorDocumentAsJucesParserDoes)
{
    const char* const names[] = { "VeloranOpalKeysUI.lyrui", "DuridU1.lyrui", "DuridU2.lyrui", "RarodI.lyrui",
                                  "DizazirOrazIdada.lyrui", "ZephraLogo.lyrui", "VeloranLabsLogo.lyrui" };

    for (const auto* name : names)
    {
        SCOPED_TRACE (name);
        // A size of zero would mean the name is not among the embedded resources.
        const auto bytes = lyr::findEditorResource (name);
        ASSERT_GT (bytes.size, 0);

        const auto plain = readPlainJson (bytes.data, (size_t) bytes.size);
        ASSERT_TRUE (plain.has_value()) << "the document is no longer plain: it is read the slow way";
        ASSERT_TRUE (plain->isObject());
        // The JUCE side is built from the same bytes and the same length as the reader's input.
        EXPECT_EQ (differenceBetween (*plain, parsedByJuce (juce::String::fromUTF8 (bytes.data, bytes.size))), juce::String());
    }
}
