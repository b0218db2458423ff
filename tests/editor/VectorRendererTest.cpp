// Drawing vector documents into images and hit-testing their keys: key tints,
// untinted gradients, the fit transform, opacity rounding, rotation, sliders, knobs,
// text alignment, what a clipped paint may leave out, opaque art over other art, and
// the key and velocity under a point.

#include "editor/text/LyrLookAndFeel.h"
#include "editor/vector/VectorUiPainter.h"
#include "editor/vector/VectorUiReaders.h"
#include "support/VectorFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

using lyr::test::lyruiDocument;
using lyr::test::utf8;

namespace
{
// Opaque black. Every image is filled with it first, so an untouched pixel equals this value
// exactly.
constexpr juce::uint32 backdrop = 0xff000000;

// Paints the whole document, fitted into the target, over the backdrop, and passes per-note key
// values when given. The last two arguments stay zero in every test.
juce::Image paintDocument (const lyr::VectorUiDocument& document, int width, int height,
                           juce::Rectangle<float> target, const float* keys = nullptr)
{
    lyr::LyrLookAndFeel lookAndFeel;
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (backdrop));
    lyr::VectorUiPainter (document, lookAndFeel).paint (g, target, keys, 0.0f, 0.0f);
    return image;
}

// Draws one named element at document coordinates, with no fit transform, into a square image over
// the backdrop.
juce::Image drawElement (const lyr::VectorUiDocument& document, const juce::String& name, int size,
                         const lyr::VectorRenderOptions& options = {})
{
    lyr::LyrLookAndFeel lookAndFeel;
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (backdrop));
    lyr::VectorUiPainter (document, lookAndFeel).drawElementByName (g, name, options);
    return image;
}

// Compares red, green and blue within the tolerance and ignores alpha; the label names the probe
// that failed.
void expectColourNear (juce::Colour actual, juce::Colour expected, const std::string& where, int tolerance = 2)
{
    EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance) << where;
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance) << where;
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance) << where;
}

// The largest difference over all four channels, alpha included: 0 means identical pixels and 1
// means one level off in some channel.
int channelDistance (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()) });
}

// Moves a channel the given fraction of the way to the target and rounds to the nearest integer.
// For example, 0xc0 towards 0 by 0.34 is 192 - 65.28 = 126.72, which gives 127.
int channelTowards (int stored, int target, float amount)
{
    return (int) std::lround ((float) stored + ((float) target - (float) stored) * amount);
}
} // namespace

// The solid white key darkens towards black by 0.34 times its key value, and the solid black key
// lightens towards white by 0.52 times its value. The gradient body keeps its stored colour. At
// value 1, the black key's red goes from 32 to 32 + 223 x 0.52 = 147.96, so 148.
TEST (VectorRenderer, litKeysTintTheirSolidFillsAndLeaveGradientsAsStored)
{
    // Three keys side by side with layers over them: a white key, a black key and a
    // white key whose body is a gradient of one colour.
    const auto document = lyruiDocument (utf8 (R"([
        {"name": "白键 60", "type": "rect", "fill": {"type": "solid", "color": "#c08040"}, "geometry": {"x": 0, "y": 0, "width": 30, "height": 100}},
        {"name": "黑键 61", "type": "rect", "fill": {"type": "solid", "color": "#203040"}, "geometry": {"x": 35, "y": 0, "width": 30, "height": 100}},
        {"name": "黑键顶面", "type": "rect", "fill": {"type": "linear", "stops": [{"color": "#ffffff", "opacity": 0}]}, "geometry": {"x": 35, "y": 0, "width": 30, "height": 100}},
        {"name": "白键 62", "type": "rect", "fill": {"type": "linear", "angle": 90, "stops": [{"position": 0, "color": "#c08040"}, {"position": 1, "color": "#c08040"}]},
         "geometry": {"x": 70, "y": 0, "width": 30, "height": 100}}])"));

    // Value 0 checks that an unlit key keeps its stored colour through the same formula.
    for (const float value : { 0.0f, 0.5f, 1.0f })
    {
        // The array is indexed by note number. The parts whose names carry 60, 61 and 62 take
        // their tint from these entries.
        std::array<float, 128> keys {};
        keys[60] = keys[61] = keys[62] = value;
        const auto image = paintDocument (document, 100, 100, { 0.0f, 0.0f, 100.0f, 100.0f }, keys.data());
        const auto where = "value " + std::to_string (value);
        const float white = 0.34f * value, black = 0.52f * value;

        expectColourNear (image.getPixelAt (15, 50),
                          juce::Colour ((juce::uint8) channelTowards (0xc0, 0, white), (juce::uint8) channelTowards (0x80, 0, white),
                                        (juce::uint8) channelTowards (0x40, 0, white)),
                          "white key " + where);
        // The black key is probed under the fully transparent gradient layer, so the tinted colour
        // shows through it.
        expectColourNear (image.getPixelAt (50, 50),
                          juce::Colour ((juce::uint8) channelTowards (0x20, 255, black), (juce::uint8) channelTowards (0x30, 255, black),
                                        (juce::uint8) channelTowards (0x40, 255, black)),
                          "black key " + where);
        // The body whose two stops share one colour keeps exactly that colour at every value.
        expectColourNear (image.getPixelAt (85, 50), juce::Colour (0xffc08040), "gradient key " + where);
    }

    // Without key values nothing is tinted.
    expectColourNear (paintDocument (document, 100, 100, { 0.0f, 0.0f, 100.0f, 100.0f }).getPixelAt (15, 50),
                      juce::Colour (0xffc08040), "no key values");
}

