// Program selection and preset activation: parameter transactions around the
// parameter writes, and the switch of bank, speaker stage and tone between blocks.

#include "engine/ToneParameterReader.h"
#include "engine/VeloranOpalKeysAudioProcessor.h"
#include "library/ProjectValidation.h"
#include "presets/ParameterTransaction.h"
#include "presets/ToneApplication.h"

#include <new>

namespace
{
constexpr const char* transactionBusy = "A parameter transaction is already in progress";
constexpr const char* superseded = "Program selection was superseded";
// This is the resident byte budget handed to stageBank when a decoded project's bank is staged.
constexpr std::uint64_t stagingBudgetBytes = 536870912u;

// Serialises the preset as multi-line JSON with up to 15 decimal places.
juce::String activePresetJsonOf (const lyr::Preset& preset)
{
    return juce::JSON::toString (preset.toVar(), false, 15);
}

// Maps an index onto a list entry, pinning out-of-range values to the ends: with three ids, 7
// gives the third and -2 the first. The list must not be empty.
const juce::String& clampedEntry (const std::vector<juce::String>& ids, int index)
{
    return ids[(size_t) juce::jlimit (0, (int) ids.size() - 1, index)];
}

lyr::ProjectLimits libraryLimits()
{
    return lyr::PresetLibrary::readLimits();
}
} // namespace

// Resolves a library index into an activation and runs it. The active project id, revision and
// requested mapping are copied under transactionLock and passed to the library with the index.
// activateProjectProgram then takes one of three paths from the result.
juce::String VeloranOpalKeysAudioProcessor::selectProgram (int libraryIndex, bool notify,
                                                           const std::optional<lyr::StagedTone>& staged,
                                                           std::uint32_t generation)
{
    // Refuses early while another transaction is writing parameters. The activation paths check
    // the flag again.
    if (transactionInProgress.load())
        return transactionBusy;

    juce::String projectId;
    std::int64_t revision = 0;
    lyr::SampleMapping mapping;

    try
    {
        const juce::ScopedLock selection (transactionLock);
        projectId = activeProjectId;
        revision = activeProjectSourceRevision;
        mapping = requestedMapping;
    }
    catch (...)
    {
        // Any exception while copying the strings and mapping is reported as out of memory.
        return "Out of memory while staging the active sample mapping";
    }

    lyr::PresetActivation activation;

    if (auto error = presetLibrary.createProgramActivationWithMapping (libraryIndex, projectId, revision, mapping,
                                                                       activation);
        error.isNotEmpty())
        return error;

    const auto error = activateProjectProgram (std::move (activation), libraryIndex, notify, staged, generation);

    // The host hears of the change once the state lock is released.
    if (error.isEmpty() && notify)
        programChangeToAnnounce = true;

    return error;
}

// Generation 0 marks a request that cannot itself be superseded: it supersedes every pending
// request and proceeds. Any other value must equal the current generation, so generation 5 against
// a current 6 returns the superseded text.
juce::String VeloranOpalKeysAudioProcessor::checkGeneration (std::uint32_t generation)
{
    if (generation == 0)
    {
        supersedeProgramRequests();
        return {};
    }

    return generation == programRequests.currentGeneration() ? juce::String() : juce::String (superseded);
}

// Drops any pending asynchronous update and every queued loader request before parameters change.
void VeloranOpalKeysAudioProcessor::cancelBeforeTransaction()
{
    cancelPendingUpdate();
    loader.cancelAllRequests();
}

// Writes the captured tone back into the parameters without notifying, and keeps the preset's
// other fields.
void VeloranOpalKeysAudioProcessor::restoreSnapshot (const lyr::Preset& preset, const lyr::ToneParameters& snapshot)
{
    auto previous = preset;
    previous.audio = snapshot;
    lyr::applyToneToParameters (previous, parameters, false);
}

juce::String VeloranOpalKeysAudioProcessor::writeToneInTransaction (lyr::ParameterBlockWriteGuard& guard,
                                                                    const lyr::Preset& preset, bool writeTone,
                                                                    bool notify, std::uint32_t generation)
{
    // The snapshot is read before the transaction begins, so a superseded write can be undone.
    const auto snapshot = lyr::readToneParameters (toneCells);

    if (! guard.begin())
        return transactionBusy;

    // While the version is odd the audio thread plays the shared tone block, so the
    // half-written tree is never heard.
    if (writeTone)
        if (auto error = lyr::applyToneToParameters (preset, parameters, notify); error.isNotEmpty())
            return error;

    // A newer request can arrive while parameters are being written, so the generation is checked
    // again here. The tone is rolled back only if it was actually written.
    if (generation != 0 && generation != programRequests.currentGeneration())
    {
        if (writeTone)
            restoreSnapshot (preset, snapshot);

        return superseded;
    }

    return {};
}

