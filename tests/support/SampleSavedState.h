#pragma once

#include "presets/HostState.h"

namespace lyr::test
{
// A state with every field the writer stores set to something other than its default,
// both speaker responses selected, the preset text empty.
inline SavedState sampleSavedState (const juce::ValueTree& parameters)
{
    SavedState state;
    state.currentProgram = 7;
    state.hostProgram = 3;
    state.currentProgramId = "preset.seven";
    state.activePresetId = "preset.seven";
    state.activeProjectId = "project.a";
    state.requestedProjectId = "project.a";
    state.activeProjectSourceRevision = -42;
    state.requestedBankId = "bank.a";
    state.loadedBankId = "bank.a";
    state.requestedMapping.encryptedBankId = "bank.a";
    state.activePresetJson = {};
    state.nearSpeakerIrId = "1";
    state.farSpeakerIrId = "2f";
    state.parameters = parameters.createCopy();
    return state;
}
} // namespace lyr::test
