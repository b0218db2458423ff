#include "presets/HostState.h"

#include "presets/PresetJsonText.h"
#include "presets/StateBlobScan.h"
#include "presets/StateMigration.h"
#include "presets/StatePropertyReader.h"
#include "presets/WrittenJsonTexts.h"
#include "shared/ReservedIds.h"

namespace lyr
{
namespace
{
constexpr int maxStateBytes = 8388608;
constexpr const char* rootType = "LYR_STATE";
constexpr const char* silentBankId = reservedIds::silentBank;
constexpr const char* diagnosticBankId = reservedIds::diagnosticBank;

juce::String stringProperty (const juce::ValueTree& tree, const char* name, const juce::String& fallback)
{
    return tree.hasProperty (name) ? tree.getProperty (name).toString() : fallback;
}

// The bank a restore asks for and the mapping it plays; false when they disagree.
bool resolveBank (const juce::ValueTree& tree, SavedState& state)
{
    Preset savedPreset;
    const bool presetReads = state.activePresetJson.isNotEmpty()
        && readPresetJsonText (state.activePresetJson, savedPreset).isEmpty();
    state.reducerRateFollowsHost = presetReads && savedPreset.reducerSampleRateFollowsHost;

    auto& mapping = state.requestedMapping;
    auto& bankId = state.requestedBankId;

    if (tree.hasProperty ("requestedMappingJson"))
    {
        if (readSampleMappingJsonText (tree.getProperty ("requestedMappingJson").toString(), mapping).isNotEmpty())
            return false;
    }
    else if (presetReads)
    {
        mapping = savedPreset.sampleMapping;
    }
    else
    {
        mapping.encryptedBankId = bankId;
    }

    if (bankId.isEmpty())
        bankId = mapping.encryptedBankId;

    if (bankId.isEmpty() || bankId == diagnosticBankId)
        bankId = silentBankId;

    if (mapping.encryptedBankId.isEmpty())
        mapping.encryptedBankId = bankId;

    if (mapping.encryptedBankId == diagnosticBankId)
        mapping.encryptedBankId = silentBankId;

    return mapping.encryptedBankId == bankId && mapping.validate().isEmpty();
}
} // namespace

juce::ValueTree findSavedParameter (const juce::ValueTree& parameters, const juce::String& id)
{
    for (auto child : parameters)
        if (child.getProperty ("id").toString() == id)
            return child;

    return {};
}

juce::MemoryBlock writeState (const SavedState& state)
{
    juce::ValueTree root (rootType);
    root.setProperty ("schemaVersion", state.schemaVersion, nullptr);
    root.setProperty ("currentProgram", state.currentProgram, nullptr);
    root.setProperty ("hostProgram", state.hostProgram, nullptr);
    root.setProperty ("currentProgramId", state.currentProgramId, nullptr);
    root.appendChild (state.parameters.createCopy(), nullptr);
    root.setProperty ("activePresetId", state.activePresetId, nullptr);
    root.setProperty ("activeProjectId", state.activeProjectId, nullptr);
    root.setProperty ("requestedProjectId", state.requestedProjectId, nullptr);
    root.setProperty ("activeProjectSourceRevision", juce::String (state.activeProjectSourceRevision), nullptr);
    root.setProperty ("requestedBankId", state.requestedBankId, nullptr);
    root.setProperty ("loadedBankId", state.loadedBankId, nullptr);
    root.setProperty ("requestedMappingJson", writtenJson::mappingText (state.requestedMapping), nullptr);
    root.setProperty ("activePresetJson", state.activePresetJson, nullptr);

    if (state.nearSpeakerIrId.isNotEmpty())
        root.setProperty ("selectedSpeakerIrId", state.nearSpeakerIrId, nullptr);

    if (state.farSpeakerIrId.isNotEmpty())
        root.setProperty ("selectedFarSpeakerIrId", state.farSpeakerIrId, nullptr);

    juce::MemoryOutputStream stream;
    root.writeToStream (stream);
    return juce::MemoryBlock (stream.getData(), stream.getDataSize());
}

std::optional<SavedState> parseSavedState (const void* data, int sizeInBytes, const juce::ValueTree& liveTree,
                                           const juce::AudioProcessorValueTreeState& parameters)
{
    if (data == nullptr || sizeInBytes < 1 || sizeInBytes > maxStateBytes)
        return std::nullopt;

    // JUCE's reader trusts every count it meets: the structure is checked first.
    if (! scanStateBlob (data, (size_t) sizeInBytes, rootType).ok())
        return std::nullopt;

    const auto tree = juce::ValueTree::readFromData (data, (size_t) sizeInBytes);

    if (! tree.isValid() || tree.getType().toString() != rootType)
        return std::nullopt;

    SavedState state;
    state.schemaVersion = readStateIntProperty (tree, "schemaVersion", 0);

    if (state.schemaVersion > currentStateSchemaVersion)
        return std::nullopt;

    state.activePresetId = stringProperty (tree, "activePresetId", "unassigned");
    state.requestedBankId = stringProperty (tree, "requestedBankId", stringProperty (tree, "activeBankId", silentBankId));
    state.activePresetJson = stringProperty (tree, "activePresetJson", {});
    state.currentProgram = readStateIntProperty (tree, "currentProgram", -1);
    state.hostProgram = readStateIntProperty (tree, "hostProgram", 0);
    state.currentProgramId = stringProperty (tree, "currentProgramId", {});
    state.requestedProjectId = stringProperty (tree, "requestedProjectId", stringProperty (tree, "activeProjectId", {}));
    state.nearSpeakerIrId = stringProperty (tree, "selectedSpeakerIrId", {});
    state.farSpeakerIrId = stringProperty (tree, "selectedFarSpeakerIrId", reservedIds::identitySpeakerIr);

    if (! resolveBank (tree, state))
        return std::nullopt;

    int found = 0;

    for (const auto& child : tree)
        if (child.getType() == liveTree.getType())
        {
            state.parameters = child.createCopy();
            ++found;
        }

    if (found != 1)
        return std::nullopt;

    if (state.schemaVersion < currentStateSchemaVersion
        && ! migrateSavedParameterTree (state.parameters, liveTree, state.schemaVersion))
        return std::nullopt;

    if (! validateParameterTree (state.parameters, parameters))
        return std::nullopt;

    return state;
}
} // namespace lyr
