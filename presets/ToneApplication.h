#pragma once

#include "engine/ToneParameterReader.h"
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

// The tone a restored program carries: the value of `preset` wherever the parameter's
// cell holds exactly what writing that value leaves there, the cell's value wherever it
// differs (the host changed the parameter). A restore thus keeps the preset's values as
// they were saved instead of their round trip through the parameters' normalisation,
// and a state whose parameters differ from its preset still describes what it plays.
// The standard-pitch inputs the mode does not name follow the one it names, so they
// count as the preset's while the mode and the named input do. Reads the cells only.
[[nodiscard]] ToneParameters readPresetToneFromCells (const ToneParameters& preset, const ToneParameterCells& cells,
                                                      const juce::AudioProcessorValueTreeState& parameters);
} // namespace lyr
