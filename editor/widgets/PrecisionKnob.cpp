/*
 * Draws and drives a rotary control for one parameter: a face painted from getKnobFaceGeometry, an
 * optional caption and a DoubleClickValueEditor for the value text. Drags, double-clicks and wheel
 * events on the knob, and typed text and wheel events forwarded by the value editor, all write
 * through the shared ParameterBinding. A drag holds one gesture open from mouseDown until mouseUp
 * or a double-click's reset, tracked by the dragging flag, while typed values, wheel steps and
 * other resets each use setAsOneGesture. After each change the knob calls refresh(true) so the
 * text follows the parameter, and lastValue limits repaints to real value changes.
 */
#include "editor/widgets/PrecisionKnob.h"

#include "editor/widgets/EditableTags.h"
#include "editor/widgets/ParameterValueText.h"

#include <cmath>
#include <limits>

namespace lyr
{
namespace
{
constexpr juce::uint32 bodyColour = 0xff15191e;
constexpr juce::uint32 outlineColour = 0xff3b4149;
constexpr juce::uint32 trackColour = 0xff515861;
constexpr juce::uint32 accentColour = 0xffe34a46;
constexpr juce::uint32 pointerColour = 0xfff3f1ec;
constexpr juce::uint32 captionColour = 0xfff3f5f7;

// The role every control-panel text is set in.
constexpr int panelFontRole = 2;

// What a value text may hold: numbers and the unit words the parsers read.
constexpr int maxTypedLength = 24;
// Digits, sign, decimal point, "%" and the letters of unit words such as "Hz", "kHz", "ms", "s"
// and "bit".
const char* const typedCharacters = "0123456789+-. HzdbitmskK%/";

// A drag sweeps the range over this many knob heights (fine: with shift), and never
// over fewer pixels than the minimum, so a small knob stays controllable.
constexpr float dragHeights = 2.4f;
constexpr float fineDragHeights = 12.0f;
// A knob 50 pixels high sweeps the range over 120 pixels, or 600 with shift; one 20 high would get
// 48 and is raised to 80.
constexpr float minimumDragPixels = 80.0f;
} // namespace

KnobFaceGeometry getKnobFaceGeometry (juce::Rectangle<float> faceBounds, float normalisedValue) noexcept
{
    KnobFaceGeometry geometry;
    // f is the face's shorter side, floored at 12 so a tiny or empty face still gets positive
    // radii and strokes.
    const float f = juce::jmax (juce::jmin (faceBounds.getWidth(), faceBounds.getHeight()), 12.0f);
    const float pi = juce::MathConstants<float>::pi;

    geometry.centre = faceBounds.getCentre();
    geometry.bodyRadius = 0.37f * f;
    geometry.arcRadius = 0.49f * f;
    geometry.outlineThickness = juce::jmax (0.018f * f, 0.8f);
    geometry.arcThickness = juce::jmax (0.045f * f, 1.2f);
    geometry.pointerThickness = juce::jmax (0.028f * f, 1.0f);
    geometry.startAngle = 1.25f * pi;
    // The arc spans 1.5 pi (270 degrees): measured clockwise from 12 o'clock it starts at 7:30 and
    // ends at 4:30, so a value of 0.5 points straight up at 2 pi.
    geometry.endAngle = 2.75f * pi;

    const float value = std::isfinite (normalisedValue) ? juce::jlimit (0.0f, 1.0f, normalisedValue) : 0.0f;
    const float a = geometry.startAngle + 1.5f * pi * value;
    geometry.valueAngle = a;

    const auto along = [&] (float fraction) {
        const float r = fraction * geometry.bodyRadius;
        return juce::Point<float> (geometry.centre.x + r * std::sin (a), geometry.centre.y - r * std::cos (a));
    };

    geometry.pointer = { along (0.25f), along (0.72f) };
    return geometry;
}

PrecisionKnob::PrecisionKnob (juce::AudioProcessorParameter& parameterToEdit, const LyrLookAndFeel& lnf,
                              const juce::String& name, const juce::String& captionText, KnobValueUnit unit)
    : parameter (parameterToEdit),
      lookAndFeel (lnf),
      lastValue (std::numeric_limits<float>::quiet_NaN()),
      valueName (name),
      caption (captionText),
      valueUnit (unit)
{
    addAndMakeVisible (face);
    addAndMakeVisible (valueEditor);
    addAndMakeVisible (captionLabel);

    // Presses on the face and the caption are presses on the knob.
    face.setInterceptsMouseClicks (false, false);
    captionLabel.setInterceptsMouseClicks (false, false);

    captionLabel.setText (caption, juce::dontSendNotification);
    captionLabel.setJustificationType (juce::Justification::centred);
    captionLabel.setColour (juce::Label::textColourId, juce::Colour (captionColour));
    captionLabel.setVisible (caption.isNotEmpty());

    // A captioned knob's value reads as part of the card; a bare one gets a box.
    const bool boxed = caption.isEmpty();
    // The text box is barely wider than "32000.000 kHz": indents would cut it off.
    valueEditor.setJustification (juce::Justification::centred);
    valueEditor.setIndents (0, 0);
    valueEditor.setInputRestrictions (maxTypedLength, typedCharacters);
    valueEditor.setColour (juce::TextEditor::backgroundColourId,
                           boxed ? juce::Colour (bodyColour) : juce::Colours::transparentBlack);
    valueEditor.setColour (juce::TextEditor::outlineColourId,
                           boxed ? juce::Colour (outlineColour) : juce::Colours::transparentBlack);
    valueEditor.setColour (juce::TextEditor::focusedOutlineColourId,
                           boxed ? juce::Colour (accentColour) : juce::Colours::transparentBlack);
    valueEditor.setColour (juce::TextEditor::textColourId, juce::Colour (pointerColour));

    valueEditor.onCommit = [this] { commitTypedText(); };

    // Only a ranged parameter is handed to the value editor; the editor's callback forces a
    // refresh so the text follows each change it reports.
    if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (&parameter))
        valueEditor.configure (*ranged, valueName, [this] {
            refresh (true);
            repaint();
        });

