#include "presets/HostStateService.h"

#include "presets/StateMigration.h"
#include "presets/WrittenJsonTexts.h"
#include "shared/PresetJson.h"

namespace lyr
{
namespace
{
int roundedParameter (const juce::ValueTree& parameterState, const char* id)
{
    const auto node = findSavedParameter (parameterState, id);
    return node.isValid() ? (int) std::nearbyint ((float) (double) node.getProperty ("value")) : 0; // ties to even
}

// The preset text with the tone the parameters hold now in place of the one it was
// activated with, so that a blob never carries two different tones after an edit. A
// restore takes the tone from the parameters and only the mapping and the host-rate
// flag from this text, so nothing a reader does changes; a text that is no preset
// object stays as it is.
juce::String withTone (const juce::String& presetJson, const ToneParameters& tone)
{
    if (presetJson.isEmpty())
        return presetJson;

    auto preset = juce::JSON::parse (presetJson);
    auto* object = preset.getDynamicObject();

    if (object == nullptr || ! object->hasProperty ("audio"))
        return presetJson;

    object->setProperty ("audio", toneParametersToVar (tone));
    return juce::JSON::toString (preset, false, 15);
}
} // namespace

void HostStateService::copyCachedState (juce::MemoryBlock& destination) const
{
    const juce::ScopedLock lock (cachedStateLock);

    try
    {
        destination = cachedState;
    }
    catch (...)
    {
        destination.reset();
    }
}

void HostStateService::keepStateBeforeTransaction()
{
    if (! keepsStateForTransactions.load())
        return;

    bool kept = false;

    {
        const juce::ScopedLock cacheLock (cachedStateLock);
        kept = ! cachedState.isEmpty();
    }

    if (! kept)
    {
        juce::MemoryBlock blob;
        getStateInformation (blob);
    }
}

SavedState HostStateService::captureState()
{
    SavedState state;
    const int libraryIndex = context.currentLibraryIndex.load();
    const int count = context.getNumPrograms();

    state.currentProgram = libraryIndex;
    state.hostProgram = count > 0 ? juce::jlimit (0, count - 1, context.hostProgramIndex.load()) : 0;
    state.currentProgramId = context.library.getProgramSummary (libraryIndex).id;
    state.parameters = context.parameters.copyState();
    state.loadedBankId = context.host.getBankStore().getLoadedBankId();

    const int irIndex = roundedParameter (state.parameters, "irIndex");
    const int farIrIndex = roundedParameter (state.parameters, "farIrIndex");
    const auto selected = context.getSelection();

    state.activePresetId = selected.activePresetId;
    state.activeProjectId = selected.activeProjectId;
    state.requestedProjectId = selected.requestedProjectId;
    state.activeProjectSourceRevision = selected.activeProjectSourceRevision;
    state.requestedBankId = selected.requestedBankId;
    state.requestedMapping = selected.requestedMapping;
    const auto tone = readToneParameters (context.host.getToneCells());
    state.activePresetJson = writtenJson::presetTextWithTone (selected.activePresetJson, tone, [&] {
        return withTone (selected.activePresetJson, tone);
    });

    // The saved ids name the responses the parameters select, in terms of the project
    // that will be active after a restore.
    if (selected.isProjectPending())
    {
        state.nearSpeakerIrId = context.library.getProgramSpeakerIrId (libraryIndex, irIndex);
        state.farSpeakerIrId = context.library.getProgramSpeakerIrId (libraryIndex, farIrIndex);

        if (state.nearSpeakerIrId.isEmpty())
            state.nearSpeakerIrId = selected.selectedSpeakerIrId;

        if (state.farSpeakerIrId.isEmpty())
            state.farSpeakerIrId = selected.selectedFarSpeakerIrId;
    }
    else if (! context.availableSpeakerIrIds.empty())
    {
        state.nearSpeakerIrId = clampedEntry (context.availableSpeakerIrIds, irIndex);
        state.farSpeakerIrId = clampedEntry (context.availableSpeakerIrIds, farIrIndex);
    }

    return state;
}

void HostStateService::getStateInformation (juce::MemoryBlock& destination)
{
    // A transaction is rewriting the parameters: the last complete blob stands.
    if (context.transactionInProgress.load())
    {
        copyCachedState (destination);
        return;
    }

    try
    {
        const juce::ScopedLock lock (context.stateLock);
        auto blob = writeState (captureState());
        destination = blob;

        const juce::ScopedLock cacheLock (cachedStateLock);
        cachedState = std::move (blob);
    }
    catch (...)
    {
        copyCachedState (destination);
    }
}

void HostStateService::setStateInformation (const void* data, int sizeInBytes)
{
    // Nothing escapes into the host: a restore that fails in any way changes nothing.
    try
    {
        if (context.transactionInProgress.load())
            return;

        auto state = parseSavedState (data, sizeInBytes, context.parameters.copyState(), context.parameters);

        if (state.has_value())
            applySavedState (std::move (*state), juce::MemoryBlock (data, (size_t) sizeInBytes));
    }
    catch (...)
    {
    }
}

HostStateService::RestoredProgram HostStateService::findRestoredProgram (SavedState& state) const
{
    // The program: by id when the library still has it in the requested project, else
    // by the stored index when that names a program of the requested project.
    auto& projectId = state.requestedProjectId;
    int u = context.library.findProgramIndex (state.currentProgramId.isNotEmpty() ? state.currentProgramId : state.activePresetId);
    bool foundById = u >= 0;

    if (u < 0 || (projectId.isNotEmpty() && projectId != context.library.getProgramSummary (u).projectId))
    {
        u = -1;
        foundById = false;

        if (state.currentProgramId.isEmpty() && state.currentProgram >= 0 && state.currentProgram < context.library.getNumPrograms())
            u = state.currentProgram;
    }
    else if (const auto summaryProject = context.library.getProgramSummary (u).projectId;
             projectId.isEmpty() && summaryProject.isNotEmpty())
    {
        projectId = summaryProject;
    }

    RestoredProgram restored;
    restored.libraryIndex = u;

    if (u >= 0)
    {
        const auto programProject = context.library.getProgramSummary (u).projectId;
        restored.activate = programProject.isNotEmpty()
            && (foundById || (projectId.isNotEmpty() && projectId == programProject));
    }

    return restored;
}

bool HostStateService::pointSavedSpeakerIrsAtProgram (SavedState& state, int libraryIndex) const
{
    for (const auto& [id, node] : { std::pair<juce::String, const char*> { state.nearSpeakerIrId, "irIndex" },
                                    std::pair<juce::String, const char*> { state.farSpeakerIrId, "farIrIndex" } })
    {
        if (id.isEmpty())
            continue;

        const int k = context.library.findSpeakerIrIndex (libraryIndex, id);
        auto parameterNode = findSavedParameter (state.parameters, node);

        if (k < 0 || ! parameterNode.isValid())
            return false;

        // As a double, the type the parameter tree writes: the tree keeps this var
        // while the parameter's value does not change, and saves it as it is.
        parameterNode.setProperty ("value", (double) k, nullptr);
    }

    return true;
}

bool HostStateService::applyHostRateToSavedReducer (SavedState& state) const
{
    if (! state.reducerRateFollowsHost)
        return true;

    const auto rate = context.hostReducerRateHz();

    if (! rate.has_value())
        return true;

    auto node = findSavedParameter (state.parameters, "reducerSampleRateHz");

    if (! node.isValid())
        return false;

    node.setProperty ("value", *rate, nullptr);
    return true;
}

std::uint32_t HostStateService::supersedeForRestore()
{
    const auto g = context.supersedeProgramRequests();
    context.host.cancelAsyncUpdate();
    context.host.getLoader().cancelAllRequests();
    context.stagedTone.reset();
    context.stagedToneGeneration = 0;
    return g;
}

bool HostStateService::writeRestoredParameters (const SavedState& state, const juce::MemoryBlock& blob)
{
    ParameterBlockWriteGuard guard (context.sharedTone, context.transactionInProgress);

    if (! guard.begin())
        return false;

    // With nothing kept yet, the blob being restored is the complete one to hand out
    // meanwhile; writing the state it replaces would slow every session's restore.
    {
        const juce::ScopedLock cacheLock (cachedStateLock);

        if (cachedState.isEmpty())
            cachedState = blob;
    }

    context.waitForAudioFollowerWrites();
    context.parameters.replaceState (state.parameters);

    // The tree's listeners skip a value they already hold, which leaves a host's
    // unsnapped value (0.26 of a switch saved as 0) in place: every parameter is
    // set to exactly what was saved.
    for (const auto& node : state.parameters)
        if (auto* parameter = context.parameters.getParameter (node.getProperty ("id").toString()))
        {
            const float saved = parameter->convertTo0to1 ((float) (double) node.getProperty ("value"));

            if (parameter->getValue() != saved)
                parameter->setValueNotifyingHost (saved);
        }

    context.host.setReducerRateFollowsHost (state.reducerRateFollowsHost);
    return true;
}

void HostStateService::publishRestoredSelection (const SavedState& state)
{
    Selection next;
    next.activePresetId = state.activePresetId;
    next.requestedProjectId = state.requestedProjectId;
    next.selectedSpeakerIrId = state.nearSpeakerIrId;
    next.selectedFarSpeakerIrId = state.farSpeakerIrId;
    next.requestedBankId = state.requestedBankId;
    next.activePresetJson = state.activePresetJson;
    next.requestedMapping = state.requestedMapping;
    context.publish (next, false);
}

void HostStateService::restoreProgramIndex (const SavedState& state, int libraryIndex)
{
    context.setCurrentProgramIndex (libraryIndex);

    if (std::find (context.hostPrograms.begin(), context.hostPrograms.end(), libraryIndex) == context.hostPrograms.end() && state.hostProgram >= 0
        && state.hostProgram < context.getNumPrograms())
        context.hostProgramIndex = state.hostProgram;
}

void HostStateService::applySavedState (SavedState state, juce::MemoryBlock blob)
{
    const juce::ScopedLock lock (context.stateLock);

    if (context.transactionInProgress.load())
        return;

    // Everything that can still refuse the state comes before anything changes.
    const auto program = findRestoredProgram (state);

    if (program.activate && ! pointSavedSpeakerIrsAtProgram (state, program.libraryIndex))
        return;

    if (! applyHostRateToSavedReducer (state))
        return;

    const auto g = supersedeForRestore();

    if (! writeRestoredParameters (state, blob))
        return;

    const auto restoredTone = readToneParameters (context.host.getToneCells());
    publishRestoredSelection (state);

    if (program.libraryIndex >= 0)
        restoreProgramIndex (state, program.libraryIndex);

    // The program's bank and stages follow through a request staged with the tone just
    // restored, which its selection plays instead of the preset's own.
    if (program.activate && g == context.requests.currentGeneration())
    {
        context.stagedTone = StagedTone { restoredTone, state.nearSpeakerIrId, state.farSpeakerIrId };
        context.stagedToneGeneration = g;
        context.requests.post (g, program.libraryIndex);
    }

    {
        const juce::ScopedLock cacheLock (cachedStateLock);
        cachedState = std::move (blob);
    }

    context.host.requestAsyncUpdate();
}
} // namespace lyr
