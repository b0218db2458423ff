#pragma once

#include "shared/Preset.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace lyr
{
// Writes a preset's sixty-six tone values into the parameters of the same ids.
// Returns an empty text on success; on failure (an invalid preset, or a tree that
// lacks one of the ids) returns the message and changes no parameter.
// Message thread, inside a parameter transaction: setValueNotifyingHost informs the
// host and the parameter listeners synchronously. With gestures, every write is
// bracketed by begin/end change gestures on all sixty-six parameters.
[[nodiscard]] juce::String applyToneToParameters (const Preset& preset, juce::AudioProcessorValueTreeState& parameters,
                                                  bool withGestures);
} // namespace lyr
