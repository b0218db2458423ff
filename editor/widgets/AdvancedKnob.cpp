/*
 * Lays out a PrecisionKnob in an 86 by 129 design box centred across the component. The translated
 * label is painted over the knob's blank caption, in a band from 89 to 105 design units down.
 */
#include "editor/widgets/AdvancedKnob.h"

namespace lyr
{
namespace
{
constexpr juce::uint32 labelColour = 0xfff3f5f7;

// The role every control-panel text is set in.
constexpr int panelFontRole = 2;
} // namespace

AdvancedKnob::AdvancedKnob (juce::AudioProcessorParameter& parameter, const LyrLookAndFeel& lnf,
                            const juce::String& parameterId, const juce::String& labelText)
    : knob (parameter, lnf, parameterId, " "), lookAndFeel (lnf), label (labelText)
{
    // The one-blank caption keeps the captioned layout; the label is painted over it.
    knob.usesParameterFormatting = true;
    knob.refresh (true);
    addAndMakeVisible (knob);
}

AdvancedKnob::~AdvancedKnob() = default;

void AdvancedKnob::resized()
{
    // At a height of 129 the knob is 86 wide, so a 120-wide component places it at x = 17.
    const float knobWidth = (float) getHeight() / 129.0f * 86.0f;
    knob.setBounds (juce::roundToInt (((float) getWidth() - knobWidth) / 2.0f), 0, juce::roundToInt (knobWidth),
                    getHeight());
}

void AdvancedKnob::paintOverChildren (juce::Graphics& g)
{
    const float u = (float) getHeight() / 129.0f;
    g.setColour (juce::Colour (labelColour));
    g.setFont (lookAndFeel.getUiFont (panelFontRole, 15.0f * u, false, false));
    // The label is translated at paint time rather than stored translated.
    g.drawText (lookAndFeel.translate (label),
                juce::Rectangle<int> (0, juce::roundToInt (89.0f * u), getWidth(), juce::roundToInt (16.0f * u)),
                juce::Justification::centred, true);
}
} // namespace lyr
