#pragma once

#include "editor/panel/ParameterPageLayout.h"
#include "editor/text/LyrLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

namespace lyr
{
// The control of one row of an advanced page, by the row's style: a readout, a knob,
// a choice or a dot toggle over the row's parameter.
std::unique_ptr<juce::Component> makeRowComponent (const PageRowSpec& spec, juce::AudioProcessorValueTreeState& parameters,
                                                   LyrLookAndFeel& lookAndFeel, std::array<int, 4> speakerPairIndices);

// Brings a row's control in step with its parameter's value.
void refreshRowComponent (juce::Component& component, RowStyle style);
} // namespace lyr
