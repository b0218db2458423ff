// getStateInformation: the "LYR_STATE" tree, schema version 15.

#include "engine/VeloranOpalKeysAudioProcessor.h"
#include "presets/StateMigration.h"

namespace
{
// A blob of this version is restored without migration.
constexpr int stateSchemaVersion = lyr::currentStateSchemaVersion;

// A missing parameter yields 0. The value passes through float before rounding, so 2.5 becomes 2
// and 3.5 becomes 4.
int roundedParameter (const juce::ValueTree& parameterState, const char* id)
{
    for (const auto& child : parameterState)
        if (child.getProperty ("id").toString() == id)
            return (int) std::nearbyint ((float) (double) child.getProperty ("value")); // ties to even

    return 0;
}
} // namespace

// If copying throws, the destination is left empty rather than partly written.
void VeloranOpalKeysAudioProcessor::copyCachedState (juce::MemoryBlock& destination) const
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

void VeloranOpalKeysAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    // A transaction is rewriting the parameters: the last complete blob stands.
    if (transactionInProgress.load())
    {
        copyCachedState (destination);
        return;
    }

    // Any failure while building the blob falls back to the last cached blob.
    try
    {
        writeStateBlob (destination);
    }
    catch (...)
    {
        copyCachedState (destination);
    }
}

void VeloranOpalKeysAudioProcessor::writeStateBlob (juce::MemoryBlock& destination)
{
    const juce::ScopedLock lock (stateLock);

    const int libraryIndex = currentLibraryIndex.load();
    const int count = hostProgramCount.load();

    juce::ValueTree root ("LYR_STATE");
    root.setProperty ("schemaVersion", stateSchemaVersion, nullptr);
    root.setProperty ("currentProgram", libraryIndex, nullptr);
    // The host index is clamped into the current host program range, and 0 is saved when there are
    // no host programs.
    root.setProperty ("hostProgram", count > 0 ? juce::jlimit (0, count - 1, hostProgramIndex.load()) : 0, nullptr);
    root.setProperty ("currentProgramId", presetLibrary.getProgramSummary (libraryIndex).id, nullptr);

    auto parameterState = parameters.copyState();
    const int irIndex = roundedParameter (parameterState, "irIndex");
    const int farIrIndex = roundedParameter (parameterState, "farIrIndex");
    // irIndex and farIrIndex are read from the same copy that is appended, so the saved ids and
    // the saved parameters agree.
    root.appendChild (parameterState, nullptr);

    bool selectionPending = false;
    juce::String nearId, farId;
    const auto loadedBankId = bankStore.getLoadedBankId();

    {
        const juce::ScopedLock selection (transactionLock);
        root.setProperty ("activePresetId", activePresetId, nullptr);
        root.setProperty ("activeProjectId", activeProjectId, nullptr);
        root.setProperty ("requestedProjectId", requestedProjectId, nullptr);
        root.setProperty ("activeProjectSourceRevision", juce::String (activeProjectSourceRevision), nullptr);
        root.setProperty ("requestedBankId", requestedBankId, nullptr);
        root.setProperty ("loadedBankId", loadedBankId, nullptr);
        root.setProperty ("requestedMappingJson", juce::JSON::toString (requestedMapping.toVar(), false, 15), nullptr);
        root.setProperty ("activePresetJson", activePresetJson, nullptr);
        // True after a restore, which sets the requested project and clears the active one, until
        // the selection completes. In that window availableSpeakerIrIds still belongs to the old
        // project.
        selectionPending = requestedProjectId.isNotEmpty() && requestedProjectId != activeProjectId;
        nearId = selectedSpeakerIrId;
        farId = selectedFarSpeakerIrId;
    }

    // The saved ids name the responses the parameters select, in terms of the project
    // that will be active after a restore.
    if (selectionPending)
    {
        auto nearFromLibrary = presetLibrary.getProgramSpeakerIrId (libraryIndex, irIndex);
        auto farFromLibrary = presetLibrary.getProgramSpeakerIrId (libraryIndex, farIrIndex);

        // When the library program has no entry at that index, the id remembered from the restore
        // or selection is kept.
        if (nearFromLibrary.isEmpty())
            nearFromLibrary = nearId;

        if (nearFromLibrary.isNotEmpty())
            root.setProperty ("selectedSpeakerIrId", nearFromLibrary, nullptr);

        if (farFromLibrary.isEmpty())
            farFromLibrary = farId;

        if (farFromLibrary.isNotEmpty())
            root.setProperty ("selectedFarSpeakerIrId", farFromLibrary, nullptr);
    }
    else if (! availableSpeakerIrIds.empty())
    {
        // Indices are clamped into the list. For example, with 3 ids and irIndex 5 the id at
        // position 2 is saved.
        const int last = (int) availableSpeakerIrIds.size() - 1;
        root.setProperty ("selectedSpeakerIrId", availableSpeakerIrIds[(size_t) juce::jlimit (0, last, irIndex)], nullptr);
        root.setProperty ("selectedFarSpeakerIrId", availableSpeakerIrIds[(size_t) juce::jlimit (0, last, farIrIndex)],
                          nullptr);
    }

    juce::MemoryOutputStream stream;
    root.writeToStream (stream);

    juce::MemoryBlock blob (stream.getData(), stream.getDataSize());
    // The same bytes are returned and cached, so a later transaction-time request returns exactly
    // this state.
    destination = blob;

    const juce::ScopedLock cacheLock (cachedStateLock);
    cachedState = std::move (blob);
}
