#pragma once

#include "shared/ParameterLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace lyr::test
{
// A parameter tree "PARAMETERS" without the rest of the processor: no loader thread,
// no library, no timers. By default the instrument's sixty-six parameters; any other
// layout makes a foreign or damaged tree. Message thread only, like the tree it hosts.
struct ParameterTreeHost : juce::AudioProcessor
{
    explicit ParameterTreeHost (juce::AudioProcessorValueTreeState::ParameterLayout layout = lyr::createParameterLayout())
        : tree (*this, nullptr, "PARAMETERS", std::move (layout))
    {
    }

    const juce::String getName() const override { return "parameter tree host"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState tree;
};
} // namespace lyr::test