juce::String VeloranOpalKeysAudioProcessor::activateProjectProgram (lyr::PresetActivation activation, int libraryIndex,
                                                                    bool notify,
                                                                    const std::optional<lyr::StagedTone>& staged,
                                                                    std::uint32_t generation)
{
    if (transactionInProgress.load())
        return transactionBusy;

    // There are three paths: reuse the loaded project, publish a freshly decoded one, or apply a
    // preset that has no project.
    if (activation.reusesActiveProject)
        return activateReusedProject (activation, libraryIndex, notify, staged, generation);

    if (activation.document != nullptr)
        return activateDecodedProject (activation, libraryIndex, notify, staged, generation);

    // A preset without project.
    if (staged.has_value())
    {
        // A staged tone replaces the preset's audio. Each staged speaker IR id overrides the
        // preset's id only when it is non-empty.
        auto preset = activation.preset;
        preset.audio = staged->tone;

        if (staged->nearSpeakerIrId.isNotEmpty())
            preset.speakerIrId = staged->nearSpeakerIrId;

        if (staged->farSpeakerIrId.isNotEmpty())
            preset.farSpeakerIrId = staged->farSpeakerIrId;

        if (auto error = applyPresetTransaction (preset, notify, generation); error.isNotEmpty())
            return error;
    }
    else if (auto error = applyPresetTransaction (activation.preset, notify, generation); error.isNotEmpty())
    {
        return error;
    }

    // The program index changes only after the preset has been applied.
    setCurrentProgramIndex (libraryIndex);
    return {};
}

// Switches to another program of the project already loaded. The bank, speaker stage and IR list
// stay in place; only the tone and selection metadata change. All checks run under stateLock
// before the transaction starts.
juce::String VeloranOpalKeysAudioProcessor::activateReusedProject (lyr::PresetActivation& activation, int libraryIndex,
                                                                   bool notify,
                                                                   const std::optional<lyr::StagedTone>& staged,
                                                                   std::uint32_t generation)
{
    try
    {
        const juce::ScopedLock lock (stateLock);

        if (auto error = checkGeneration (generation); error.isNotEmpty())
            return error;

        {
            const juce::ScopedLock selection (transactionLock);

            // The activation must name the loaded project at the same source revision. An empty id
            // never matches.
            if (activation.projectId.isEmpty() || activation.projectId != activeProjectId
                || activation.sourceRevision != activeProjectSourceRevision)
                return "Active project changed before preset activation";
        }

        if (! presetLibrary.isActivationCurrent (activation))
            return "Preset project source changed before activation";

        auto preset = activation.preset;

        // This path never loads a bank, so the preset must use the bank already loaded.
        if (bankStore.getLoadedBankId() != preset.sampleMapping.encryptedBankId)
            return "Active project bank no longer matches the selected preset";

        // With a staged tone the parameters already hold it, so they are read back and the IR ids
        // are derived from the indices, clamped to the available list. Otherwise the preset's IR
        // ids are mapped to indices.
        if (staged.has_value())
        {
            preset.audio = lyr::readToneParameters (toneCells);
            preset.speakerIrId = clampedEntry (availableSpeakerIrIds, preset.audio.irIndex);
            preset.farSpeakerIrId = clampedEntry (availableSpeakerIrIds, preset.audio.farIrIndex);

            if (auto error = preset.validate(); error.isNotEmpty())
                return error;
        }
        else if (auto error = resolvePresetSpeakerIrs (preset); error.isNotEmpty())
        {
            return error;
        }

        // The reducer rate, mapping copy and JSON are prepared before the guard, so an allocation
        // failure returns with the parameters untouched.
        applyHostRateToReducer (preset);
        const auto mapping = preset.sampleMapping;
        const auto json = activePresetJsonOf (preset);

        cancelBeforeTransaction();
        lyr::ParameterBlockWriteGuard guard (sharedTone, transactionInProgress);

        // The tone is written only when nothing was staged, since a staged tone is already in the
        // parameters.
        if (auto error = writeToneInTransaction (guard, preset, ! staged.has_value(), notify, generation);
            error.isNotEmpty())
            return error;

        reducerRateFollowsHost.store (preset.reducerSampleRateFollowsHost, std::memory_order_release);
        guard.release();

        {
            // Selection metadata is published after the guard is released. activeProjectId and its
            // revision stay as they are, because the project has not changed.
            const juce::ScopedLock selection (transactionLock);
            activePresetId = preset.id;
            requestedProjectId = activation.projectId;
            selectedSpeakerIrId = preset.speakerIrId;
            selectedFarSpeakerIrId = preset.farSpeakerIrId;
            requestedBankId = mapping.encryptedBankId;
            requestedMapping = mapping;
            activePresetJson = json;
            status.reset();
            ++mappingRevision;
        }

        setCurrentProgramIndex (libraryIndex);
        return {};
    }
    catch (const std::bad_alloc&)
    {
        return "Out of memory while switching the project preset";
    }
    catch (...)
    {
        return "Unexpected failure while switching the project preset";
    }
}

