#pragma once

// The factory presets' levels, set from what they sound like: every preset is played
// through its own signal chain on the hardest playings and the reference phrase
// (tests/support/FactoryReferencePlaying.h), then its master gain is set so that the
// phrase reaches the common loudness. The true peak of every hard playing must then
// still stay below the ceiling, with a margin for the host's own rendering; and every
// preset's velocity response must keep to its design
// (tests/support/FactoryVelocityDesigns.h).

#include "factory/FactoryProject.h"
#include "support/FactoryReferencePlaying.h"

#include <vector>

namespace lyr::factory
{
struct PresetLevels
{
    // One per reference::headroomPlayings, in its order.
    std::vector<double> truePeaksDbtp;
    double chordsDcDbfs = 0.0; // over the held chord of the fortissimo
    double phraseLufs = 0.0;
    double phraseCorrelation = 0.0; // left against right over the phrase
};

PresetLevels measurePresetLevels (const FactoryProjectContent& content, const Preset& preset);

// The highest of the hard playings' true peaks.
double loudestTruePeakDbtp (const PresetLevels& levels);

// Sets every preset's masterGainDb. Empty on success, else why a preset cannot reach
// the common loudness within the peak ceiling.
juce::String balancePresetLevels (FactoryProjectContent& content);

struct VelocityResponse
{
    int key = 0;
    double rangeDb = 0.0;
    double largestStepDb = 0.0;
    int largestStepAt = 0;
    reference::BrightnessSweep brightness;      // of the spectral centroid, as the tests read it
    reference::BrightnessSweep powerBrightness; // weighted by power, for comparison
    double softestFallDb = 0.0;                 // how much quieter a soft velocity is than the one below
};

// One note at every velocity, for each of the reference sweep's keys.
std::vector<VelocityResponse> measureVelocityResponse (const FactoryProjectContent& content, const Preset& preset);

// Empty when every preset's velocity response spans its designed range without a step
// a player hears, and its softest velocities rise, else which presets do not.
juce::String checkVelocityResponses (const FactoryProjectContent& content);

// Empty when every preset sounds on every key of the reference's keyboard at every
// velocity of its table, else which keys and velocities stay silent.
juce::String checkStruckKeysSound (const FactoryProjectContent& content);
} // namespace lyr::factory
