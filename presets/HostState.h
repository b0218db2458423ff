#pragma once

#include "shared/Preset.h"
#include "shared/ReservedIds.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <optional>

namespace lyr
{
// The host's state blob: a "LYR_STATE" value tree in JUCE's value-tree stream form,
// schema version 15, with the program selection, a copy of the parameter tree and the
// selection that lets a restore bring back the same preset, project, bank mapping and
// speaker responses.
struct SavedState
{
    int schemaVersion = 15;
    int currentProgram = -1; // library index
    int hostProgram = 0;
    juce::String currentProgramId;
    juce::String activePresetId { "unassigned" };
    juce::String activeProjectId; // written, never read back
    juce::String requestedProjectId;
    int64_t activeProjectSourceRevision = 0; // written, never read back
    juce::String requestedBankId { reservedIds::silentBank };
    juce::String loadedBankId; // written, never read back
    SampleMapping requestedMapping;
    juce::String activePresetJson;
    juce::String nearSpeakerIrId; // empty: not saved
    juce::String farSpeakerIrId;  // empty: not saved
    juce::ValueTree parameters;   // type "PARAMETERS", one "PARAM" per parameter

    // Read only: the saved preset asks the reducer to follow the host's rate.
    bool reducerRateFollowsHost = false;
};

// Serialises the tree, properties in the writer's fixed order. Pure; throws only
// std::bad_alloc.
juce::MemoryBlock writeState (const SavedState& state);

// Reads, migrates and strictly checks a blob against the live parameter layout:
// `liveTree` is a copy of the live parameter tree (the migration's templates) and
// `parameters` gives the ranges. Empty when anything is inconsistent: size outside
// 1 byte .. 8 MiB, a malformed stream, another root type, a newer schema, an
// unreadable or mismatched mapping, a missing or repeated parameter tree, a failed
// migration or a failed check. Takes no lock and touches no processor state.
[[nodiscard]] std::optional<SavedState> parseSavedState (const void* data, int sizeInBytes, const juce::ValueTree& liveTree,
                                                         const juce::AudioProcessorValueTreeState& parameters);

// The first child of a saved parameter tree whose "id" is `id`; invalid when none.
juce::ValueTree findSavedParameter (const juce::ValueTree& parameters, const juce::String& id);
} // namespace lyr