// Publishes a newly decoded project. Validation and IR conversion run before stateLock is taken.
// Under the lock, the speaker stage, IR indices, bank preparation and bank staging are all done
// before the guard, and generation and library currency are checked again after staging. The audio
// callback is held only for the final exchange.
juce::String VeloranOpalKeysAudioProcessor::activateDecodedProject (lyr::PresetActivation& activation, int libraryIndex,
                                                                    bool notify,
                                                                    const std::optional<lyr::StagedTone>& staged,
                                                                    std::uint32_t generation)
{
    // Declared outside the try so the replaced stage is destroyed after the callback lock is
    // released, not while holding it.
    std::unique_ptr<lyr::SpeakerIrConvolver> oldStage;

    try
    {
        auto& document = *activation.document;

        if (document.combo.sampleBank == nullptr)
            return "Program project does not contain a sample bank";

        if (auto error = lyr::validateProject (document, libraryLimits()); error.isNotEmpty())
            return error;

        lyr::SpeakerImpulseResponseList responses;

        // Samples are moved out of the document's impulse-response assets into the response list.
        for (auto& asset : document.impulseResponses)
        {
            lyr::SpeakerImpulseResponse response;
            response.id = asset.id;
            response.name = asset.displayName;
            response.samples = std::move (asset.samples);
            response.sampleRate = asset.sourceSampleRate;
            responses.push_back (std::move (response));
        }

        const juce::ScopedLock lock (stateLock);

        if (auto error = checkGeneration (generation); error.isNotEmpty())
            return error;

        std::unique_ptr<lyr::SpeakerIrConvolver> newStage;
        std::vector<juce::String> newIds;

        if (auto error = prepareProjectImpulseResponses (std::move (responses), newStage, newIds); error.isNotEmpty())
            return error;

        auto preset = activation.preset;

        if (staged.has_value())
        {
            preset.audio = lyr::readToneParameters (toneCells);
            // Indices are resolved against newIds rather than availableSpeakerIrIds, because the
            // new stage is not yet current.
            preset.speakerIrId = clampedEntry (newIds, preset.audio.irIndex);
            preset.farSpeakerIrId = clampedEntry (newIds, preset.audio.farIrIndex);
        }

        // With newIds [identity, roomA, roomB] and speakerIrId roomB, irIndex becomes 2. An id
        // outside the new list fails before anything is published.
        const auto nearIt = std::find (newIds.begin(), newIds.end(), preset.speakerIrId);

        if (nearIt == newIds.end())
            return "Project preset references unavailable speakerIrId: " + preset.speakerIrId;

        preset.audio.irIndex = (int) std::distance (newIds.begin(), nearIt);

        const auto farIt = std::find (newIds.begin(), newIds.end(), preset.farSpeakerIrId);

        if (farIt == newIds.end())
            return "Project preset references unavailable farSpeakerIrId: " + preset.farSpeakerIrId;

        preset.audio.farIrIndex = (int) std::distance (newIds.begin(), farIt);

        applyHostRateToReducer (preset);

        if (auto error = preset.validate(); error.isNotEmpty())
            return error;

        juce::String prepareError;

        if (! lyr::SampleBank::prepareForRealtime (*document.combo.sampleBank, prepareError))
            return "Project sample bank cannot be prepared: " + prepareError;

        // Tail and latency are read from newStage while it is still owned here, because it is
        // moved into speakerStage later.
        const double newTail = lyr::longestImpulseResponseSeconds (newStage->getImpulseResponses());
        const int newLatency = newStage->getLatencySamples();
        const auto mapping = preset.sampleMapping;
        const auto json = activePresetJsonOf (preset);

        cancelBeforeTransaction();
        // Banks already retired are collected before a new one is staged.
        bankStore.collectRetiredBanks();

        lyr::SampleBankReference staging;
        juce::String stageError;

        // The bank is moved into a staging reference against a fixed budget. It becomes current
        // only at makeCurrent.
        if (! bankStore.stageBank (stageError, std::move (document.combo.sampleBank), staging,
                                   lyr::ResidentBudget { stagingBudgetBytes, true }))
            return stageError;

        // Checked again after staging, so a request overtaken meanwhile publishes nothing.
        if (generation != 0 && generation != programRequests.currentGeneration())
            return superseded;

        if (! presetLibrary.isActivationCurrent (activation))
            return "Preset project source changed before publication";

        lyr::ParameterBlockWriteGuard guard (sharedTone, transactionInProgress);

        if (auto error = writeToneInTransaction (guard, preset, ! staged.has_value(), notify, generation);
            error.isNotEmpty())
            return error;

        // The tail is raised to the larger of the old and new values before the swap, so it covers
        // both stages across the switch. restoreImpulseResponseTail settles it afterwards.
        const double previousTail = raiseImpulseResponseTail (newTail);
        // With a staged tone, the parameters rather than the preset hold what should play.
        const auto toneToPlay = staged.has_value() ? lyr::readToneParameters (toneCells) : preset.audio;

        {
            // The audio thread waits here only for two pointer exchanges, a list move and a copy.
            const juce::ScopedLock audio (getCallbackLock());
            staging.makeCurrent();
            oldStage = std::exchange (speakerStage, std::move (newStage));
            availableSpeakerIrIds = std::move (newIds);
            sharedTone.store (toneToPlay);
            reducerRateFollowsHost.store (preset.reducerSampleRateFollowsHost, std::memory_order_release);
        }

        guard.release();
        bankStore.collectRetiredBanks();

        // Latency is reported only when it actually changes.
        if (newLatency != getLatencySamples())
            setLatencySamples (newLatency);

        restoreImpulseResponseTail (newTail, previousTail);

        {
            // Unlike the reuse path, this path replaces the active project id and revision.
            const juce::ScopedLock selection (transactionLock);
            activePresetId = preset.id;
            activeProjectId = activation.projectId;
            activeProjectSourceRevision = activation.sourceRevision;
            requestedProjectId = activation.projectId;
            selectedSpeakerIrId = preset.speakerIrId;
            selectedFarSpeakerIrId = preset.farSpeakerIrId;
            requestedBankId = mapping.encryptedBankId;
            requestedMapping = mapping;
            activePresetJson = json;
            status.reset();
            ++mappingRevision;
        }

        setCurrentProgramIndex (libraryIndex);
        oldStage.reset();
        return {};
    }
    catch (const std::bad_alloc&)
    {
        return "Out of memory while activating the preset project";
    }
    catch (...)
    {
        return "Unexpected failure while activating the preset project";
    }
}

