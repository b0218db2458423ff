// Loading vector documents: the type-strict readers, colours, design size and art
// bounds, key parts and layers, special elements, paths and hostile texts.

#include "editor/vector/VectorPathBuilder.h"
#include "editor/vector/VectorUiReaders.h"
#include "support/VectorFixtures.h"

#include <gtest/gtest.h>

using lyr::test::lyruiDocument;
using lyr::test::lyruiText;
using lyr::test::utf8;

namespace
{
// Walks the path with JUCE's iterator and counts every element it yields (start, line, cubic,
// close and so on), reporting through the out parameter how many are closePath. The out count is
// reset first, so a reused counter never carries an earlier total.
int countPathElements (const juce::Path& path, int& closes)
{
    int count = 0;
    closes = 0;

    for (juce::Path::Iterator it (path); it.next();)
    {
        ++count;
        closes += it.elementType == juce::Path::Iterator::closePath ? 1 : 0;
    }

    return count;
}
} // namespace

// Across these cases a name is accepted only as one of the shown prefixes, exactly one blank, then
// decimal digits worth 0 to 127. Leading zeros are allowed, as in "00000000000127" giving 127.
// Anything else gives -1: a value of 128, a letter, a sign, no blank, two blanks, a
// nothing-but-blank tail, an unknown prefix, or an eleven-digit number.
TEST (VectorUiDocument, keyPartNamesNeedAPrefixOneBlankAndDigitsBelow128)
{
    const struct
    {
        const char* name;
        int key;
    } cases[] = {
        { "白键 60", 60 },
        { "白键 060", 60 },
        { "黑键 127", 127 },
        { "象牙白键 7", 7 },
        { "粉色升降音键 007", 7 },
        { "白键 128", -1 },
        { "白键 6a", -1 },
        { "白键 ", -1 },
        { "白键60", -1 },
        { "白键  60", -1 },
        { "白键 -1", -1 },
        { "黑键 99999999999", -1 },
        { "白键前端 60", -1 },
        { "X 60", -1 },
        { "白键 0", 0 },
        { "白键 00000000000127", 127 },
    };

    // Each failure prints the name that produced it.
    for (const auto& c : cases)
        EXPECT_EQ (lyr::parseKeyNumberFromName (utf8 (c.name)), c.key) << c.name;
}

TEST (VectorUiDocument, layersTakeTheNoteAndColourOfTheKeyPartBeforeThem)
{
    // With an offset of -12, key 1 becomes note -11 and key 2 becomes note -10. Each layer after a
    // key part carries that note until, from the fifth layer on, the note is -1.
    const auto document = lyruiDocument (utf8 (R"([
        {"name": "白键 1", "type": "rect"}, {"name": "白键前端 A", "type": "rect"},
        {"name": "黑键 2", "type": "rect"}, {"name": "黑键顶面", "type": "rect"},
        {"name": "黑键顶面 B", "type": "rect"}, {"name": "X", "type": "rect"},
        {"name": "内芯", "type": "rect"}])"),
                                         -12);

    const struct
    {
        int note;
        bool black;
    } expected[] = { { -11, false }, { -11, false }, { -10, true }, { -10, true }, { -1, true }, { -1, true }, { -1, true } };

    ASSERT_EQ (document.keyboardLayers.size(), std::size (expected));

    for (size_t i = 0; i < std::size (expected); ++i)
    {
        EXPECT_EQ (document.keyboardLayers[i].note, expected[i].note) << i;

        // Blackness is only checked for layers that belong to a key.
        if (expected[i].note >= 0)
        {
            EXPECT_EQ (document.keyboardLayers[i].isBlackKey, expected[i].black) << i;
        }
    }

    // All seven elements are in the keyboard set, but only the two whose names parse count as key
    // parts.
    ASSERT_EQ (document.keyParts.size(), 2u);
    EXPECT_EQ (document.keyParts[0].note, -11);
    EXPECT_EQ (document.keyParts[1].note, -10);
    EXPECT_EQ (document.keyboardElementSet.size(), 7u);
}

