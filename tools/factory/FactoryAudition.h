#pragma once

// Plays each factory preset through the instrument's own signal chain (voices,
// reducer, reverb, speaker stage, saturation, master gain) and measures the result,
// so that levels can be balanced and the presets compared without a host.

#include "factory/FactoryProject.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace lyr::factory
{
struct PresetAudition
{
    juce::String presetName;
    juce::AudioBuffer<float> audio; // stereo, at auditionRate
    double rmsDb = 0.0;             // over the held chord
    double peakDb = 0.0;
    double centroidHz = 0.0; // spectral centroid of the held chord
};

constexpr double auditionRate = 48000.0;

// Plays the sequence (times in seconds) through the preset's signal chain from a
// clean start, at auditionRate.
juce::AudioBuffer<float> renderPreset (const FactoryProjectContent& content, const Preset& preset,
                                       const juce::MidiMessageSequence& midi, double seconds);

// A short phrase per preset: a soft low note, a loud chord held and released, a high note.
std::vector<PresetAudition> auditionPresets (const FactoryProjectContent& content);
} // namespace lyr::factory