// Applies a preset that has no project. It is validated, its IR ids are resolved against the
// current list, and it is written in one transaction. The project fields and selected IR ids are
// then cleared.
juce::String VeloranOpalKeysAudioProcessor::applyPresetTransaction (const lyr::Preset& given, bool notify,
                                                                    std::uint32_t generation)
{
    if (transactionInProgress.load())
        return transactionBusy;

    if (auto error = given.validate(); error.isNotEmpty())
        return error;

    const juce::ScopedLock lock (stateLock);

    if (auto error = checkGeneration (generation); error.isNotEmpty())
        return error;

    lyr::Preset preset;
    lyr::SampleMapping mapping;
    juce::String json;

    try
    {
        preset = given;

        // IR ids are resolved against availableSpeakerIrIds, since this path builds no new stage.
        if (auto error = resolvePresetSpeakerIrs (preset); error.isNotEmpty())
            return error;

        applyHostRateToReducer (preset);
        mapping = preset.sampleMapping;
        json = activePresetJsonOf (preset);
    }
    catch (const std::bad_alloc&)
    {
        return "Out of memory while staging preset metadata";
    }
    catch (...)
    {
        return "Unexpected failure while staging preset metadata";
    }

    cancelBeforeTransaction();
    lyr::ParameterBlockWriteGuard guard (sharedTone, transactionInProgress);

    if (auto error = writeToneInTransaction (guard, preset, true, notify, generation); error.isNotEmpty())
        return error;

    reducerRateFollowsHost.store (preset.reducerSampleRateFollowsHost, std::memory_order_release);
    guard.release();

    {
        const juce::ScopedLock selection (transactionLock);
        activePresetId = preset.id;
        activeProjectId = {};
        activeProjectSourceRevision = 0;
        requestedProjectId = {};
        selectedSpeakerIrId = {};
        selectedFarSpeakerIrId = {};
        requestedBankId = mapping.encryptedBankId;
        requestedMapping = mapping;
        activePresetJson = json;
        ++mappingRevision;
    }

    // The program index follows only when the library holds a program with this id.
    if (const int index = presetLibrary.findProgramIndex (preset.id); index >= 0)
        setCurrentProgramIndex (index);

    // The bank follows through the bank request of the next asynchronous update.
    triggerAsyncUpdate();
    return {};
}

