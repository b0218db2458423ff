/*
 * Shows a parameter as a caption above an editable value text, with a one-pixel rule along the
 * bottom. Typing and committing, or scrolling the wheel, writes the parameter as a single gesture
 * through the binding. The text is re-read whenever the parameter changes, but never while the
 * user is typing, and everything is sized from the component's height.
 */
#include "editor/widgets/ParameterReadout.h"

#include "editor/widgets/ParameterValueText.h"

namespace lyr
{
namespace
{
constexpr juce::uint32 valueTextColour = 0xfff3f1ec;
constexpr juce::uint32 labelColour = 0xffaeb5bd;
constexpr juce::uint32 ruleColour = 0xff3b4149;

// The role every control-panel text is set in.
constexpr int panelFontRole = 2;
} // namespace

ParameterReadout::ParameterReadout (juce::RangedAudioParameter& parameterToShow, const LyrLookAndFeel& lnf,
                                    const juce::String& id, const juce::String& labelText)
    : parameter (parameterToShow), lookAndFeel (lnf), parameterId (id), label (labelText)
{
    addAndMakeVisible (editor);
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::textColourId, juce::Colour (valueTextColour));
    editor.setIndents (0, 0);
    // The id is derived from the parameter id, so each readout's editor can be found by that
    // parameter.
    editor.setComponentID ("lyr-advanced-value-" + parameterId);

    editor.onCommit = [this] { commit(); };
    editor.onWheel = [this] (const juce::MouseEvent& event, const juce::MouseWheelDetails& details) {
        wheel (event, details);
    };
    // The callback given to configure re-reads the value text and repaints the readout.
    editor.configure (parameter, parameterId, [this] {
        refreshText();
        repaint();
    });

    refreshText();
}

ParameterReadout::~ParameterReadout() = default;

void ParameterReadout::refreshText()
{
    // Text the user is typing is never overwritten by the parameter's value.
    if (editor.isEditing())
        return;

    editor.setValueText (lookAndFeel.translate (formatParameterValue (parameter, parameterId)));
}

void ParameterReadout::commit()
{
    // Unparseable text leaves the parameter untouched; the refresh then puts the current value
    // back.
    if (const auto value = parseParameterText (parameter, parameterId, editor.getText()))
        binding.setAsOneGesture (*value);

    refreshText();
}

void ParameterReadout::wheel (const juce::MouseEvent& event, const juce::MouseWheelDetails& details)
{
    // Horizontal-only and inertial scrolls are ignored.
    if (details.deltaY == 0.0f || details.isInertial)
        return;

    // Any open edit is ended first, so that text typed but not committed does not remain shown
    // over the new value.
    editor.finishEdit();

    const auto value = computeWheelStep (wheelAccumulator, parameter, parameterId, event.mods, details);

    // Skipping an unchanged value avoids sending the host an empty gesture at either end of the
    // range.
    if (! value.has_value() || *value == parameter.getValue())
        return;

    binding.setAsOneGesture (*value);
    refreshText();
    repaint();
}

void ParameterReadout::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& details)
{
    wheel (event, details);
}

void ParameterReadout::visibilityChanged()
{
    // Hiding the readout ends any edit, so an unfinished edit does not remain open in a component
    // that is no longer shown.
    if (! isShowing())
        editor.finishEdit();
}

void ParameterReadout::paint (juce::Graphics& g)
{
    // Lengths are scaled against a design height of 51. At that height the label is 12 px in the
    // top 15 px, the value text runs from 18 to 47, and the rule fills the last row.
    const float u = (float) getHeight() / 51.0f;
    g.setColour (juce::Colour (labelColour));
    g.setFont (lookAndFeel.getUiFont (panelFontRole, 12.0f * u, false, false));
    g.drawText (lookAndFeel.translate (label), juce::Rectangle<int> (0, 0, getWidth(), juce::roundToInt (15.0f * u)),
                juce::Justification::centredLeft, true);

    if (getWidth() > 0)
    {
        g.setColour (juce::Colour (ruleColour));
        g.fillRect (0, getHeight() - 1, getWidth(), 1);
    }
}

void ParameterReadout::resized()
{
    const float u = (float) getHeight() / 51.0f;
    const auto font = lookAndFeel.getUiFont (panelFontRole, 18.0f * u, false, false);

    // The font is reapplied only when it actually changes.
    if (editor.getFont() != font)
        editor.applyFontToAllText (font);

    editor.setBounds (0, juce::roundToInt (18.0f * u), getWidth(), juce::roundToInt (29.0f * u));
}
} // namespace lyr