TEST (VectorUiDocument, keyPartsInNestedGroupsCarryTheGroupsOpacityAndHiddenOnesStayOut)
{
    const auto document = lyruiDocument (utf8 (R"([
        {"name": "bed", "type": "rect"},
        {"name": "keys", "type": "group", "opacity": 0.5, "children": [
            {"name": "g", "type": "group", "opacity": 0.5, "children": [
                {"name": "白键 48", "type": "rect", "visible": false, "children": [{"name": "白键 50", "type": "rect"}]},
                {"name": "白键前端", "type": "rect"},
                {"name": "白键 52", "type": "rect", "visible": 0}]}]}])"),
                                         -12);

    // The hidden part and its children are skipped, yet it makes its list a key list:
    // the layer after it belongs to no key.
    ASSERT_EQ (document.keyboardLayers.size(), 2u);
    // The front-face layer follows the hidden key, so it belongs to no note. It still inherits 0.5
    // × 0.5 = 0.25 from the two groups.
    EXPECT_EQ (document.keyboardLayers[0].note, -1);
    EXPECT_FLOAT_EQ (document.keyboardLayers[0].inheritedOpacity, 0.25f);
    // Key 52 plus the offset of -12 gives note 40.
    ASSERT_EQ (document.keyParts.size(), 1u);
    EXPECT_EQ (document.keyParts[0].note, 40); // "visible": 0 does not hide
    // The top-level "bed" element lies outside the keyboard list, so it is not in the set.
    EXPECT_EQ (document.keyboardElementSet.count (document.root["elements"][0].getDynamicObject()), 0u);
}

TEST (VectorUiDocument, readersKeepTheDefaultForValuesOfAnotherType)
{
    // Holds values of many types so that each reader meets both matching and mismatching ones. The
    // value 5000000000 is beyond a 32-bit int.
    const auto object = juce::JSON::parse (R"({"n": 2, "big": 5000000000, "d": 0.5, "s": "3", "b": true, "z": 0,
                                              "o": {}, "a": [], "name": 60})");

    EXPECT_EQ (lyr::readNumber (object, "n", 7.0f), 2.0f);
    // A number too large for an int is still read as a number.
    EXPECT_EQ (lyr::readNumber (object, "big", 7.0f), 5.0e9f);
    EXPECT_EQ (lyr::readNumber (object, "d", 7.0f), 0.5f);
    EXPECT_EQ (lyr::readNumber (object, "s", 7.0f), 7.0f);
    EXPECT_EQ (lyr::readNumber (object, "b", 7.0f), 7.0f);
    EXPECT_EQ (lyr::readNumber (object, "missing", 7.0f), 7.0f);
    EXPECT_TRUE (lyr::readBool (object, "b", false));
    // The integer 0 is not a bool, so the default true stays rather than reading as false.
    EXPECT_TRUE (lyr::readBool (object, "z", true));
    EXPECT_FALSE (lyr::readBool (object, "s", false));
    // An array is not an object, so only the `{}` yields one.
    EXPECT_NE (lyr::readObject (object, "o"), nullptr);
    EXPECT_EQ (lyr::readObject (object, "a"), nullptr);
    // Unlike the other readers, the text reader turns a number into its text. On a void var it
    // gives the empty text.
    EXPECT_EQ (lyr::readText (object, "name"), "60");
    EXPECT_EQ (lyr::readText (juce::var(), "name"), "");
}