TEST (VectorRenderer, theArtIsFittedUniformlyAndCentredInTheTarget)
{
    const auto document = lyr::VectorUiDocument::fromText (
        lyr::test::lyruiText (R"([{"type": "rect", "fill": {"type": "solid", "color": "#ff0000"}, "geometry": {"x": 0, "y": 0, "width": 100, "height": 50}}])",
                              R"("metadata": {"artBounds": {"x": 0, "y": 0, "width": 100, "height": 50}})"),
        0);

    // Scale min(200 / 50, 200 / 100) = 2: the art spans x 10..210 and y 70..170.
    const auto image = paintDocument (document, 240, 240, { 10.0f, 20.0f, 200.0f, 200.0f });
    // Probes sit one to two pixels inside the corners of the fitted art, at its centre, and just
    // outside each of its four sides.
    const struct
    {
        int x, y;
        bool red;
    } probes[] = { { 11, 71, true }, { 208, 168, true }, { 110, 120, true }, { 11, 68, false }, { 110, 172, false }, { 8, 120, false }, { 212, 120, false } };

    for (const auto& probe : probes)
        EXPECT_EQ (image.getPixelAt (probe.x, probe.y).getRed() > 200, probe.red) << probe.x << "," << probe.y;

    // A target of width 0 draws nothing.
    EXPECT_EQ (paintDocument (document, 50, 50, { 0.0f, 0.0f, 0.0f, 50.0f }).getPixelAt (25, 25).getARGB(), backdrop);

    // Without art bounds the document is fitted by its design size.
    const auto designOnly = lyr::VectorUiDocument::fromText (
        lyr::test::lyruiText (R"([{"type": "rect", "fill": {"type": "solid", "color": "#ff0000"}, "geometry": {"x": 0, "y": 0, "width": 0, "height": 0}},
                                  {"type": "group", "children": [
                                      {"type": "rect", "fill": {"type": "solid", "color": "#ff0000"}, "geometry": {"x": 500, "y": 0, "width": 500, "height": 660}}]}])",
                              ""),
        0);
    // Without artBounds metadata the bounds stay empty, even though the rects themselves have a
    // box.
    ASSERT_TRUE (designOnly.artBounds.isEmpty());
    const auto fitted = paintDocument (designOnly, 100, 66, { 0.0f, 0.0f, 100.0f, 66.0f });
    // Probes at x 25 and x 75 must fall on either side of where the group's rect, which starts at
    // x 500, is placed.
    EXPECT_EQ (fitted.getPixelAt (25, 30).getARGB(), backdrop);
    EXPECT_GT (fitted.getPixelAt (75, 30).getRed(), 200);
}

// Each product is rounded half to even and then clamped. 255 x 0.5 = 127.5 gives 128, 5 x 0.5 =
// 2.5 gives 2, 3 x 0.5 = 1.5 gives 2 and 7 x 0.5 = 3.5 gives 4, while 400 clamps to 255 and a
// negative factor gives 0.
TEST (VectorRenderer, opacityMultipliesThroughGroupsAndRoundsHalfToEven)
{
    const struct
    {
        juce::uint8 alpha;
        float factor;
        int expected;
    } cases[] = { { 255, 0.5f, 128 }, { 5, 0.5f, 2 }, { 3, 0.5f, 2 }, { 7, 0.5f, 4 }, { 200, 2.0f, 255 }, { 200, -1.0f, 0 } };

    for (const auto& c : cases)
        EXPECT_EQ (lyr::withAlphaFactor (juce::Colour ((juce::uint8) 0xff, (juce::uint8) 0x10, (juce::uint8) 0x20, c.alpha), c.factor).getAlpha(), c.expected)
            << (int) c.alpha << " x " << c.factor;

    // Group 0.5 x element 0.5 x fill 0.8 of a white fill over black: alpha 51.
    const auto document = lyruiDocument (R"([{"name": "g", "type": "group", "opacity": 0.5, "children": [
        {"type": "rect", "opacity": 0.5, "fill": {"type": "solid", "color": "#ffffff", "opacity": 0.8}, "geometry": {"x": 0, "y": 0, "width": 20, "height": 20}}]}])");
    // 0.5 x 0.5 x 0.8 = 0.2 of 255 is 51. White over black leaves the red equal to that alpha,
    // within one level.
    EXPECT_NEAR (drawElement (document, "g", 20).getPixelAt (10, 10).getRed(), 51, 1);
}

