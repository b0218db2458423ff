#pragma once

#include "shared/ImpulseResponseLimits.h"
#include "shared/ReservedIds.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

namespace lyr
{
// One loudspeaker impulse response as a project supplies it. Plain data: built and
// validated on the message thread, then owned by a speaker stage.
struct SpeakerImpulseResponse
{
    juce::String id;
    juce::String name;                // display name
    juce::AudioBuffer<float> samples; // channels x frames
    double sampleRate = 44100.0;

    static constexpr const char* identityId = reservedIds::identitySpeakerIr;

    // The reserved unit impulse: stereo, one frame of 1.0 at the given rate, so that
    // convolving with it at that same rate changes nothing.
    static SpeakerImpulseResponse makeIdentity (double rate);

    bool isIdentity() const { return id == identityId; }
};

using SpeakerImpulseResponseList = std::vector<SpeakerImpulseResponse>;

// The first problem of a list as a message, or an empty text when the list is valid.
// Reads every sample; never throws beyond allocation failure.
[[nodiscard]] juce::String validateImpulseResponses (const SpeakerImpulseResponseList& responses);

// The longest response other than "identity", in seconds (0 when there is none).
double longestImpulseResponseSeconds (const SpeakerImpulseResponseList& responses);
} // namespace lyr
