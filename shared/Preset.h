#pragma once

#include "shared/ReservedIds.h"
#include "shared/ToneParameters.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace lyr
{
// One region of a sample mapping: which object of the encrypted bank sounds over
// which keys and velocities, and how it is tuned, looped and shaped.
// A plain value; every function on it runs on the caller's thread and keeps no state.
struct SampleMappingRegion
{
    juce::String encryptedObjectId;
    juce::String releaseObjectId; // carried and length-checked, never read from or written to JSON
    int keyLow = 0;
    int keyHigh = 127;
    int velocityLow = 1;
    int velocityHigh = 127;
    int rootMidiNote = 60;
    int coarseTuneSemitones = 0;
    float tuneCents = 0.0f;
    float gainDb = 0.0f;
    bool loopEnabled = false;
    int loopStartFrame = 0;
    int loopEndFrame = 0;
    int loopCrossfadeFrames = 0;
    float volumeEnvelopeAttackMultiplier = 1.0f;
    float volumeEnvelopeDecayMultiplier = 1.0f;
    float volumeEnvelopeSustainMultiplier = 1.0f;
    float volumeEnvelopeReleaseMultiplier = 1.0f;
    float filterEnvelopeAttackMultiplier = 1.0f;
    float filterEnvelopeDecayMultiplier = 1.0f;
    float filterEnvelopeSustainMultiplier = 1.0f;
    float filterEnvelopeReleaseMultiplier = 1.0f;
};

// The regions of one encrypted bank that a preset plays.
struct SampleMapping
{
    static constexpr int maxRegions = 4096;

    juce::String encryptedBankId;
    std::vector<SampleMappingRegion> regions;

    // Empty when valid, else the first failure.
    juce::String validate() const;

    // A new "sampleMapping" object, keys in their fixed order.
    juce::var toVar() const;
};

// What the library hands out, the host sees as a program and the processor activates.
// A plain value (copyable and movable); it owns no resources and has no thread affinity.
struct Preset
{
    static constexpr int originBuiltIn = 0;
    static constexpr int originUser = 1;

    int schemaVersion = 1;
    juce::String id;
    juce::String displayName;
    int origin = originUser;
    juce::String speakerIrId { reservedIds::identitySpeakerIr };
    juce::String farSpeakerIrId { reservedIds::identitySpeakerIr };
    SampleMapping sampleMapping;
    ToneParameters audio;
    bool reducerSampleRateFollowsHost = false;

    // Empty when valid, else the first failure.
    juce::String validate() const;

    // A new preset object, keys in their fixed order.
    juce::var toVar() const;
};

// True when every tone value lies in the range a stored preset may hold.
bool toneValuesInRange (const ToneParameters& tone);

// Field-by-field equality; floats compare exactly, so a NaN never equals itself.
bool sameToneValues (const ToneParameters& a, const ToneParameters& b);

bool operator== (const SampleMappingRegion& a, const SampleMappingRegion& b);
bool operator== (const SampleMapping& a, const SampleMapping& b);
bool operator== (const Preset& a, const Preset& b);
inline bool operator!= (const SampleMappingRegion& a, const SampleMappingRegion& b) { return ! (a == b); }
inline bool operator!= (const SampleMapping& a, const SampleMapping& b) { return ! (a == b); }
inline bool operator!= (const Preset& a, const Preset& b) { return ! (a == b); }
} // namespace lyr