// The vertical bar at x 40..60, turned 90 degrees about its centre (50, 50), becomes a horizontal
// bar across y 40..60, so (5, 50) is lit and (50, 5) is not. The group's rotation is ignored,
// which leaves its child vertical.
TEST (VectorRenderer, rotationTurnsShapesAboutTheirCentreButNotGroups)
{
    const auto document = lyruiDocument (R"([
        {"name": "rect", "type": "rect", "fill": {"type": "solid", "color": "#ffffff"}, "geometry": {"x": 40, "y": 0, "width": 20, "height": 100, "rotation": 90}},
        {"name": "group", "type": "group", "geometry": {"x": 0, "y": 0, "width": 100, "height": 100, "rotation": 90}, "children": [
            {"type": "rect", "fill": {"type": "solid", "color": "#ffffff"}, "geometry": {"x": 40, "y": 0, "width": 20, "height": 100}}]}])");

    const auto rotated = drawElement (document, "rect", 100);
    EXPECT_GT (rotated.getPixelAt (5, 50).getRed(), 200);
    EXPECT_EQ (rotated.getPixelAt (50, 5).getRed(), 0);

    const auto group = drawElement (document, "group", 100);
    EXPECT_EQ (group.getPixelAt (5, 50).getRed(), 0);
    EXPECT_GT (group.getPixelAt (50, 5).getRed(), 200);
}

TEST (VectorRenderer, slidersPlaceTheirThumbAlongTheTrackByValue)
{
    const auto document = lyruiDocument (R"([
        {"name": "h", "type": "slider", "geometry": {"x": 0, "y": 0, "width": 100, "height": 20},
         "control": {"minimum": 0, "maximum": 2, "defaultValue": 1, "thumbSize": 10, "trackThickness": 4,
                     "trackColor": "#0000ff", "accentColor": "#00ff00", "indicatorColor": "#ff0000"}},
        {"name": "v", "type": "slider", "geometry": {"x": 40, "y": 0, "width": 20, "height": 100},
         "control": {"orientation": "vertical", "minimum": 1, "maximum": 1, "thumbSize": 10, "trackThickness": 4,
                     "trackColor": "#0000ff", "accentColor": "#00ff00", "indicatorColor": "#ff0000"}},
        {"name": "fill only", "type": "slider", "fill": {"type": "solid", "color": "#ffffff"}, "geometry": {"x": 0, "y": 0, "width": 10, "height": 10}}])");

    // Horizontal, value 1 of 0..2: thumb at x 5 + 0.5 x 90 = 50.
    const auto horizontal = drawElement (document, "h", 100);
    // With default options, the control's defaultValue places the thumb. The green accent lies
    // before the thumb and the blue track after it.
    expectColourNear (horizontal.getPixelAt (50, 10), juce::Colour (0xffff0000), "thumb");
    expectColourNear (horizontal.getPixelAt (25, 10), juce::Colour (0xff00ff00), "accent");
    expectColourNear (horizontal.getPixelAt (80, 10), juce::Colour (0xff0000ff), "track");

    lyr::VectorRenderOptions full;
    // Value 2 is the maximum, which puts the thumb centre at 95, so x 94 lies inside the thumb.
    full.controlValue = 2.0f;
    expectColourNear (drawElement (document, "h", 100, full).getPixelAt (94, 10), juce::Colour (0xffff0000), "thumb at max");

    // Vertical with an empty range: up to the minimum the thumb is at the top, above it at the bottom.
    for (const auto& [value, thumbY] : { std::pair { 1.0f, 5 }, std::pair { 0.5f, 5 }, std::pair { 1.5f, 94 } })
    {
        lyr::VectorRenderOptions options;
        options.controlValue = value;
        // The vertical slider spans x 40..60, so x 50 is its middle; rows 5 and 94 are the two
        // ends of its travel.
        expectColourNear (drawElement (document, "v", 100, options).getPixelAt (50, thumbY), juce::Colour (0xffff0000),
                          "vertical " + std::to_string (value));
    }

    // A slider with a fill but no control block is drawn as a plain filled shape.
    expectColourNear (drawElement (document, "fill only", 20).getPixelAt (5, 5), juce::Colours::white, "fill without control");
}