    valueEditor.onWheel = [this] (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) {
        stepByWheel (event, wheel);
    };

    refresh (true);
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
}

PrecisionKnob::~PrecisionKnob()
{
    // A knob destroyed mid-drag closes its open gesture so the host's begin and end calls stay
    // paired.
    if (dragging)
        binding.end();
}

void PrecisionKnob::setEditorIds (const juce::String& id, const juce::String& name)
{
    tagEditableComponent (face, id + "-face", "knob", name + " knob", valueName);

    if (caption.isNotEmpty())
        tagEditableComponent (captionLabel, id + "-caption", "text", name + " caption", {}, 15.0f);

    tagEditableComponent (valueEditor, id + "-value", "text", name + " value", valueName, 10.0f);
}

void PrecisionKnob::refresh (bool force)
{
    const float value = parameter.getValue();

    // The cache starts as NaN, which differs from every value.
    if (! (value == lastValue))
    {
        lastValue = value;
        repaint();
    }

    // The caption is retranslated on every refresh, so a language change shows up without
    // rebuilding the knob.
    captionLabel.setText (lookAndFeel.translate (caption), juce::dontSendNotification);

    if (! force && valueEditor.isEditing())
        return;

    valueEditor.setValueText (buildValueText());
}

juce::String PrecisionKnob::buildValueText() const
{
    juce::String text;
    const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (&parameter);

    // Three sources, in order: the parameter pages' formatting when enabled, plain numbers for
    // ranged parameters, otherwise the parameter's own text.
    if (usesParameterFormatting)
    {
        text = lookAndFeel.translate (formatParameterValue (parameter, valueName));
    }
    else if (ranged != nullptr)
    {
        const auto& range = ranged->getNormalisableRange();
        const float plain = range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter.getValue())));

        const int knobDecimals = displayOf (parameter, valueName).knobDecimals;
        // Without a fixed count in the table, large values get one decimal: 1234.5 shows as
        // "1234.5", 440 as "440.00".
        const int decimals = knobDecimals != automaticKnobDecimals ? knobDecimals : (std::abs (plain) >= 1000.0f ? 1 : 2);
        text = decimals == 0 ? juce::String (juce::roundToInt (plain)) : juce::String (plain, decimals);
    }
    else
    {
        text = parameter.getText (parameter.getValue(), 16);
    }

    // Only knobs built with KnobValueUnit::shown append a unit, taken from the row's knob unit
    // rather than its display unit.
    if (valueUnit == KnobValueUnit::shown)
        text += unitSuffix (displayOf (parameter, valueName).knobUnit);

    return text;
}

