#pragma once

#include "editor/panel/ParameterPageLayout.h"
#include "editor/text/LyrLookAndFeel.h"
#include "editor/widgets/ParameterBinding.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

namespace lyr
{
// A row's control and the view in it that shows the parameter's value again when it
// changed: the readout, or the knob inside a knob row. Choices and dot toggles read
// their parameter as they paint and have none; a repaint brings them in step.
struct RowControl
{
    std::unique_ptr<juce::Component> component;
    IParameterView* view = nullptr;
};

// The control of one row of an advanced page, by the row's style: a readout, a knob,
// a choice or a dot toggle over the row's parameter.
RowControl makeRowComponent (const PageRowSpec& spec, juce::AudioProcessorValueTreeState& parameters,
                             LyrLookAndFeel& lookAndFeel, std::array<int, 4> speakerPairIndices);
} // namespace lyr
