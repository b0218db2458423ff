// setStateInformation: reads, migrates and strictly checks a saved "LYR_STATE" tree,
// then replaces the parameters inside one transaction. Any inconsistency makes the
// whole restore do nothing.

#include "engine/ToneParameterReader.h"
#include "engine/VeloranOpalKeysAudioProcessor.h"
#include "presets/ParameterTransaction.h"
#include "presets/PresetJsonText.h"
#include "presets/StateBlobScan.h"
#include "presets/StateMigration.h"
#include "presets/StatePropertyReader.h"

namespace
{
// Upper bound for a state blob, 8 MiB (8 × 1024 × 1024 bytes). Larger blobs are rejected before
// any parsing.
constexpr int maxStateBytes = 8388608;

juce::String stringProperty (const juce::ValueTree& tree, const char* name, const juce::String& fallback)
{
    // The fallback applies only when the property is absent. A property that is present but empty
    // returns an empty string.
    return tree.hasProperty (name) ? tree.getProperty (name).toString() : fallback;
}

juce::ValueTree findParameterNode (juce::ValueTree& tree, const char* id)
{
    // Returns the first child whose "id" matches, or an invalid tree if none does. Callers treat
    // an invalid tree as a failed restore.
    for (auto child : tree)
        if (child.getProperty ("id").toString() == id)
            return child;

    return {};
}
} // namespace

void VeloranOpalKeysAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Nothing escapes into the host: a restore that fails in any way changes nothing.
    try
    {
        restoreState (data, sizeInBytes);
    }
    catch (...)
    {
    }
}