TEST (VectorRenderer, knobsPointTheirIndicatorByValueAndNeedAControl)
{
    const auto document = lyruiDocument (R"([
        {"name": "k", "type": "knob", "geometry": {"x": 0, "y": 0, "width": 100, "height": 100},
         "control": {"defaultValue": 0.5, "trackThickness": 2, "indicatorWidth": 4, "trackColor": "#00ff00", "indicatorColor": "#ff0000"}},
        {"name": "bare", "type": "knob", "fill": {"type": "solid", "color": "#ffffff"}, "geometry": {"x": 0, "y": 0, "width": 100, "height": 100}}])");

    // Half way from -135 to 135 points up: the indicator runs from y 42 to y 19.
    const auto up = drawElement (document, "k", 100);
    // (50, 25) lies on the upward indicator, and (50, 75), opposite it, must stay dark.
    expectColourNear (up.getPixelAt (50, 25), juce::Colour (0xffff0000), "indicator up");
    EXPECT_EQ (up.getPixelAt (50, 75).getRed(), 0);
    // The track ring at 0.77 x 50 (y 87.5..89.5), drawn with alpha 217.
    EXPECT_NEAR (up.getPixelAt (50, 88).getGreen(), 217, 3);

    lyr::VectorRenderOptions minimum;
    minimum.controlValue = 0.0f; // -135 degrees: down and to the left
    const auto left = drawElement (document, "k", 100, minimum);
    // (32, 68) is 18 units left of and below the centre, about 25.5 units out. That is within the
    // indicator's span of 8 to 31 units from the centre when it points at -135 degrees.
    expectColourNear (left.getPixelAt (50 - 18, 50 + 18), juce::Colour (0xffff0000), "indicator at minimum");
    EXPECT_EQ (left.getPixelAt (50, 25).getRed(), 0);

    // A knob without a control block draws nothing, not even its fill.
    EXPECT_EQ (drawElement (document, "bare", 100).getPixelAt (50, 50).getARGB(), backdrop);
}

TEST (VectorRenderer, rightAlignedLinesEndAtTheGeometrysRightEdge)
{
    // Geometry x 10 with width 150 puts the right edge at 160. Both lines must end there, although
    // the second line is half as long.
    const auto document = lyruiDocument (R"([{"name": "t", "type": "text", "geometry": {"x": 10, "y": 0, "width": 150, "height": 20},
        "text": {"content": "MMMM\nMM", "fontSize": 20, "alignment": "right", "fontFamily": "Arimo", "color": "#ffffff"}}])");
    const auto image = drawElement (document, "t", 200);

    // Returns the span of columns with bright red in the given rows. The span starts empty and the
    // first hit sets it.
    auto inkColumns = [&image] (int top, int bottom) {
        juce::Range<int> columns;

        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getRed() > 128)
                    columns = columns.isEmpty() ? juce::Range<int> (x, x + 1) : columns.getUnionWith (juce::Range<int> (x, x + 1));

        return columns;
    };

    // Baselines at 20 and 44: ink of the first line above 22, of the second between 26 and 46.
    const auto first = inkColumns (0, 22), second = inkColumns (26, 46);
    ASSERT_FALSE (first.isEmpty());
    ASSERT_FALSE (second.isEmpty());
    EXPECT_NEAR (first.getEnd(), 160, 3);
    EXPECT_NEAR (second.getEnd(), 160, 3);
    // The shorter second line starts more than 20 pixels further right, which a left-aligned
    // layout would not give.
    EXPECT_GT (second.getStart(), first.getStart() + 20);
}

