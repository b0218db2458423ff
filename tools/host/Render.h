#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace lyr::host
{
// A short phrase for demos and tests: a few chords and a melody with the sustain pedal.
juce::MidiMessageSequence builtInPhrase();

// Reads the first track (all tracks merged) of a standard MIDI file with times in seconds.
juce::String loadMidiFile (const juce::File& file, juce::MidiMessageSequence& out);

struct RenderResult
{
    juce::AudioBuffer<float> audio;
    double wallSeconds = 0.0;
    double realtimeFactor = 0.0; // audio seconds per wall-clock second
};

// Plays the sequence (times in seconds) through the instance block by block, with
// sample-accurate event offsets, for the given length. The instance must already be
// prepared at this rate and block size.
RenderResult render (juce::AudioPluginInstance& instance, const juce::MidiMessageSequence& midi, double sampleRate,
                     int blockSize, double seconds);

// Prepares the instance for stereo output at the rate and block size.
void prepareStereo (juce::AudioPluginInstance& instance, double sampleRate, int blockSize);

juce::String writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate);
} // namespace lyr::host