// Turns IR ids into indices into availableSpeakerIrIds: with [identity, roomA], speakerIrId roomA
// gives irIndex 1. Either id missing fails; otherwise the whole preset is validated.
juce::String VeloranOpalKeysAudioProcessor::resolvePresetSpeakerIrs (lyr::Preset& preset) const
{
    const auto& ids = availableSpeakerIrIds;
    const auto nearIt = std::find (ids.begin(), ids.end(), preset.speakerIrId);

    if (nearIt == ids.end())
        return "Preset references unavailable speakerIrId: " + preset.speakerIrId;

    preset.audio.irIndex = (int) std::distance (ids.begin(), nearIt);

    const auto farIt = std::find (ids.begin(), ids.end(), preset.farSpeakerIrId);

    if (farIt == ids.end())
        return "Preset references unavailable farSpeakerIrId: " + preset.farSpeakerIrId;

    preset.audio.farIrIndex = (int) std::distance (ids.begin(), farIt);
    return preset.validate();
}

// Only presets flagged to follow the host get a new reducer rate. The prepared rate is preferred,
// otherwise the host's. A non-finite rate or one under 4000 leaves the preset unchanged. Rates are
// capped at 192000 and rounded, so 44100.4 gives 44100 and 384000 gives 192000.
void VeloranOpalKeysAudioProcessor::applyHostRateToReducer (lyr::Preset& preset) const
{
    if (! preset.reducerSampleRateFollowsHost)
        return;

    const double prepared = sampleRate.load();
    const double r = prepared > 0.0 ? prepared : getSampleRate();

    if (std::isfinite (r) && r >= 4000.0)
        preset.audio.reducerSampleRateHz = (float) std::round (std::min (r, 192000.0));
}

// Builds the id list and a new convolver stage. The identity id goes first unless the list already
// starts with it, so responses [roomA, roomB] give [identity, roomA, roomB], the list that preset
// IR indices point into.
juce::String VeloranOpalKeysAudioProcessor::prepareProjectImpulseResponses (lyr::SpeakerImpulseResponseList list,
                                                                            std::unique_ptr<lyr::SpeakerIrConvolver>& newStage,
                                                                            std::vector<juce::String>& newIds)
{
    try
    {
        if (auto error = lyr::validateImpulseResponses (list); error.isNotEmpty())
            return error;

        std::vector<juce::String> ids;

        if (list.empty() || list.front().id != lyr::SpeakerImpulseResponse::identityId)
            ids.push_back (lyr::SpeakerImpulseResponse::identityId);

        for (const auto& response : list)
            ids.push_back (response.id);

        auto stage = lyr::SpeakerIrConvolver::create();

        if (auto error = lyr::adoptImpulseResponses (*stage, std::move (list)); error.isNotEmpty())
            return error;

        // A stage that could not get its memory would play dry: refuse it instead.
        if (prepared.load() && ! stage->prepare (sampleRate.load(), blockSize.load(), 2))
            return "Out of memory while preparing impulse responses";

        newStage = std::move (stage);
        newIds = std::move (ids);
        return {};
    }
    catch (const std::bad_alloc&)
    {
        return "Out of memory while preparing impulse responses";
    }
    catch (...)
    {
        return "Unexpected failure while preparing impulse responses";
    }
}

// Raises speakerTailSeconds, with negatives counting as 0, only when the new value is larger, and
// returns the old value. Old 2.0 with new 0.5 keeps 2.0.
double VeloranOpalKeysAudioProcessor::raiseImpulseResponseTail (double seconds)
{
    const double previous = speakerTailSeconds.load();
    const double wanted = std::max (seconds, 0.0);

    if (wanted > previous)
        speakerTailSeconds = wanted;

    return previous;
}

void VeloranOpalKeysAudioProcessor::restoreImpulseResponseTail (double seconds, double previous)
{
    const double wanted = std::max (seconds, 0.0);

    if (previous >= wanted)
        speakerTailSeconds = wanted;
}
