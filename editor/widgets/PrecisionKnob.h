#pragma once

#include "editor/text/LyrLookAndFeel.h"
#include "editor/widgets/DoubleClickValueEditor.h"
#include "editor/widgets/ParameterBinding.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace lyr
{
// Where a knob face of the given bounds draws its parts (pixels; angles in radians,
// clockwise from 12 o'clock): f = max(min(w, h), 12).
struct KnobFaceGeometry
{
    juce::Point<float> centre;
    float bodyRadius = 0.0f;       // 0.37 f
    float arcRadius = 0.0f;        // 0.49 f
    float outlineThickness = 0.0f; // max(0.018 f, 0.8)
    float arcThickness = 0.0f;     // max(0.045 f, 1.2), track and value arc
    float pointerThickness = 0.0f; // max(0.028 f, 1)
    float startAngle = 0.0f;       // 1.25 pi
    float endAngle = 0.0f;         // 2.75 pi
    float valueAngle = 0.0f;       // start + 1.5 pi x value (value clamped to 0..1)
    juce::Line<float> pointer;     // from 0.25 to 0.72 of the body radius along the value angle
};

KnobFaceGeometry getKnobFaceGeometry (juce::Rectangle<float> faceBounds, float normalisedValue) noexcept;

// Whether a knob's value text carries the parameter's knob unit. The tuning knobs
// stand in one place and take turns (LinkedPitchKnob): only the unit tells them apart,
// where a knob that stands alone leaves it to its caption.
enum class KnobValueUnit
{
    omitted,
    shown
};

// The control panel's rotary control: a knob face with a 270-degree value arc, an
// optional caption and the value text below. A vertical drag turns it (2.4 knob
// heights sweep the range, 12 with shift, never less than 80 pixels), the wheel
// steps it, a double-click on the face resets it, and the value text takes drags,
// wheel steps and typed values. Each drag, wheel step, reset and typed value is one
// change gesture the host sees.
//
// Threads: message thread only.
class PrecisionKnob : public juce::Component,
                      public IParameterView
{
public:
    // `parameter` and `lookAndFeel` are borrowed and must outlive the knob. The value
    // name is the parameter's id; the caption is English, drawn translated, and may be
    // empty (then the value text gets a box of its own).
    PrecisionKnob (juce::AudioProcessorParameter& parameter, const LyrLookAndFeel& lookAndFeel,
                   const juce::String& valueName, const juce::String& caption,
                   KnobValueUnit valueUnit = KnobValueUnit::omitted);
    ~PrecisionKnob() override;

    // Shows and reads values as the parameter pages' rows do (units, "Continuous",
    // typed unit words) instead of the knob's plain numbers. Refresh after changing it.
    bool usesParameterFormatting = false;

    // Names the face, the caption and the value text for layout tooling.
    void setEditorIds (const juce::String& id, const juce::String& name);

    // Catches up with the parameter and the language. Unless forced, text being typed
    // is left alone; the knob's own changes force it.
    void refresh (bool force);

    // Catches up unforced: text being typed stays.
    void refreshFromParameter() override { refresh (false); }

    const juce::String& getValueName() const noexcept { return valueName; }
    bool isDragging() const noexcept { return dragging; }
    juce::Component& getFace() noexcept { return face; }
    juce::Label& getCaptionLabel() noexcept { return captionLabel; }
    DoubleClickValueEditor& getValueEditor() noexcept { return valueEditor; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

private:
    juce::String buildValueText() const;
    void commitTypedText();
    void stepByWheel (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel);

    juce::AudioProcessorParameter& parameter;
    ParameterBinding binding { parameter };
    const LyrLookAndFeel& lookAndFeel;
    float lastValue;
    juce::String valueName;
    juce::String caption;
    KnobValueUnit valueUnit;
    juce::Component face;
    juce::Label captionLabel;
    DoubleClickValueEditor valueEditor;
    double wheelAccumulator = 0.0;
    float dragStartY = 0.0f;
    float dragStartValue = 0.0f;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PrecisionKnob)
};
} // namespace lyr