void PrecisionKnob::commitTypedText()
{
    const auto text = valueEditor.getText();
    const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (&parameter);

    // Formatted knobs parse with the unit-aware reader; a text it rejects changes nothing.
    if (usesParameterFormatting && ranged != nullptr)
    {
        if (const auto value = parseParameterText (*ranged, valueName, text))
            binding.setAsOneGesture (*value);
    }
    else if (text.containsAnyOf ("0123456789"))
    {
        // The parameter's own parser reads a text without a number as 0, which would
        // throw the value to its minimum: such a text is rejected instead.
        binding.setAsOneGesture (juce::jlimit (0.0f, 1.0f, parameter.getValueForText (text)));
    }

    // The forced refresh replaces the typed text with the parameter's value, so a rejected entry
    // reverts to what the parameter holds.
    refresh (true);
    repaint();
}

void PrecisionKnob::mouseDown (const juce::MouseEvent& event)
{
    dragStartY = event.position.y;
    // The drag measures from where the press happened and the value at that moment, so the value
    // follows the pointer without drifting.
    dragStartValue = parameter.getValue();

    // A press whose release was lost keeps its gesture rather than nesting another.
    if (! dragging)
        binding.begin();

    dragging = true;
}

void PrecisionKnob::mouseDrag (const juce::MouseEvent& event)
{
    if (! dragging)
        return;

    const float heights = event.mods.isShiftDown() ? fineDragHeights : dragHeights;
    const float range = juce::jmax ((float) getHeight() * heights, minimumDragPixels);
    // Dragging up raises the value: on a 50-pixel knob the range spans 120 pixels, so moving up 60
    // from a start of 0.2 gives 0.7, and the result is clamped to 0..1.
    const float value = juce::jlimit (0.0f, 1.0f, dragStartValue + (dragStartY - event.position.y) / range);

    // The value goes into the gesture mouseDown opened, so the whole drag reaches the host as one
    // gesture.
    binding.setWithinGesture (value);
    refresh (true);
    repaint();
}

void PrecisionKnob::mouseUp (const juce::MouseEvent&)
{
    if (! dragging)
        return;

    binding.end();
    dragging = false;
}

void PrecisionKnob::mouseDoubleClick (const juce::MouseEvent&)
{
    const float defaultValue = parameter.getDefaultValue();

    if (dragging)
    {
        // The second press of the double-click has already opened the drag's gesture:
        // the reset goes into it and closes it, so the host never sees a nested one.
        binding.setWithinGesture (defaultValue);
        binding.end();
        dragging = false;
    }
    else
    {
        binding.setAsOneGesture (defaultValue);
    }

    refresh (true);
    repaint();
}

void PrecisionKnob::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    stepByWheel (event, wheel);
}

void PrecisionKnob::stepByWheel (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    // Wheel events are ignored mid-drag, so they never write outside the drag's open gesture;
    // inertial scrolling and zero movement are dropped too.
    if (dragging || wheel.deltaY == 0.0f || wheel.isInertial)
        return;

    valueEditor.finishEdit();

    const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (&parameter);

    if (ranged == nullptr)
        return;

    const auto value = computeWheelStep (wheelAccumulator, *ranged, valueName, event.mods, wheel);

    // No gesture is sent when the movement has not made a whole step or the step leaves the value
    // unchanged.
    if (! value.has_value() || *value == parameter.getValue())
        return;

    binding.setAsOneGesture (*value);
    refresh (true);
    repaint();
}

