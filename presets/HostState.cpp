/*
 * Turns the host's saved state into bytes and back. `writeState` streams a `LYR_STATE` node
 * straight to bytes: three integer properties, nine to eleven text properties and at most one
 * child. `parseSavedState` first checks the byte structure, then lets JUCE read the tree. It reads
 * properties with fallbacks to older names, reconciles the bank with the mapping, takes exactly
 * one parameter tree of the live type, migrates older schemas and validates the result against the
 * live parameters. Any failure returns an empty optional, never a partial state.
 */
#include "presets/HostState.h"

#include "presets/PresetJsonText.h"
#include "presets/StateBlobScan.h"
#include "presets/StateMigration.h"
#include "presets/StatePropertyReader.h"
#include "presets/ValueTreeStreamWriter.h"
#include "presets/WrittenJsonTexts.h"
#include "shared/ReservedIds.h"

#include <array>
#include <utility>

namespace lyr
{
namespace
{
constexpr int maxStateBytes = 8388608;
constexpr const char* rootType = "LYR_STATE";
constexpr const char* silentBankId = reservedIds::silentBank;
constexpr const char* diagnosticBankId = reservedIds::diagnosticBank;

// A property that is present but empty is returned as empty; the fallback applies only when the
// property is absent.
juce::String stringProperty (const juce::ValueTree& tree, const char* name, const juce::String& fallback)
{
    return tree.hasProperty (name) ? tree.getProperty (name).toString() : fallback;
}

// The bank a restore asks for and the mapping it plays; false when they disagree.
bool resolveBank (const juce::ValueTree& tree, SavedState& state)
{
    Preset savedPreset;
    // The preset text counts only when it parses with an empty error string. The host-rate flag is
    // set from it even if the bank check fails later.
    const bool presetReads = state.activePresetJson.isNotEmpty()
        && readPresetJsonText (state.activePresetJson, savedPreset).isEmpty();
    state.reducerRateFollowsHost = presetReads && savedPreset.reducerSampleRateFollowsHost;

    auto& mapping = state.requestedMapping;
    auto& bankId = state.requestedBankId;

    // The mapping comes from the saved mapping text, else the preset's mapping, else one naming
    // only the requested bank. A mapping text that is present but unreadable rejects the whole
    // state.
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

    // For example, an empty requested bank with a mapping naming bank X makes both X. With both
    // empty, or with the diagnostic bank requested, both become the silent bank.
    if (bankId.isEmpty())
        bankId = mapping.encryptedBankId;

    if (bankId.isEmpty() || bankId == diagnosticBankId)
        bankId = silentBankId;

    if (mapping.encryptedBankId.isEmpty())
        mapping.encryptedBankId = bankId;

    if (mapping.encryptedBankId == diagnosticBankId)
        mapping.encryptedBankId = silentBankId;

    // A mapping naming bank A while bank B was requested fails here, as does a mapping that
    // `validate` rejects.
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
    // The bytes of a "LYR_STATE" tree with these properties in this order and the
    // parameter tree as its one child, written without building the tree: a host asks
    // for the state of every instance it loads, and the texts make it large.
    const auto mappingJson = writtenJson::mappingText (state.requestedMapping);
    const auto revision = juce::String (state.activeProjectSourceRevision);

    using Text = std::pair<const char*, const juce::String*>;
    // Eleven slots hold the nine fixed texts plus the two optional speaker ids. Slots past
    // `numTexts` are never written out.
    std::array<Text, 11> texts { { { "currentProgramId", &state.currentProgramId },
                                   { "activePresetId", &state.activePresetId },
                                   { "activeProjectId", &state.activeProjectId },
                                   { "requestedProjectId", &state.requestedProjectId },
                                   { "activeProjectSourceRevision", &revision },
                                   { "requestedBankId", &state.requestedBankId },
                                   { "loadedBankId", &state.loadedBankId },
                                   { "requestedMappingJson", &mappingJson },
                                   { "activePresetJson", &state.activePresetJson } } };
    size_t numTexts = 9;

    // The speaker responses only when one is selected.
    if (state.nearSpeakerIrId.isNotEmpty())
        texts[numTexts++] = { "selectedSpeakerIrId", &state.nearSpeakerIrId };

    if (state.farSpeakerIrId.isNotEmpty())
        texts[numTexts++] = { "selectedFarSpeakerIrId", &state.farSpeakerIrId };

    juce::MemoryBlock blob;

    {
        // The inner scope destroys the stream before `blob` is returned, and the stream settles
        // the block's final size when it goes.
        juce::MemoryOutputStream stream (blob, false);
        // The 4096-byte allowance plus each text's encoded size is reserved, so most blobs are
        // written without the stream growing.
        size_t reserved = 4096;

        for (size_t i = 0; i < numTexts; ++i)
            reserved += ValueTreeStreamWriter::stringValueBytes (*texts[i].second);

        stream.preallocate (reserved);

        ValueTreeStreamWriter writer (stream);
        // The declared property count must match what follows, three integers plus `numTexts`
        // strings. For example, 3 + 10 = 13 when only the near response is saved.
        writer.beginNode (rootType, 3 + (int) numTexts);
        writer.property ("schemaVersion", state.schemaVersion);
        writer.property ("currentProgram", state.currentProgram);
        writer.property ("hostProgram", state.hostProgram);

        for (size_t i = 0; i < numTexts; ++i)
            writer.property (texts[i].first, *texts[i].second);

        // An invalid parameter tree is no child at all, as appendChild would leave it.
        writer.beginChildren (state.parameters.isValid() ? 1 : 0);

        if (state.parameters.isValid())
            writer.tree (state.parameters);
    }

    return blob;
}

std::optional<SavedState> parseSavedState (const void* data, int sizeInBytes, const juce::ValueTree& liveTree,
                                           const juce::AudioProcessorValueTreeState& parameters)
{
    // Empty, null or oversized input is refused before any byte is read.
    if (data == nullptr || sizeInBytes < 1 || sizeInBytes > maxStateBytes)
        return std::nullopt;

    // JUCE's reader trusts every count it meets: the structure is checked first.
    if (! scanStateBlob (data, (size_t) sizeInBytes, rootType).ok())
        return std::nullopt;

    const auto tree = juce::ValueTree::readFromData (data, (size_t) sizeInBytes);

    if (! tree.isValid() || tree.getType().toString() != rootType)
        return std::nullopt;

    SavedState state;
    // A blob without `schemaVersion` reads as 0, the oldest version, and is migrated below.
    state.schemaVersion = readStateIntProperty (tree, "schemaVersion", 0);

    if (state.schemaVersion > currentStateSchemaVersion)
        return std::nullopt;

    state.activePresetId = stringProperty (tree, "activePresetId", "unassigned");
    // This falls back to the older `activeBankId` name, then to the silent bank;
    // `requestedProjectId` likewise falls back to `activeProjectId`.
    state.requestedBankId = stringProperty (tree, "requestedBankId", stringProperty (tree, "activeBankId", silentBankId));
    state.activePresetJson = stringProperty (tree, "activePresetJson", {});
    state.currentProgram = readStateIntProperty (tree, "currentProgram", -1);
    state.hostProgram = readStateIntProperty (tree, "hostProgram", 0);
    state.currentProgramId = stringProperty (tree, "currentProgramId", {});
    state.requestedProjectId = stringProperty (tree, "requestedProjectId", stringProperty (tree, "activeProjectId", {}));
    state.nearSpeakerIrId = stringProperty (tree, "selectedSpeakerIrId", {});
    // A missing far id means the identity response, whereas a missing near id stays empty.
    state.farSpeakerIrId = stringProperty (tree, "selectedFarSpeakerIrId", reservedIds::identitySpeakerIr);

    if (! resolveBank (tree, state))
        return std::nullopt;

    // Every child of the live tree's type is counted. None, or two or more, reject the state.
    int found = 0;

    for (const auto& child : tree)
        if (child.getType() == liveTree.getType())
        {
            // A deep copy, so migration and validation edit the state's own tree.
            state.parameters = child.createCopy();
            ++found;
        }

    if (found != 1)
        return std::nullopt;

    // Only older schemas are migrated; the current one goes straight to validation.
    if (state.schemaVersion < currentStateSchemaVersion
        && ! migrateSavedParameterTree (state.parameters, liveTree, state.schemaVersion))
        return std::nullopt;

    if (! validateParameterTree (state.parameters, parameters))
        return std::nullopt;

    return state;
}
} // namespace lyr
