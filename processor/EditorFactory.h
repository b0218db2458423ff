#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

class VeloranOpalKeysAudioProcessor;

namespace lyr
{
// Makes the processor's editor. The plug-in's entry point installs one, so nothing
// below the editor layer includes editor code; an empty factory makes no editor.
using EditorFactory = std::function<juce::AudioProcessorEditor*(VeloranOpalKeysAudioProcessor&)>;
} // namespace lyr
