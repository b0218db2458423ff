/*
 * Draws the slider, knob and text elements of a vector document, and computes the boxes that
 * sliders and knobs may paint into so the renderer can cull them against the clip. Each control
 * reads a "control" object; its value comes from options.controlValue when that is set, otherwise
 * from the control's default, and controlPosition maps it to 0..1. The size helpers clamp thumb,
 * track, indicator and knob radius to minimums, so the reach boxes and the drawing code work from
 * the same numbers. Text is laid out line by line on a 1.2 em step, optionally shrunk to fit a
 * width, culled line by line, then drawn through drawUiGlyphs.
 */
#include "editor/vector/VectorShapes.h"

#include "editor/text/LyrLookAndFeel.h"
#include "editor/text/UiText.h"
#include "editor/vector/VectorKeys.h"
#include "editor/vector/VectorPaint.h"
#include "editor/vector/VectorUiReaders.h"

#include <cmath>

namespace lyr
{
namespace
{
// Where a control's value sits between its minimum and maximum, 0..1; a range of 0
// puts everything up to the minimum at 0 and everything above it at 1.
float controlPosition (const juce::var& control, const VectorRenderOptions& options)
{
    // With minimum 0, maximum 10 and default 2.5 the result is 0.25, and a value of 12 clamps to
    // 1. A maximum below the minimum hits the 0.000001 floor, so it behaves like a range of 0.
    const float minimum = readNumber (control, vectorKeys().minimum, 0.0f);
    const float maximum = readNumber (control, vectorKeys().maximum, 1.0f);
    const float value = options.controlValue.has_value() ? *options.controlValue
                                                         : readNumber (control, vectorKeys().defaultValue, minimum);
    return juce::jlimit (0.0f, 1.0f, (value - minimum) / juce::jmax (maximum - minimum, 0.000001f));
}

// width is written even when the result is false, so callers should read it only when the result
// is true.
bool hasEnabledStroke (const juce::var& element, float& width)
{
    const auto& stroke = element[vectorKeys().stroke];
    width = readNumber (stroke, vectorKeys().width, 1.0f);
    return stroke.isObject() && readBool (stroke, vectorKeys().enabled, false) && width > 0.0f;
}

// A square of side 2 * radius centred on centre, suitable for the ellipse calls.
juce::Rectangle<float> circleAbout (juce::Point<float> centre, float radius)
{
    return { centre.x - radius, centre.y - radius, radius * 2.0f, radius * 2.0f };
}

// Defaults are 18 for the thumb, 6 for the track and 3 for the indicator, floored at 4, 1 and 1; a
// thumbSize of 2 therefore draws at 4.
float thumbSizeOf (const juce::var& control)
{
    return juce::jmax (readNumber (control, vectorKeys().thumbSize, 18.0f), 4.0f);
}

float trackThicknessOf (const juce::var& control)
{
    return juce::jmax (readNumber (control, vectorKeys().trackThickness, 6.0f), 1.0f);
}

float indicatorWidthOf (const juce::var& control)
{
    return juce::jmax (readNumber (control, vectorKeys().indicatorWidth, 3.0f), 1.0f);
}

// Half the box's shorter side, at least 4: a 100 by 60 box gives 30.
float knobRadiusOf (juce::Rectangle<float> box)
{
    return juce::jmax (juce::jmin (box.getWidth(), box.getHeight()) / 2.0f, 4.0f);
}

// Returns 0 for a disabled stroke, so the reach boxes grow only for strokes that will actually be
// drawn.
float enabledStrokeWidth (const juce::var& element)
{
    float width = 0.0f;
    return hasEnabledStroke (element, width) ? width : 0.0f;
}
} // namespace

juce::Rectangle<float> sliderReach (const ElementFrame& frame)
{
    const auto& control = frame.element[vectorKeys().control];
    auto reach = spanOf (frame.geometry);

    if (! control.isObject())
        return reach;

    // The track's ends sit half a thumb inside the box, or outside it when the thumb is
    // longer than the box; the thumb reaches half its size around any point between.
    const float thumb = thumbSizeOf (control);
    return reach.expanded (thumb + trackThicknessOf (control) + strokeReach (enabledStrokeWidth (frame.element)));
}

juce::Rectangle<float> knobReach (const ElementFrame& frame)
{
    const auto& control = frame.element[vectorKeys().control];
    const auto& box = frame.geometry;

    if (! control.isObject())
        return spanOf (box);

    // For a 100 by 100 box the radius is 50. The candidates are the body at 50, or 48 plus its
    // stroke; the track ring at 38.5 plus its stroke; and the indicator at 31 plus its stroke. The
    // largest wins, mirroring the circles that drawKnobElement paints.
    const float radius = knobRadiusOf (box);
    const float reach = juce::jmax (juce::jmax (radius, radius - 2.0f + strokeReach (enabledStrokeWidth (frame.element))),
                                    juce::jmax (0.77f * radius + strokeReach (trackThicknessOf (control)),
                                                0.62f * radius + strokeReach (indicatorWidthOf (control))));
    return circleAbout (box.getCentre(), reach);
}

void drawSliderElement (juce::Graphics& g, const ElementFrame& frame, const VectorRenderOptions& options)
{
    const auto& control = frame.element[vectorKeys().control];

    if (! control.isObject())
        return;

    // Track ends sit half a thumb inside the box. For a horizontal box at x 0, width 200, with
    // thumb 18, the track runs from 9 to 191, and t = 0.5 puts the thumb centre at 100.
    const float t = controlPosition (control, options);
    const float thumb = thumbSizeOf (control);
    const float half = thumb / 2.0f;
    const float thickness = trackThicknessOf (control);
    const auto& box = frame.geometry;
    juce::Point<float> start, end;

    // Any orientation other than "vertical" is drawn horizontal. Vertical tracks start at the top,
    // so t = 0 puts the thumb at the top.
    if (readText (control, vectorKeys().orientation) == "vertical")
    {
        start = { box.getX() + box.getWidth() / 2.0f, box.getY() + half };
        end = { start.x, box.getBottom() - half };
    }
    else
    {
        start = { box.getX() + half, box.getY() + box.getHeight() / 2.0f };
        end = { box.getRight() - half, start.y };
    }

    const auto thumbCentre = start + (end - start) * t;

    // The full track is drawn first, then the accent from start to thumb, then the thumb on top.
    // Missing colours become juce::Colour(), which is transparent black. These colours are used
    // exactly as read; element and inherited opacity apply only to the thumb stroke below.
    g.setColour (readColour (control, vectorKeys().trackColor, juce::Colour()));
    strokeLineSegment (g, thickness, start, end);
    g.setColour (readColour (control, vectorKeys().accentColor, juce::Colour()));
    strokeLineSegment (g, thickness, start, thumbCentre);
    g.setColour (readColour (control, vectorKeys().indicatorColor, juce::Colour()));
    g.fillEllipse (circleAbout (thumbCentre, half));

    // The thumb's outline uses the element's own stroke colour and width.
    if (float width = 0.0f; hasEnabledStroke (frame.element, width))
    {
        applySolidColour (g, frame.element[vectorKeys().stroke], frame.elementOpacity, frame.inheritedOpacity);
        g.drawEllipse (circleAbout (thumbCentre, half), width);
    }
}

void drawKnobElement (juce::Graphics& g, const ElementFrame& frame, const VectorRenderOptions& options)
{
    const auto& control = frame.element[vectorKeys().control];

    if (! control.isObject())
        return;

    const auto& box = frame.geometry;
    // The fill and the outline circle are drawn 2 units inside the radius, and knobReach accounts
    // for the same inset.
    const float radius = knobRadiusOf (box);
    const auto centre = box.getCentre();
    const auto& fill = frame.element[vectorKeys().fill];

    if (fill.isObject() && readText (fill, vectorKeys().type) != "none")
    {
        applyElementFill (fill, g, frame.element, box, frame.inheritedOpacity, options, frame.elementOpacity);
        g.fillEllipse (circleAbout (centre, radius - 2.0f));
    }

    if (float width = 0.0f; hasEnabledStroke (frame.element, width))
    {
        applySolidColour (g, frame.element[vectorKeys().stroke], frame.elementOpacity, frame.inheritedOpacity);
        g.drawEllipse (circleAbout (centre, radius - 2.0f), width);
    }

    const float t = controlPosition (control, options);
    // Angles are in degrees, measured clockwise from straight up, because the direction is (sin,
    // -cos) with y growing downwards. The defaults sweep from -135 to 135, so t = 0.5 gives 0,
    // pointing straight up.
    const float startAngle = readNumber (control, vectorKeys().startAngle, -135.0f);
    const float angle = (startAngle + (readNumber (control, vectorKeys().endAngle, 135.0f) - startAngle) * t)
        * juce::MathConstants<float>::pi / 180.0f;

    // The track ring's alpha is replaced by a fixed 217 of 255, whatever alpha the colour carried.
    g.setColour (readColour (control, vectorKeys().trackColor, juce::Colour()).withAlpha (static_cast<juce::uint8> (217)));
    g.drawEllipse (circleAbout (centre, 0.77f * radius), trackThicknessOf (control));

    const float reach = 0.62f * radius;
    const juce::Point<float> direction (std::sin (angle), -std::cos (angle));
    g.setColour (readColour (control, vectorKeys().indicatorColor, juce::Colour()));
    // The indicator runs from a quarter of its reach out to the full reach. With radius 50, reach
    // is 31 and the line spans 7.75 to 31 from the centre.
    strokeLineSegment (g, indicatorWidthOf (control), centre + direction * (0.25f * reach), centre + direction * reach);
}

void drawTextElement (juce::Graphics& g, const ElementFrame& frame, const LyrLookAndFeel& lookAndFeel,
                      const VectorRenderOptions& options)
{
    const auto& text = frame.element[vectorKeys().text];

    if (! text.isObject())
        return;

    // The size defaults to 24 and is clamped to 0.1..10000 for the font. Three family names map to
    // roles 1 to 3, and any other family uses role 0.
    const float size = readNumber (text, vectorKeys().fontSize, 24.0f);
    const auto family = readText (text, vectorKeys().fontFamily);
    const int role = family == "Noto Sans Light" ? 1 : family == "Arimo" ? 2
        : family == "System Default"                                     ? 3
                                                                         : 0;
    const bool bold = readBool (text, vectorKeys().bold, false);
    const bool italic = readBool (text, vectorKeys().italic, false);
    auto font = lookAndFeel.getUiFontAtEmSize (role, juce::jlimit (0.1f, 10000.0f, size));

    // Letter spacing is turned into a kerning factor relative to the font height: spacing 2 at
    // height 20 gives 0.1. The height floor of 1 keeps the divisor away from zero.
    if (const float spacing = readNumber (text, vectorKeys().letterSpacing, 0.0f); spacing != 0.0f)
        font.setExtraKerningFactor (spacing / juce::jmax (font.getHeight(), 1.0f));

    const auto& fill = frame.element[vectorKeys().fill];
    // The text colour defaults to opaque white. Its alpha is scaled by element, inherited and fill
    // opacity, so 0.5, 0.8 and 1 give 0.4.
    const float fillOpacity = fill.isObject() ? readNumber (fill, vectorKeys().opacity, 1.0f) : 1.0f;
    g.setColour (withAlphaFactor (readColour (text, vectorKeys().color, juce::Colour (0xffffffffu)),
                                  frame.elementOpacity * frame.inheritedOpacity * fillOpacity));

    juce::StringArray lines;
    // textOverride replaces the stored content entirely; addLines splits the text at its line
    // breaks.
    lines.addLines (options.textOverride.has_value() ? *options.textOverride : readText (text, vectorKeys().content));
    const auto alignment = readText (text, vectorKeys().alignment);
    const auto& box = frame.geometry;

    for (int j = 0; j < lines.size(); ++j)
    {
        // Line j's baseline is top + size + j * 1.2 * size; with size 20 the baselines fall 20, 44
        // and 68 below the top.
        float baseline = box.getY() + size + (float) j * size * 1.2f;
        auto lineFont = font;
        auto lineText = lines[j];

        if (options.textFit.has_value())
        {
            // fitLineToWidth may shorten the text and returns a scale below 1 when the line must
            // shrink.
            const auto fitted = fitLineToWidth (lineText, font, *options.textFit);
            lineText = fitted.text;

            if (fitted.scale < 1.0f)
            {
                // Smaller text keeps the line's middle (about 0.35 em above the
                // baseline, half a cap height) where it was.
                lineFont = font.withHeight (font.getHeight() * fitted.scale);
                // Size 20 at scale 0.5 raises the baseline by 0.35 * 20 * 0.5 = 3.5.
                baseline -= 0.35f * size * (1.0f - fitted.scale);
            }
        }

        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (lineFont, lineText, 0.0f, baseline);
        // The glyphs are measured at x 0 first; centring in a box at x 10, width 200, with ink
        // width 80 gives left = 70.
        const auto inkBox = glyphs.getBoundingBox (0, -1, true);
        float left = box.getX();

        if (alignment == "center")
            left = box.getX() + (box.getWidth() - inkBox.getWidth()) / 2.0f;
        else if (alignment == "right")
            left = box.getRight() - inkBox.getWidth();

        // The boxes are the glyphs' advances between ascent and descent; an outline may
        // overhang them, lean when italic or grow when bold, but never by a whole em.
        const auto cells = inkBox.translated (left - inkBox.getX(), 0.0f);

        // The margin is the larger of font height and size. A culled line does not stop later
        // lines, because each line has its own baseline.
        if (! reachesClip (g, cells.expanded (juce::jmax (font.getHeight(), size))))
            continue;

        // Shifts the glyphs so the ink's left edge lands on the aligned left position.
        glyphs.moveRangeOfGlyphs (0, -1, left - inkBox.getX(), 0.0f);
        drawUiGlyphs (g, glyphs, lineFont, bold, italic);
    }
}
} // namespace lyr