// Every check comes before the first change. A single failing check returns with the processor,
// its parameters and the cached blob untouched.
void VeloranOpalKeysAudioProcessor::restoreState (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 1 || sizeInBytes > maxStateBytes)
        return;

    // JUCE's reader trusts every count it meets: the structure is checked first.
    if (! lyr::scanStateBlob (data, (size_t) sizeInBytes, "LYR_STATE").ok())
        return;

    const auto tree = juce::ValueTree::readFromData (data, (size_t) sizeInBytes);

    if (! tree.isValid() || tree.getType().toString() != "LYR_STATE")
        return;

    // A blob without schemaVersion reads as version 0 and goes through migration. A blob newer
    // than this build understands is refused.
    const int schemaVersion = lyr::readStateIntProperty (tree, "schemaVersion", 0);

    if (schemaVersion > lyr::currentStateSchemaVersion)
        return;

    const auto restoredPresetId = stringProperty (tree, "activePresetId", "unassigned");
    // requestedBankId is preferred, with activeBankId as the fallback. If neither property exists
    // the result is "unassigned.silent", and an empty one is resolved from the mapping below.
    auto bankId = stringProperty (tree, "requestedBankId", stringProperty (tree, "activeBankId", "unassigned.silent"));
    const auto presetJson = stringProperty (tree, "activePresetJson", {});
    const int currentProgram = lyr::readStateIntProperty (tree, "currentProgram", -1);
    const int hostProgram = lyr::readStateIntProperty (tree, "hostProgram", 0);
    const auto currentProgramId = stringProperty (tree, "currentProgramId", {});
    auto projectId = stringProperty (tree, "requestedProjectId", stringProperty (tree, "activeProjectId", {}));
    const auto nearId = stringProperty (tree, "selectedSpeakerIrId", {});
    const auto farId = stringProperty (tree, "selectedFarSpeakerIrId", "identity");

    lyr::Preset savedPreset;
    // A missing or unreadable preset JSON does not fail the restore. It only drops the preset as a
    // source of the mapping and of the follows-host flag.
    const bool presetReads = presetJson.isNotEmpty() && lyr::readPresetJsonText (presetJson, savedPreset).isEmpty();
    const bool followsHost = presetReads && savedPreset.reducerSampleRateFollowsHost;

    lyr::SampleMapping mapping;

    // The mapping source is chosen in order: stored mapping JSON, whose parse failure aborts the
    // restore, then the saved preset's mapping, then a mapping naming the bank alone.
    if (tree.hasProperty ("requestedMappingJson"))
    {
        if (lyr::readSampleMappingJsonText (tree.getProperty ("requestedMappingJson").toString(), mapping).isNotEmpty())
            return;
    }
    else if (presetReads)
    {
        mapping = savedPreset.sampleMapping;
    }
    else
    {
        mapping.encryptedBankId = bankId;
    }

    // Bank id and mapping fill each other's gaps. For example, bankId "" with mapping bank "x"
    // gives "x" for both, and both empty gives "unassigned.silent". The id
    // "diagnostic.unencrypted" is never restored.
    if (bankId.isEmpty())
        bankId = mapping.encryptedBankId;

    if (bankId.isEmpty() || bankId == "diagnostic.unencrypted")
        bankId = "unassigned.silent";

    if (mapping.encryptedBankId.isEmpty())
        mapping.encryptedBankId = bankId;

    if (mapping.encryptedBankId == "diagnostic.unencrypted")
        mapping.encryptedBankId = "unassigned.silent";

    // After reconciliation both must name the same bank and the mapping must validate. Otherwise
    // nothing is restored.
    if (mapping.encryptedBankId != bankId || mapping.validate().isNotEmpty())
        return;

    const auto liveType = parameters.state.getType();
    juce::ValueTree savedParameters;
    int found = 0;

    // Exactly one child of the live parameter tree's type must exist. Zero or duplicate children
    // abort the restore.
    for (const auto& child : tree)
        if (child.getType() == liveType)
        {
            savedParameters = child.createCopy();
            ++found;
        }

    if (found != 1)
        return;

    const auto liveCopy = parameters.copyState();

    // Only older schemas are migrated. Equal versions go straight to validation.
    if (schemaVersion < lyr::currentStateSchemaVersion
        && ! lyr::migrateSavedParameterTree (savedParameters, liveCopy, schemaVersion))
        return;

    if (! lyr::validateParameterTree (savedParameters, parameters))
        return;

    // The blob is copied before the lock and cached only after commit, where it serves
    // getStateInformation during later transactions.
    juce::MemoryBlock restoredBlob (data, (size_t) sizeInBytes);

    // The lock first, then the transaction flag: a restore that arrives while the
    // first factory activation runs waits for it instead of being dropped.
    const juce::ScopedLock lock (stateLock);

    if (transactionInProgress.load())
        return;

    // currentProgramId takes precedence. Blobs without it are looked up by the preset id.
    int u = presetLibrary.findProgramIndex (currentProgramId.isNotEmpty() ? currentProgramId : restoredPresetId);
    bool foundById = u >= 0;

    // A program found by id but belonging to a different saved project is rejected. The saved
    // numeric index is used as a fallback only when the blob carries no currentProgramId.
    if (u < 0 || (projectId.isNotEmpty() && projectId != presetLibrary.getProgramSummary (u).projectId))
    {
        u = -1;
        foundById = false;

        if (currentProgramId.isEmpty() && currentProgram >= 0 && currentProgram < presetLibrary.getNumPrograms())
            u = currentProgram;
    }
    else if (const auto summaryProject = presetLibrary.getProgramSummary (u).projectId;
             projectId.isEmpty() && summaryProject.isNotEmpty())
    {
        projectId = summaryProject;
    }

    bool activate = false;

    if (u >= 0)
    {
        const auto programProject = presetLibrary.getProgramSummary (u).projectId;
        // Only project programs are re-activated. A positional fallback such as u = 3 with no
        // saved project id restores parameters without activating the program.
        activate = programProject.isNotEmpty() && (foundById || (projectId.isNotEmpty() && projectId == programProject));
    }

    if (activate)
    {
        // Saved speaker ids are turned into indices within program u's response list. An unknown
        // id or a missing parameter node aborts the restore, while an empty id is skipped.
        for (const auto& [id, node] : { std::pair<juce::String, const char*> { nearId, "irIndex" },
                                        std::pair<juce::String, const char*> { farId, "farIrIndex" } })
        {
            if (id.isEmpty())
                continue;

            const int k = presetLibrary.findSpeakerIrIndex (u, id);
            auto parameterNode = findParameterNode (savedParameters, node);

            if (k < 0 || ! parameterNode.isValid())
                return;

            parameterNode.setProperty ("value", k, nullptr);
        }
    }

    if (followsHost)
    {
        const double prepared = sampleRate.load();
        // Uses the rate from prepareToPlay if there is one, otherwise the base class's rate. Rates
        // below 4000 Hz or non-finite rates leave the saved value. For example, 384000 Hz is
        // stored as 192000 and 44100 Hz as 44100.
        const double r = prepared > 0.0 ? prepared : getSampleRate();

        if (std::isfinite (r) && r >= 4000.0)
        {
            auto node = findParameterNode (savedParameters, "reducerSampleRateHz");

            if (! node.isValid())
                return;

            node.setProperty ("value", (double) std::round (std::min (r, 192000.0)), nullptr);
        }
    }

    // Commit.
    const auto g = supersedeProgramRequests();
    // Together with the superseded generation, this drops queued updates, pending loads and any
    // earlier staged tone, so nothing queued before the restore acts on the new state.
    cancelPendingUpdate();
    loader.cancelAllRequests();
    stagedTone.reset();
    stagedToneGeneration = 0;

    {
        lyr::ParameterBlockWriteGuard guard (sharedTone, transactionInProgress);

        if (! guard.begin())
            return;

        // The tree is replaced while the guard holds transactionInProgress, and the audio thread
        // reads the shared tone block during that time.
        parameters.replaceState (savedParameters);
        reducerRateFollowsHost.store (followsHost, std::memory_order_release);
    }

    // Read after the replacement, so the staged tone carries the restored values.
    const auto restoredTone = lyr::readToneParameters (toneCells);

    {
        const juce::ScopedLock selection (transactionLock);
        activePresetId = restoredPresetId;
        // Clearing the active project while setting the requested one marks a pending selection.
        // writeStateBlob then saves speaker ids by name, and the posted request completes the
        // switch.
        activeProjectId = {};
        activeProjectSourceRevision = 0;
        requestedProjectId = projectId;
        selectedSpeakerIrId = nearId;
        selectedFarSpeakerIrId = farId;
        requestedBankId = bankId;
        activePresetJson = presetJson;
        requestedMapping = mapping;
        // Bumping the revision makes an in-flight runBankRequestStep discard its result for the
        // old request.
        ++mappingRevision;
    }

    if (u >= 0)
    {
        setCurrentProgramIndex (u);

        // The saved host position is used only when the library program has no host position of
        // its own and the saved position is in range.
        if (std::find (hostPrograms.begin(), hostPrograms.end(), u) == hostPrograms.end() && hostProgram >= 0
            && hostProgram < hostProgramCount.load())
            hostProgramIndex = hostProgram;
    }

    // The program request is posted only if nothing superseded g since the commit started.
    // handleAsyncUpdate hands this staged tone to selectProgram with notify false.
    if (activate && g == programRequests.currentGeneration())
    {
        stagedTone = lyr::StagedTone { restoredTone, nearId, farId };
        stagedToneGeneration = g;
        programRequests.post (g, u);
    }

    {
        const juce::ScopedLock cacheLock (cachedStateLock);
        cachedState = std::move (restoredBlob);
    }

    // Runs either the posted selection or, when none was posted, the bank request step.
    triggerAsyncUpdate();
}
