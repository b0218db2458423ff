#pragma once

// The factory project's four speaker impulse responses, synthesised from filter
// models: "1" and "1f" are the small plastic speaker of a home keyboard heard close
// up and from across a room, "2" and "2f" the same for a cabinet speaker with a wider,
// flatter response. The near responses are mono and short; the far ones are stereo
// and carry the room (reflections and a decaying diffuse tail).

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace lyr::factory
{
struct FactoryImpulseResponse
{
    juce::String id;
    juce::String displayName;
    double sampleRate = 48000.0;
    juce::AudioBuffer<float> samples;
};

// In project order: "1", "1f", "2", "2f".
std::vector<FactoryImpulseResponse> makeSpeakerImpulseResponses();
} // namespace lyr::factory
