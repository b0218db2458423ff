/*
 * Turns one advanced-page row spec into its control. It looks the parameter up by id, then builds
 * a knob, readout, choice or dot toggle by the row's style. Knob and readout rows also return the
 * IParameterView to refresh when the value changes. A missing parameter yields an empty
 * placeholder component.
 */
#include "editor/panel/ParameterPageRows.h"

#include "editor/widgets/AdvancedKnob.h"
#include "editor/widgets/DotToggle.h"
#include "editor/widgets/ParameterReadout.h"
#include "editor/widgets/PrecisionChoice.h"
#include "editor/widgets/SpeakerPairChoice.h"

namespace lyr
{
RowControl makeRowComponent (const PageRowSpec& spec, juce::AudioProcessorValueTreeState& parameters,
                             LyrLookAndFeel& lookAndFeel, std::array<int, 4> speakerPairIndices)
{
    auto* parameter = parameters.getParameter (spec.parameterId);

    // A row without its parameter stays an empty place rather than a control on nothing.
    if (parameter == nullptr)
        return { std::make_unique<juce::Component>() };

    switch (spec.style)
    {
        case RowStyle::knob:
        {
            auto knob = std::make_unique<AdvancedKnob> (*parameter, lookAndFeel, spec.parameterId, spec.label);
            // Editor ids take the form "lyr-advanced-" followed by the parameter id, so each knob
            // gets its own id.
            knob->getKnob().setEditorIds ("lyr-advanced-" + juce::String (spec.parameterId), spec.label);
            IParameterView* view = &knob->getKnob();
            return { std::move (knob), view };
        }

        case RowStyle::readout:
        {
            auto readout = std::make_unique<ParameterReadout> (*parameter, lookAndFeel, spec.parameterId, spec.label);
            IParameterView* view = readout.get();
            return { std::move (readout), view };
        }

        case RowStyle::choice:
            return { std::make_unique<PrecisionChoice> (*parameter, lookAndFeel, spec.parameterId) };

        case RowStyle::toggle:
        {
            auto toggle = std::make_unique<DotToggle> (*parameter, false);

            // Only the speaker IR switch gets this hook. The indices are captured by value, but
            // `parameters` is captured by reference and must outlive the toggle.
            if (juce::String (spec.parameterId) == "irEnabled")
                toggle->onTurnOn = [&parameters, speakerPairIndices] {
                    applyDefaultSpeakerPair (parameters, [speakerPairIndices] { return speakerPairIndices; });
                };

            return { std::move (toggle) };
        }
    }

    // Reached only for a style value outside the enum's four named cases.
    return { std::make_unique<juce::Component>() };
}
} // namespace lyr