TEST (VectorRenderer, aClippedPaintDrawsWhatReachesIntoTheClipFromOutside)
{
    // Each element's box ends short of the clip (100, 100, 40, 40); its stroke, miter,
    // cap, thumb, dial, leaning glyphs or turned side reach into it. JUCE clamps the
    // edges beyond the clip's sides to its first and last columns, which may come out
    // a level off; everything else must match the full paint exactly.
    const struct
    {
        const char* what;
        const char* element;
    } cases[] = {
        { "stroked rect", R"({"name": "e", "type": "rect", "geometry": {"x": 60, "y": 60, "width": 38, "height": 38},
            "stroke": {"enabled": true, "width": 10, "color": "#ffffff"}})" },
        { "stroked ellipse", R"({"name": "e", "type": "ellipse", "geometry": {"x": 100, "y": 58, "width": 40, "height": 40},
            "stroke": {"enabled": true, "width": 10, "color": "#ffffff"}})" },
        { "round-capped line", R"({"name": "e", "type": "line", "geometry": {"x": 60, "y": 120, "width": 38, "height": 0},
            "stroke": {"enabled": true, "width": 10, "color": "#ffffff"}})" },
        { "mitred path", R"({"name": "e", "type": "path", "id": "p", "geometry": {"x": 54, "y": 110, "width": 40, "height": 20},
            "nodes": [{"x": 54, "y": 110}, {"x": 94, "y": 120}, {"x": 54, "y": 130}],
            "stroke": {"enabled": true, "width": 4, "color": "#ffffff", "join": "miter"}})" },
        { "knob track", R"({"name": "e", "type": "knob", "geometry": {"x": 60, "y": 105, "width": 30, "height": 30},
            "control": {"trackThickness": 30, "trackColor": "#ffffff", "indicatorColor": "#ffffff"}})" },
        { "slider thumb", R"({"name": "e", "type": "slider", "geometry": {"x": 60, "y": 115, "width": 30, "height": 10},
            "control": {"minimum": 0, "maximum": 1, "defaultValue": 0, "thumbSize": 60, "trackColor": "#ffffff",
                        "accentColor": "#ffffff", "indicatorColor": "#ffffff"}})" },
        { "leaning text", R"({"name": "e", "type": "text", "geometry": {"x": 0, "y": 100, "width": 98, "height": 40},
            "text": {"content": "TTT", "fontSize": 40, "italic": true, "alignment": "right", "fontFamily": "Arimo", "color": "#ffffff"}})" },
        { "rotated rect", R"({"name": "e", "type": "rect", "geometry": {"x": 90, "y": 60, "width": 8, "height": 80, "rotation": 90},
            "fill": {"type": "solid", "color": "#ffffff"}})" },
    };

    // For example, the stroked rect ends at 98 and half its 10-unit stroke reaches 103. The
    // rotated rect, 8 by 80 at x 90, is turned about (94, 100) and spans x 54..134 and y 96..104.
    const juce::Rectangle<int> clip (100, 100, 40, 40);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto document = lyruiDocument (juce::String ("[") + c.element + "]");
        lyr::LyrLookAndFeel lookAndFeel;
        // Both images get a fresh painter over the same backdrop; only reduceClipRegion differs
        // between them.
        juce::Image full (juce::Image::ARGB, 200, 200, true), clipped (juce::Image::ARGB, 200, 200, true);
        {
            juce::Graphics g (full);
            g.fillAll (juce::Colour (backdrop));
            lyr::VectorUiPainter (document, lookAndFeel).drawElementByName (g, "e", {});
        }
        {
            juce::Graphics g (clipped);
            g.fillAll (juce::Colour (backdrop));
            g.reduceClipRegion (clip);
            lyr::VectorUiPainter (document, lookAndFeel).drawElementByName (g, "e", {});
        }

        // inked counts pixels inside the clip that the full paint changed. differing counts pixels
        // where the two paints disagree beyond the allowance.
        int inked = 0, differing = 0;

        for (int y = clip.getY(); y < clip.getBottom(); ++y)
            for (int x = clip.getX(); x < clip.getRight(); ++x)
            {
                // The first and last clip columns allow a difference of one level in a channel;
                // every other pixel must match exactly.
                const bool side = x == clip.getX() || x == clip.getRight() - 1;
                inked += full.getPixelAt (x, y).getARGB() != backdrop ? 1 : 0;
                differing += channelDistance (full.getPixelAt (x, y), clipped.getPixelAt (x, y)) > (side ? 1 : 0) ? 1 : 0;
            }

        // Requires each case to draw inside the clip, so the exact match cannot hold trivially.
        EXPECT_GT (inked, 0) << "the case does not reach the clip";
        EXPECT_EQ (differing, 0);
    }
}

