#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace lyr
{
// The sixty-six host parameters, in table order, each with version hint 1.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
} // namespace lyr
