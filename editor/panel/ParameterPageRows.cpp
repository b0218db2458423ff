#include "editor/panel/ParameterPageRows.h"

#include "editor/widgets/AdvancedKnob.h"
#include "editor/widgets/DotToggle.h"
#include "editor/widgets/ParameterReadout.h"
#include "editor/widgets/PrecisionChoice.h"
#include "editor/widgets/SpeakerPairChoice.h"

namespace lyr
{
std::unique_ptr<juce::Component> makeRowComponent (const PageRowSpec& spec, juce::AudioProcessorValueTreeState& parameters,
                                                   LyrLookAndFeel& lookAndFeel, std::array<int, 4> speakerPairIndices)
{
    auto* parameter = parameters.getParameter (spec.parameterId);

    // A row without its parameter stays an empty place rather than a control on nothing.
    if (parameter == nullptr)
        return std::make_unique<juce::Component>();

    switch (spec.style)
    {
        case RowStyle::knob:
        {
            auto knob = std::make_unique<AdvancedKnob> (*parameter, lookAndFeel, spec.parameterId, spec.label);
            knob->getKnob().setEditorIds ("lyr-advanced-" + juce::String (spec.parameterId), spec.label);
            return knob;
        }

        case RowStyle::readout:
            return std::make_unique<ParameterReadout> (*parameter, lookAndFeel, spec.parameterId, spec.label);

        case RowStyle::choice:
            return std::make_unique<PrecisionChoice> (*parameter, lookAndFeel, spec.parameterId);

        case RowStyle::toggle:
        {
            auto toggle = std::make_unique<DotToggle> (*parameter, false);

            if (juce::String (spec.parameterId) == "irEnabled")
                toggle->onTurnOn = [&parameters, speakerPairIndices] {
                    applyDefaultSpeakerPair (parameters, [speakerPairIndices] { return speakerPairIndices; });
                };

            return toggle;
        }
    }

    return std::make_unique<juce::Component>();
}

void refreshRowComponent (juce::Component& component, RowStyle style)
{
    if (style == RowStyle::knob)
    {
        if (auto* knob = dynamic_cast<AdvancedKnob*> (&component))
            knob->getKnob().refresh (false);
    }
    else if (style == RowStyle::readout)
    {
        if (auto* readout = dynamic_cast<ParameterReadout*> (&component))
            readout->refreshText();
    }
}
} // namespace lyr