TEST (VectorRenderer, opaqueArtLeavesWhatItHidesUnfilledWithoutChangingAPixel)
{
    // Art with edges between pixels (a band whose partly covered rows run on past the
    // first opaque rect's right side, where JUCE rounds the first pixel of a run its own
    // way), then opaque rects over it (rounded, gradient, radial) and rects that must not
    // count as opaque: nearly opaque, a stop one level short, turned, hidden, unfilled.
    // Drawn element by element, nothing is left out; painted whole, what the opaque rects
    // hide is. The pictures must match.
    const auto document = lyruiDocument (R"([
        {"name": "band", "type": "rect", "geometry": {"x": 0, "y": 15.37, "width": 100, "height": 30.24},
         "fill": {"type": "solid", "color": "#e0c080"}},
        {"name": "e0", "type": "ellipse", "geometry": {"x": 4.3, "y": 5.1, "width": 91.7, "height": 88.9},
         "fill": {"type": "solid", "color": "#ff0000", "opacity": 0.6}},
        {"name": "e1", "type": "rect", "geometry": {"x": 3.3, "y": 47.7, "width": 93.1, "height": 11.35},
         "fill": {"type": "linear", "angle": 20, "stops": [{"position": 0, "color": "#2040ff", "opacity": 0.5}, {"position": 1, "color": "#ffff00"}]}},
        {"name": "e2", "type": "line", "geometry": {"x": 2.2, "y": 3.7, "width": 94.4, "height": 90.1},
         "stroke": {"enabled": true, "width": 3.3, "color": "#00ff80", "opacity": 0.7}},
        {"name": "e3", "type": "rect", "geometry": {"x": 20.4, "y": 10.6, "width": 50.3, "height": 40.2, "cornerRadius": 6},
         "fill": {"type": "solid", "color": "#405060"}},
        {"name": "e4", "type": "rect", "geometry": {"x": 10.2, "y": 55.5, "width": 70.7, "height": 30.1},
         "fill": {"type": "linear", "angle": 90, "stops": [{"position": 0, "color": "#102030"}, {"position": 1, "color": "#c0d0e0"}]}},
        {"name": "e5", "type": "rect", "geometry": {"x": 60.3, "y": 20.2, "width": 30, "height": 30},
         "opacity": 0.99, "fill": {"type": "solid", "color": "#00ffff"}},
        {"name": "e6", "type": "rect", "geometry": {"x": 5.5, "y": 60.5, "width": 30, "height": 30},
         "fill": {"type": "linear", "stops": [{"position": 0, "color": "#ffffffff"}, {"position": 1, "color": "#feffffff"}]}},
        {"name": "e7", "type": "rect", "geometry": {"x": 40.5, "y": 40.5, "width": 40, "height": 12, "rotation": 30},
         "fill": {"type": "solid", "color": "#ff00ff"}},
        {"name": "e8", "type": "rect", "visible": false, "geometry": {"x": 0, "y": 0, "width": 100, "height": 100},
         "fill": {"type": "solid", "color": "#000000"}},
        {"name": "e9", "type": "rect", "geometry": {"x": 1, "y": 1, "width": 98, "height": 98},
         "fill": {"type": "none", "color": "#000000"}},
        {"name": "e10", "type": "ellipse", "geometry": {"x": 30.7, "y": 30.3, "width": 40.9, "height": 40.1},
         "fill": {"type": "solid", "color": "#ffffff", "opacity": 0.35}},
        {"name": "e11", "type": "rect", "geometry": {"x": 50.25, "y": 62.75, "width": 45.5, "height": 33.3, "cornerRadius": 40},
         "fill": {"type": "radial", "stops": [{"position": 0, "color": "#ffe0c0"}, {"position": 1, "color": "#203040"}]}}])");
    // A failed load would leave both pictures without art and let the comparison pass.
    ASSERT_TRUE (document.isLoaded());

    // What is drawn under the whole art, as the window draws its background.
    const auto under = lyruiDocument (R"([{"name": "under", "type": "group", "children": [
        {"type": "rect", "geometry": {"x": 0, "y": 0, "width": 100, "height": 100}, "fill": {"type": "solid", "color": "#336699"}},
        {"type": "ellipse", "geometry": {"x": 10.5, "y": 10.5, "width": 80, "height": 80}, "fill": {"type": "solid", "color": "#ffcc00", "opacity": 0.5}}]}])");
    lyr::LyrLookAndFeel lookAndFeel;

    const struct
    {
        juce::Rectangle<float> target;
        std::vector<juce::Rectangle<int>> clip; // none: the whole image
    } cases[] = {
        { { 0.0f, 0.0f, 100.0f, 100.0f }, {} },
        { { 3.37f, 5.81f, 173.3f, 151.9f }, {} },
        { { 1.5f, 0.25f, 61.7f, 61.7f }, {} },
        { { 3.37f, 5.81f, 173.3f, 151.9f }, { { 20, 30, 120, 90 } } },
        { { 3.37f, 5.81f, 173.3f, 151.9f }, { { 10, 10, 60, 150 }, { 90, 40, 80, 60 } } },
        { { 3.37f, 5.81f, 173.3f, 151.9f }, { { 10, 10, 100, 100 } } },
        { { 3.37f, 5.81f, 173.3f, 151.9f }, { { 50, 20, 100, 120 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.target.toString() + " in " + juce::String ((int) c.clip.size()) + " clip rects");
        // The same fit transform is applied to the background drawn under the art, so both renders
        // place the background identically.
        const auto fit = lyr::computeFitTransform (document.artBounds, c.target);
        ASSERT_TRUE (fit.has_value());

        // With whole true, excludeOpaqueArt cuts the areas hidden by opaque art out of the clip
        // before the background is drawn, and paint then draws the document. With whole false, the
        // background is drawn everywhere and each element is drawn in turn with the same fit.
        auto render = [&] (bool whole) {
            juce::Image image (juce::Image::ARGB, 180, 160, true);
            juce::Graphics g (image);
            g.fillAll (juce::Colour (backdrop));

            // An empty clip list means the whole image; otherwise the clip is the union of the
            // listed rectangles.
            if (! c.clip.empty())
            {
                juce::RectangleList<int> region;

                for (const auto& r : c.clip)
                    region.add (r);

                g.reduceClipRegion (region);
            }

            {
                // The saved state limits the exclusion and the transform to the background, so the
                // art drawn afterwards is not clipped by what was excluded.
                juce::Graphics::ScopedSaveState underTheArt (g);

                if (whole)
                    lyr::VectorUiPainter (document, lookAndFeel).excludeOpaqueArt (g, c.target);

                g.addTransform (*fit);
                lyr::VectorUiPainter (under, lookAndFeel).drawElementByName (g, "under", {});
            }

            if (whole)
            {
                // paint gets the target and no key values, so it fits the document itself and
                // tints nothing.
                lyr::VectorUiPainter (document, lookAndFeel).paint (g, c.target, nullptr, 0.0f, 0.0f);
                return image;
            }

            juce::Graphics::ScopedSaveState art (g);
            // The element-by-element picture is clipped to the smallest whole-pixel rectangle
            // holding the target, the area the whole paint is expected to stay within.
            g.reduceClipRegion (c.target.getSmallestIntegerContainer());
            g.addTransform (*fit);

            // The band is drawn first and the numbered elements after it in document order, so
            // overlaps stack as they do in the whole paint.
            lyr::VectorUiPainter (document, lookAndFeel).drawElementByName (g, "band", {});

            for (int i = 0; i < 12; ++i)
                lyr::VectorUiPainter (document, lookAndFeel).drawElementByName (g, "e" + juce::String (i), {});

            return image;
        };

        const auto painted = render (true), drawn = render (false);
        int differing = 0;

        // Every pixel is compared, alpha included, and any difference counts.
        for (int y = 0; y < painted.getHeight(); ++y)
            for (int x = 0; x < painted.getWidth(); ++x)
                differing += painted.getPixelAt (x, y) != drawn.getPixelAt (x, y) ? 1 : 0;

        EXPECT_EQ (differing, 0);
    }
}

// Notes come from the number in each part's name plus the offset of -12 given to lyruiDocument, so
// 60 gives 48. The target scales the art by 2.
TEST (VectorRenderer, hitTestsFindTheTopmostKeyAndAVelocityFromBackToFront)
{
    const auto document = lyruiDocument (utf8 (R"([
        {"name": "白键 60", "type": "rect", "geometry": {"x": 0, "y": 0, "width": 50, "height": 90}},
        {"name": "白键 62", "type": "rect", "geometry": {"x": 50, "y": 0, "width": 50, "height": 90}},
        {"name": "黑键 61", "type": "rect", "geometry": {"x": 35, "y": 0, "width": 30, "height": 60}},
        {"name": "白键 64", "type": "path", "id": "tri", "geometry": {"x": 60, "y": 70, "width": 40, "height": 30},
         "contours": [{"nodes": [{"x": 60, "y": 70}, {"x": 100, "y": 70}, {"x": 100, "y": 100}]}]}])"),
                                         -12);
    const juce::Rectangle<float> target (0.0f, 0.0f, 200.0f, 200.0f); // scale 2

    // The expected velocities fit 1 + 126 x depth into the key / key height, rounded. At (60, 60)
    // the art point is (30, 30) in a key 90 high, giving 1 + 126 x 30 / 90 = 43. At (196, 144) it
    // is (98, 72) in the path key's box, which starts at 70 and is 30 high: 1 + 126 x 2 / 30 =
    // 9.4, so 9.
    const struct
    {
        float x, y;
        int note, velocity;
    } cases[] = {
        { 0.0f, 0.0f, 48, 1 },       // top-left edge inside, back edge soft
        { 20.0f, 179.8f, 48, 127 },  // front edge loud
        { 20.0f, 190.0f, -1, 0 },    // below the keys
        { 80.0f, 60.0f, 49, 64 },    // the black key lies over both white keys
        { 60.0f, 60.0f, 48, 43 },    // left of the black key
        { 124.0f, 176.0f, 50, 124 }, // in the path key's box but outside its outline
        { 196.0f, 144.0f, 52, 9 },   // inside the path key's outline
        { 200.0f, 10.0f, -1, 0 },    // right edge of the target is outside
        { -0.01f, 10.0f, -1, 0 },
    };

    for (const auto& c : cases)
    {
        // hitTestKey takes the point in target coordinates. A point on the right edge of the
        // target, or on the bottom edge of a key, is outside.
        const auto hit = document.hitTestKey ({ c.x, c.y }, target);
        EXPECT_EQ (hit.note, c.note) << c.x << "," << c.y;
        EXPECT_EQ (hit.velocity, c.velocity) << c.x << "," << c.y;
    }

    // A target of width 0 gives nothing to fit into, so no key is hit.
    EXPECT_EQ (document.hitTestKey ({ 10.0f, 10.0f }, { 0.0f, 0.0f, 0.0f, 200.0f }).note, -1);
}