void PrecisionKnob::paint (juce::Graphics& g)
{
    const auto geometry = getKnobFaceGeometry (face.getBounds().toFloat(), parameter.getValue());
    const auto centre = geometry.centre;
    const float rb = geometry.bodyRadius, ra = geometry.arcRadius;

    const auto body = juce::Rectangle<float> (2.0f * rb, 2.0f * rb).withCentre (centre);
    g.setColour (juce::Colour (bodyColour));
    g.fillEllipse (body);
    g.setColour (juce::Colour (outlineColour));
    g.drawEllipse (body, geometry.outlineThickness);

    const juce::PathStrokeType arcStroke (geometry.arcThickness, juce::PathStrokeType::curved,
                                          juce::PathStrokeType::rounded);
    juce::Path track;
    track.addCentredArc (centre.x, centre.y, ra, ra, 0.0f, geometry.startAngle, geometry.endAngle, true);
    g.setColour (juce::Colour (trackColour));
    g.strokePath (track, arcStroke);

    juce::Path valueArc;
    // The full track is drawn first and the value arc over it with the same stroke, from the start
    // angle to the value angle.
    valueArc.addCentredArc (centre.x, centre.y, ra, ra, 0.0f, geometry.startAngle, geometry.valueAngle, true);
    g.setColour (juce::Colour (accentColour));
    g.strokePath (valueArc, arcStroke);

    g.setColour (juce::Colour (pointerColour));
    g.drawLine (geometry.pointer, geometry.pointerThickness);
}

void PrecisionKnob::resized()
{
    const int width = getWidth(), height = getHeight();
    // s scales the layout from a 129-unit design height, and px converts design units to pixels:
    // at height 129, px(8) is 8. The floor keeps s positive for a zero height.
    const float s = juce::jmax ((float) height / 129.0f, 0.01f);
    const bool captioned = caption.isNotEmpty();
    const auto px = [s] (float designUnits) { return juce::roundToInt (designUnits * s); };

    // The value text's height in design units.
    const int d = captioned ? juce::jlimit (14, 18, juce::roundToInt ((float) height / s * 0.14f))
                            : juce::jlimit (15, 21, juce::roundToInt ((float) height / s * 0.25f));

    // Because height / s is 129 unless the floor on s applies, d comes out 18 with a caption and
    // 21 without; the face gets the height left after reserving 39 or 27 design units for the
    // texts.
    const int reserved = captioned ? px ((float) d + 21.0f) : px ((float) d + 6.0f);
    // The face is square: the smaller of the remaining height and the width less 8 units, but
    // never under 12 units.
    const int side = juce::jmax (juce::jmin (height - reserved, width - px (8.0f)), px (12.0f));
    face.setBounds ((width - side) / 2, captioned ? px (7.0f) : px (2.0f), side, side);

    const int textWidth = juce::jmax (px (36.0f), width - (captioned ? px (22.0f) : px (10.0f)));
    const int textX = (width - textWidth) / 2;

    captionLabel.setBounds (textX, height - (captioned ? px ((float) d + 22.0f) : px ((float) d + 17.0f)), textWidth,
                            px (16.0f));
    // The caption font scales with the knob's width: 86 pixels wide gives 15, with a floor of 6.
    captionLabel.setFont (lookAndFeel.getUiFont (panelFontRole, juce::jmax ((float) width * 15.0f / 86.0f, 6.0f), false, false));

    valueEditor.setBounds (textX, height - (captioned ? px ((float) d + 5.0f) : px ((float) d)), textWidth, px ((float) d));

    // The value font is 0.56 of the text height clamped to 8..11 units: with d at 18 that is 10.08
    // units, times s.
    const auto font = lookAndFeel.getUiFont (panelFontRole, juce::jlimit (8.0f, 11.0f, 0.56f * (float) d) * s, false, false);

    if (valueEditor.getFont() != font)
        valueEditor.applyFontToAllText (font);
}
} // namespace lyr