TEST (VectorUiDocument, colourTextsReadAsArgbHex)
{
    // Each case is checked against the fallback 0x12345678. Blank, empty or lone "#" texts keep
    // it. Outer blanks and one leading "#" are dropped. Six digits gain alpha ff, eight carry
    // their own alpha, and other lengths get none, as with "fff" giving 0x00000fff.
    const struct
    {
        const char* text;
        juce::uint32 argb;
    } cases[] = {
        { "#102030", 0xff102030 },
        { "102030", 0xff102030 },
        { "  #80102030 ", 0x80102030 },
        { "fff", 0x00000fff },
        { "#ABCDEF", 0xffabcdef },
        { "", 0x12345678 },
        { "   ", 0x12345678 },
        { "#", 0x12345678 },
        { "##102030", 0x00102030 },
        { "00000000", 0x00000000 },
        // Not the stored form: the general rule, which skips what is not a hex digit.
        { "#1020zz", 0x00ff1020 },
        { "#1234567", 0x01234567 },
        { "#123456789", 0x23456789 },
        { "#80102030 ", 0x80102030 },
        { "#10 2030", 0x00102030 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (lyr::colourFromText (c.text, juce::Colour (0x12345678u)).getARGB(), c.argb) << c.text;

    // The number 255 is read through its decimal text as hex digits, so it gives 0x255 rather than
    // 0xff.
    EXPECT_EQ (lyr::readColour (juce::JSON::parse (R"({"c": 255})"), "c", {}).getARGB(), 0x00000255u);
}

TEST (VectorUiDocument, designSizeAndArtBoundsFollowTheRootOrTheTopLevelGeometry)
{
    // Without a usable designSize the size is 1000 by 660. A width alone changes only the width. A
    // string width or an array designSize is ignored. When no art bounds are given, they come from
    // the top-level geometries. In the fifth case the union runs from (10, 10) to (41, 31): the
    // first box ends at (30, 15), the zero-width box does not pull y to 0, and the sizeless
    // geometry at (40, 30) ends at (41, 31).
    const struct
    {
        const char* rootExtras;
        const char* elements;
        float width, height;
        juce::Rectangle<float> art;
    } cases[] = {
        { R"("designSize": {"width": 800})", "[]", 800, 660, {} },
        { R"("designSize": {"width": "800", "height": 300})", "[]", 1000, 300, {} },
        { R"("designSize": [1, 2])", "[]", 1000, 660, {} },
        { R"("metadata": {"artBounds": {"x": 5, "y": 6, "width": 70, "height": 80}})", "[]", 1000, 660, { 5, 6, 70, 80 } },
        { "", R"([{"geometry": {"x": 10, "y": 10, "width": 20, "height": 5}},
                  {"geometry": {"x": 50, "y": 0, "width": 0, "height": 90}},
                  {"geometry": {"x": 40, "y": 30}}, {"type": "rect"}, 7])",
          1000,
          660,
          { 10, 10, 31, 21 } },
        { R"("metadata": {"artBounds": {"x": 1, "width": 0, "height": 9}})", R"([{"geometry": {"x": 2, "y": 3, "width": 4, "height": 5}}])", 1000, 660, { 2, 3, 4, 5 } },
    };

    for (const auto& c : cases)
    {
        const auto document = lyr::VectorUiDocument::fromText (lyruiText (c.elements, c.rootExtras), 0);
        ASSERT_TRUE (document.isLoaded()) << c.rootExtras;
        EXPECT_EQ (document.designWidth, c.width) << c.rootExtras;
        EXPECT_EQ (document.designHeight, c.height) << c.rootExtras;
        EXPECT_EQ (document.artBounds, c.art) << c.rootExtras << c.elements;
    }
}

// Every text here must leave the document unloaded, with no key parts, no cached paths, and no key
// found by a hit test. The texts cover a wrong schema version, a lowercase format, a missing
// format, a top-level array, 100000 unclosed brackets, 300001 empty elements, non-JSON and the
// empty text.
TEST (VectorUiDocument, anotherFormatOrSchemaOrAHostileTextGivesAnEmptyDocument)
{
    const auto keys = R"("elements": [{"name": "白键 60", "type": "rect", "geometry": {"x": 0, "y": 0, "width": 10, "height": 10}}])";
    juce::String deep;

    for (int i = 0; i < 100000; ++i)
        deep << "[";

    const juce::String texts[] = {
        "{\"format\": \"LYRUI\", \"schemaVersion\": 2, " + utf8 (keys) + "}",
        "{\"format\": \"lyrui\", \"schemaVersion\": 1, " + utf8 (keys) + "}",
        "{\"schemaVersion\": 1, " + utf8 (keys) + "}",
        "[1, 2]",
        "{\"format\": \"LYRUI\", \"schemaVersion\": 1, \"elements\": " + deep + "}",
        "{\"format\": \"LYRUI\", \"schemaVersion\": 1, \"elements\": [" + juce::String::repeatedString ("{},", 300000) + "{}]}",
        "not json",
        "",
    };

    for (const auto& text : texts)
    {
        const auto document = lyr::VectorUiDocument::fromText (text, 0);
        EXPECT_FALSE (document.isLoaded()) << text.substring (0, 60);
        EXPECT_TRUE (document.keyParts.empty());
        EXPECT_TRUE (document.pathCache.empty());
        EXPECT_EQ (document.hitTestKey ({ 5.0f, 5.0f }, { 0.0f, 0.0f, 10.0f, 10.0f }).note, -1);
    }

    // A missing file and an empty path load nothing either.
    EXPECT_FALSE (lyr::VectorUiDocument ("NoSuchFile.lyrui", 0).isLoaded());
    EXPECT_FALSE (lyr::VectorUiDocument ("", 0).isLoaded());
}