TEST (VectorRenderer, velocitiesRoundHalfToEvenAndThinKeysCountAsOneUnitHigh)
{
    // A key 0.5 units high: the position is divided by 1, so 0.25 gives 32.5 -> 32.
    const auto thin = lyruiDocument (utf8 (R"([{"name": "白键 70", "type": "rect", "geometry": {"x": 0, "y": 50, "width": 100, "height": 0.5}}])"));
    const juce::Rectangle<float> target (0.0f, 0.0f, 100.0f, 100.0f);

    // At the key's top edge the depth is 0, which gives velocity 1. At 50.5 the point lies on the
    // bottom edge and misses.
    EXPECT_EQ (thin.hitTestKey ({ 10.0f, 50.0f }, target).velocity, 1);
    EXPECT_EQ (thin.hitTestKey ({ 10.0f, 50.25f }, target).velocity, 32);
    EXPECT_EQ (thin.hitTestKey ({ 10.0f, 50.5f }, target).note, -1);

    // Overlapping parts: the later one wins.
    const auto overlapping = lyruiDocument (utf8 (R"([
        {"name": "白键 1", "type": "rect", "geometry": {"x": 0, "y": 0, "width": 100, "height": 100}},
        {"name": "白键 2", "type": "rect", "geometry": {"x": 0, "y": 0, "width": 100, "height": 100}}])"));
    // Both parts cover the point; the second one in document order wins, giving note 2 because no
    // offset is applied.
    EXPECT_EQ (overlapping.hitTestKey ({ 50.0f, 50.0f }, target).note, 2);

    // Without art bounds paint falls back to the design size, but nothing is hit.
    const auto noArt = lyr::VectorUiDocument::fromText (
        lyr::test::lyruiText (utf8 (R"([{"name": "白键 1", "type": "rect", "geometry": {"x": 0, "y": 0, "width": 0, "height": 100}}])"), ""), 0);
    // The part is kept as a key even with width 0, yet without art bounds hitTestKey reports no
    // note.
    ASSERT_EQ (noArt.keyParts.size(), 1u);
    EXPECT_EQ (noArt.hitTestKey ({ 0.0f, 50.0f }, target).note, -1);
}

