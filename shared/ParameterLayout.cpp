/*
 * Builds the host parameter layout from the tone parameter table, turning each row into the JUCE
 * parameter its kind names; the layout keeps the table's order.
 */
#include "shared/ParameterLayout.h"

#include "shared/ParameterTable.h"

namespace lyr
{
namespace
{
std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParameterSpec& spec)
{
    const juce::ParameterID id { spec.id, 1 };
    const auto name = juce::String::fromUTF8 (spec.displayName);
    const auto label = juce::String::fromUTF8 (spec.label);

    switch (spec.kind)
    {
        case ParameterKind::Float:
        {
            juce::NormalisableRange<float> range (spec.minimum, spec.maximum, spec.interval);

            // A zero centre leaves the range linear; otherwise the centre lands at half travel,
            // e.g. attackMs runs 0.1 to 5000 ms with centre 50, so the knob's midpoint reads 50
            // ms.
            if (spec.skewCentre > 0.0f)
                range.setSkewForCentre (spec.skewCentre);

            return std::make_unique<juce::AudioParameterFloat> (
                id, name, range, spec.defaultValue, juce::AudioParameterFloatAttributes().withLabel (label));
        }

        case ParameterKind::Int:
            // The bounds and default are cast to int, which truncates them; the row's interval is
            // not used.
            return std::make_unique<juce::AudioParameterInt> (
                id, name, (int) spec.minimum, (int) spec.maximum, (int) spec.defaultValue,
                juce::AudioParameterIntAttributes().withLabel (label));

        case ParameterKind::Bool:
            // Only the default matters here: 0.5 or more starts the switch on.
            return std::make_unique<juce::AudioParameterBool> (id, name, spec.defaultValue >= 0.5f);

        case ParameterKind::Choice:
        {
            juce::StringArray choices;

            for (int i = 0; i < spec.numChoices; ++i)
                choices.add (juce::String::fromUTF8 (spec.choices[i]));

            // The list comes from the row's strings and count, not from its minimum and maximum;
            // the default is an index into that list.
            return std::make_unique<juce::AudioParameterChoice> (id, name, choices, (int) spec.defaultValue);
        }
    }

    jassertfalse;
    return {};
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& spec : toneParameterTable())
        layout.add (makeParameter (spec));

    return layout;
}
} // namespace lyr
