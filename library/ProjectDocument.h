#pragma once

#include "library/ComboDocument.h"
#include "library/ProjectModel.h"
#include "library/ProjectSampleGroups.h"
#include "shared/Preset.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace lyr
{
// One speaker impulse response of a project, decoded from its float32 payload.
struct ImpulseResponseAsset
{
    juce::String id;
    juce::String displayName;
    juce::AudioBuffer<float> samples; // channels x frames
    double sourceSampleRate = 44100.0;
    juce::String sourceUri;
    juce::String licenseSpdx;
    juce::String copyrightNotice;
};

// The bytes of one project file held in memory.
using ProjectSourceImage = juce::MemoryBlock;

// A whole decoded project: the catalog's content, the embedded container's bank and
// tone, and the speaker impulse responses as float buffers.
//
// Owns everything it holds; movable, not copyable (the bank is owned once). It
// belongs to the thread that decodes, validates or writes it (the message thread in
// the plug-in) until activation hands its bank on; nothing in it is shared.
struct ProjectDocument
{
    int32_t schemaVersion = 1;
    ProjectModel model;
    ComboDocument combo;
    std::vector<ImpulseResponseAsset> impulseResponses;
    std::vector<Preset> presets;
    std::vector<SampleGroup> sampleGroups;
    juce::String currentPresetId;

    // The speaker index of `id`: 0 for "identity" (with or without assets), k + 1 for
    // the first asset k with that id, -1 for any other id.
    int indexOfSpeakerIr (const juce::String& id) const;

    // The preset whose id equals currentPresetId, or null.
    const Preset* findCurrentPreset() const;
};
} // namespace lyr
