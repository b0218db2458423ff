#pragma once

#include "library/ProjectModel.h"
#include "library/ProjectSampleGroups.h"
#include "shared/Preset.h"
#include "shared/ReservedIds.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace lyr
{
// Where one speaker impulse response lies in the project's impulse-response block
// and what it is. Its payload holds frames x channels little-endian float32 values,
// interleaved by frame.
struct ImpulseResponseRecord
{
    juce::String id;
    juce::String displayName;
    double sourceSampleRate = 44100.0;
    int32_t channels = 0;
    int32_t frames = 0;
    uint64_t payloadOffset = 0;
    uint64_t payloadBytes = 0;
    uint32_t crc32 = 0;
    juce::String sourceUri;
    juce::String licenseSpdx;
    juce::String copyrightNotice;
};

// What reading a project's catalog yields: everything but the decoded bank and the
// impulse-response samples. A plain value owned by the reader's caller.
struct ProjectCatalog
{
    int32_t schemaVersion = 1;
    ProjectModel model;
    std::vector<ImpulseResponseRecord> impulseResponses;
    std::vector<Preset> presets;
    std::vector<SampleGroup> sampleGroups;
    juce::String currentPresetId;
    uint64_t fileSize = 0;
    uint64_t catalogSize = 0;
    uint64_t comboSize = 0;
    uint64_t irBlockSize = 0;
    uint64_t headerFingerprint = 0;
};

// The most impulse-response records a project may hold: a speaker index is 0..15
// and 0 is "identity".
constexpr size_t maxProjectImpulseResponses = 15;

// The speaker id that needs no impulse response.
inline const char* const identitySpeakerIrId = reservedIds::identitySpeakerIr;

// The speaker index of `id` among `records`: 0 for "identity", k + 1 for the first
// record k with that id, -1 when nothing matches.
int indexOfSpeakerIrRecord (const std::vector<ImpulseResponseRecord>& records, const juce::String& id);
} // namespace lyr