TEST (VectorUiDocument, contoursCloseOnlyWhenAskedAndCurveOnlyOffTheirNodes)
{
    const struct
    {
        const char* element;
        int elements;
        int closes;
        juce::Rectangle<float> bounds;
    } cases[] = {
        // Handles on their nodes: a polygon (start, two lines, close).
        { R"({"contours": [{"nodes": [{"x": 0, "y": 0}, {"x": 10, "y": 0, "inX": 10, "inY": 0}, {"x": 10, "y": 10}]}]})", 4, 1, { 0, 0, 10, 10 } },
        { R"({"contours": [{"closed": false, "nodes": [{"x": 0, "y": 0}, {"x": 10, "y": 0}, {"x": 10, "y": 10}]}]})", 3, 0, { 0, 0, 10, 10 } },
        // The element's own nodes stay open unless "closed" is true.
        { R"({"nodes": [{"x": 0, "y": 0}, {"x": 10, "y": 0}, {"x": 10, "y": 10}]})", 3, 0, { 0, 0, 10, 10 } },
        { R"({"nodes": [{"x": 0, "y": 0}, {"x": 10, "y": 0}, {"x": 10, "y": 10}], "closed": true})", 4, 1, { 0, 0, 10, 10 } },
        // An empty "contours" falls back to the element's nodes.
        { R"({"contours": [], "nodes": [{"x": 0, "y": 0}, {"x": 4, "y": 2}]})", 2, 0, { 0, 0, 4, 2 } },
        // Handles on their nodes give a line; handles off them at the seam add a
        // closing cubic (JUCE's bounds include its control points).
        { R"({"contours": [{"nodes": [{"x": 0, "y": 0, "inX": -5, "inY": 5}, {"x": 10, "y": 0, "outX": 10, "outY": 10}]}]})", 4, 1, { -5, 0, 15, 10 } },
        // One node: a single point, no close.
        { R"({"contours": [{"nodes": [{"x": 3, "y": 4}]}]})", 1, 0, { 3, 4, 0, 0 } },
        // Entries that are not objects are skipped.
        { R"({"contours": [7, {"nodes": 3}, {"nodes": [5, {"x": 1, "y": 1}]}]})", 0, 0, {} },
    };

    for (const auto& c : cases)
    {
        // For each case the element count, the closes and the bounds are compared. A 0.05
        // tolerance absorbs float error in the cubic's bounds.
        const auto path = lyr::buildElementPath (juce::JSON::parse (c.element));
        int closes = 0;
        EXPECT_EQ (countPathElements (path, closes), c.elements) << c.element;
        EXPECT_EQ (closes, c.closes) << c.element;
        const auto bounds = path.getBounds();
        EXPECT_NEAR (bounds.getX(), c.bounds.getX(), 0.05f) << c.element;
        EXPECT_NEAR (bounds.getY(), c.bounds.getY(), 0.05f) << c.element;
        EXPECT_NEAR (bounds.getWidth(), c.bounds.getWidth(), 0.05f) << c.element;
        EXPECT_NEAR (bounds.getHeight(), c.bounds.getHeight(), 0.05f) << c.element;
    }

    // The fill rule matches case-sensitively: only "nonzero" switches on non-zero winding.
    EXPECT_TRUE (lyr::buildElementPath (juce::JSON::parse (R"({"fillRule": "nonzero"})")).isUsingNonZeroWinding());
    EXPECT_FALSE (lyr::buildElementPath (juce::JSON::parse (R"({"fillRule": "NonZero"})")).isUsingNonZeroWinding());
}