TEST (VectorRenderer, aPartsOpaqueBoxLeavesTheBackdropUnfilledOnlyWhenTheWholePartIsShownOpaque)
{
    struct Case
    {
        const char *groupExtras, *partExtras;
        bool excluded;
    };

    // Only the first case, a visible opaque group around a visible opaque rect, may exclude the
    // box. Hiding either one, making either half transparent, or turning the part into an ellipse
    // keeps the backdrop filled.
    const Case cases[] = {
        { "", "", true },
        { R"("visible": false,)", "", false },
        { R"("opacity": 0.5,)", "", false },
        { "", R"("opacity": 0.5,)", false },
        { "", R"("visible": false,)", false },
        { "", R"("type": "ellipse",)", false },
    };

    lyr::LyrLookAndFeel lookAndFeel;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.groupExtras) + " / " + c.partExtras);
        // A later "type" key replaces the earlier one as JUCE's parser reads it.
        const auto document = lyruiDocument (juce::String (R"([{"name": "stage", "type": "group", )") + c.groupExtras
                                             + R"( "geometry": {"x": 0, "y": 0, "width": 100, "height": 100}, "children": [
                {"name": "floor", "type": "rect", )"
                                             + c.partExtras + R"( "geometry": {"x": 10, "y": 10, "width": 80, "height": 80},
                 "fill": {"type": "solid", "color": "#336699"}}]}])");

        // Set only by the excluding render; the plain render runs first and leaves it false.
        bool excluded = false;
        const lyr::VectorUiPainter painter (document, lookAndFeel);

        auto render = [&] (bool exclude) {
            juce::Image image (juce::Image::ARGB, 100, 100, true);
            juce::Graphics g (image);

            {
                juce::Graphics::ScopedSaveState underTheArt (g);

                if (exclude)
                {
                    // The probe at (40, 40) lies inside the floor's box at 10..90. A clip that no
                    // longer meets the probe shows that the box was cut out.
                    painter.excludeOpaquePart (g, "stage", "floor");
                    excluded = ! g.clipRegionIntersects ({ 40, 40, 10, 10 });
                }

                // Red fills whatever the clip still allows. Where the box was excluded the red is
                // missing, and that is invisible only if the floor covers that area fully.
                g.fillAll (juce::Colours::red);
            }

            painter.drawElementByName (g, "stage", {});
            return image;
        };

        const auto plain = render (false);
        const auto skipped = render (true);
        EXPECT_EQ (excluded, c.excluded);

        // The two pictures must match pixel for pixel. Exclusion may never uncover the unfilled
        // area, and it must change nothing when it does not apply.
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                ASSERT_EQ (skipped.getPixelAt (x, y), plain.getPixelAt (x, y)) << x << ", " << y;
    }
}
