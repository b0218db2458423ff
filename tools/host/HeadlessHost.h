#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace lyr::host
{
// Loads a VST3 bundle through JUCE's hosting, as a host does, on the calling thread,
// which must be JUCE's message thread (a ScopedJuceInitialiser_GUI on main).
struct LoadedPlugin
{
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

juce::File defaultBundle();

// Empty error on success.
juce::String loadPlugin (const juce::File& bundle, double sampleRate, int blockSize, LoadedPlugin& out);
} // namespace lyr::host