TEST (VectorUiDocument, theFirstPathWithAnIdWinsAndHiddenPathsAreCached)
{
    // The first "a" is hidden yet cached, and its 1-by-1 box wins over the later 50-by-50 one. A
    // path with no nodes is cached as empty. The rect "b" is never cached, which leaves two
    // entries.
    const auto document = lyruiDocument (R"([
        {"id": "a", "type": "path", "visible": false, "nodes": [{"x": 0, "y": 0}, {"x": 1, "y": 1}]},
        {"type": "group", "children": [{"id": "a", "type": "path", "nodes": [{"x": 0, "y": 0}, {"x": 50, "y": 50}]},
                                       {"id": "b", "type": "rect"}]},
        {"id": "c", "type": "path"}])");

    ASSERT_EQ (document.pathCache.size(), 2u);
    ASSERT_NE (document.findPath ("a"), nullptr);
    EXPECT_EQ (document.findPath ("a")->getBounds(), juce::Rectangle<float> (0, 0, 1, 1));
    ASSERT_NE (document.findPath ("c"), nullptr);
    EXPECT_TRUE (document.findPath ("c")->isEmpty());
    EXPECT_EQ (document.findPath ("b"), nullptr);
}

TEST (VectorUiDocument, specialElementsAreTheLastOverlayAndDemoButtonAndEveryGlowPart)
{
    const auto document = lyruiDocument (R"([
        {"id": "jv_396", "name": "lamp 1"}, {"id": "jv_29", "name": "button 1", "geometry": {"x": 10, "y": 20, "width": 30, "height": 10}},
        {"type": "group", "children": [{"id": "jv_30"}, {"id": "jv_396", "name": "lamp 2"}, {"id": "jv_31", "visible": false}]},
        {"id": "jv_31"}, {"id": "jv_29", "name": "button 2", "geometry": {"x": 10, "y": 20, "width": 30, "height": 10}}])");

    // Of two same-id elements, the later one wins, even when it is nested in a group.
    EXPECT_EQ (document.overlayElement["name"].toString(), "lamp 2");
    EXPECT_EQ (document.demoButtonElement["name"].toString(), "button 2");
    ASSERT_EQ (document.glowElements.size(), 4u);
    EXPECT_EQ (document.glowElements[1]["id"].toString(), "jv_30");

    // Art (0, 0, 100, 100) into (0, 0, 200, 200): scale 2.
    const auto bounds = document.getDemoButtonBounds ({ 0.0f, 0.0f, 200.0f, 200.0f });
    ASSERT_TRUE (bounds.has_value());
    // Each of x 10, y 20, width 30 and height 10 doubles.
    EXPECT_EQ (*bounds, juce::Rectangle<float> (20.0f, 40.0f, 60.0f, 20.0f));

    // Without the element there is no button at all, not a box at the origin.
    EXPECT_FALSE (lyruiDocument (R"([{"id": "jv_30"}])").getDemoButtonBounds ({ 0.0f, 0.0f, 200.0f, 200.0f }).has_value());
}

TEST (VectorUiDocument, elementsAreFoundByExactNameAtTheTopLevelOnly)
{
    // Two top-level elements share a name, one is nested in a group, and one has no geometry.
    const auto document = lyruiDocument (utf8 (R"([
        {"name": "滑杆", "geometry": {"x": 1, "y": 2, "width": 3, "height": 4}},
        {"name": "滑杆", "geometry": {"x": 9, "y": 9, "width": 9, "height": 9}},
        {"name": "g", "type": "group", "children": [{"name": "inner", "geometry": {"x": 5}}]},
        {"name": "no geometry"}])"));
    const juce::Rectangle<float> fallback (355.0f, 345.1f, 290.0f, 24.0f);

    // The first of the two same-named elements wins.
    EXPECT_EQ (document.getElementBoundsByName (utf8 ("滑杆"), fallback), juce::Rectangle<float> (1, 2, 3, 4));
    EXPECT_EQ (document.getElementBoundsByName ("inner", fallback), fallback);
    // A trailing blank breaks the match, since names are compared exactly.
    EXPECT_EQ (document.getElementBoundsByName (utf8 ("滑杆 "), fallback), fallback);
    // A found element without geometry gives an empty rectangle, not the fallback.
    EXPECT_EQ (document.getElementBoundsByName ("no geometry", fallback), juce::Rectangle<float>());
    EXPECT_TRUE (lyr::findElementByName (lyr::VectorUiDocument ("", 0), "g").isVoid());
}
