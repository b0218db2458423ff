/*
 * Switches the processor to a library program along one of three paths and commits each switch in
 * a fixed order. selectProgram copies the active project, revision and mapping, asks the library
 * for an activation, and dispatches it. A reused active project changes only tone and selection. A
 * decoded project also stages its sample bank and may build a new speaker convolution stage. A
 * preset without a project changes tone and selection, and its bank follows on a later
 * asynchronous update. Every path checks the request generation, cancels queued updates and loads,
 * writes the tone inside a ParameterBlockWriteGuard, checks the generation again, releases the
 * guard, publishes a Selection and records the program index. Across calls the activator keeps the
 * installed speaker responses, the tail length and the keys of documents already checked for one
 * project revision.
 */
#include "presets/ProgramActivator.h"

#include "engine/ToneParameterReader.h"
#include "library/ProjectValidation.h"
#include "presets/ToneApplication.h"
#include "presets/WrittenJsonTexts.h"
#include "shared/Budgets.h"
#include "shared/FailureText.h"

#include <cstring>
#include <new>

namespace lyr
{

namespace
{
constexpr const char* transactionBusy = "A parameter transaction is already in progress";
constexpr const char* superseded = "Program selection was superseded";
constexpr std::uint64_t stagingBudgetBytes = budgets::instanceBankBytes;

// Points the preset's irIndex and farIrIndex at its speaker ids' positions in `ids`.
juce::String indexSpeakerIrs (Preset& preset, const std::vector<juce::String>& ids, const juce::String& subject)
{
    const auto position = [&ids] (const juce::String& id) {
        const auto it = std::find (ids.begin(), ids.end(), id);
        return it == ids.end() ? -1 : (int) std::distance (ids.begin(), it);
    };

    const int nearIndex = position (preset.speakerIrId);

    if (nearIndex < 0)
        return subject + " references unavailable speakerIrId: " + preset.speakerIrId;

    const int farIndex = position (preset.farSpeakerIrId);

    if (farIndex < 0)
        return subject + " references unavailable farSpeakerIrId: " + preset.farSpeakerIrId;

    preset.audio.irIndex = nearIndex;
    preset.audio.farIrIndex = farIndex;
    return {};
}

// What a project activation publishes: the preset of the requested project, with the
// project that is active once it has switched.
Selection projectSelection (const Preset& preset, const juce::String& requestedProjectId,
                            const juce::String& activeProjectId, int64_t activeSourceRevision,
                            const SampleMapping& mapping, const juce::String& presetJson)
{
    Selection next;
    next.activePresetId = preset.id;
    next.activeProjectId = activeProjectId;
    next.activeProjectSourceRevision = activeSourceRevision;
    next.requestedProjectId = requestedProjectId;
    next.selectedSpeakerIrId = preset.speakerIrId;
    next.selectedFarSpeakerIrId = preset.farSpeakerIrId;
    next.requestedBankId = mapping.encryptedBankId;
    next.requestedMapping = mapping;
    next.activePresetJson = presetJson;
    return next;
}

ProjectLimits libraryLimits()
{
    return PresetLibrary::readLimits();
}

bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // Buffers differ in shape if either the channel or the sample count differs.
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    const auto bytes = sizeof (float) * (size_t) a.getNumSamples();

    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        if (bytes != 0 && std::memcmp (a.getReadPointer (channel), b.getReadPointer (channel), bytes) != 0)
            return false;

    return true;
}

// Whether two response lists would build the same engines: the same ids, names and
// rates, and bit-identical samples.
bool sameImpulseResponses (const SpeakerImpulseResponseList& a, const SpeakerImpulseResponseList& b)
{
    // Order matters: the same responses in another order count as different.
    if (a.size() != b.size())
        return false;

    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].id != b[i].id || a[i].name != b[i].name || a[i].sampleRate != b[i].sampleRate
            || ! sameSamples (a[i].samples, b[i].samples))
            return false;

    return true;
}
// The library hands out, for one program of one source revision, the same document
// every time: once it passed the checks it passes them again. For a project of the
// module's own that holds across the process, and the library says so.
juce::String checkedDocumentKey (const PresetActivation& activation)
{
    // Builds the key as "project\nrevision\npresetId". rememberCheckedDocument relies on the last
    // newline separating the preset id from the revision prefix.
    return activation.projectId + "\n" + juce::String (activation.sourceRevision) + "\n" + activation.preset.id;
}

// The document's responses as the speaker stage takes them; their samples move out.
SpeakerImpulseResponseList takeImpulseResponses (ProjectDocument& document)
{
    SpeakerImpulseResponseList responses;

    for (auto& asset : document.impulseResponses)
    {
        SpeakerImpulseResponse response;
        response.id = asset.id;
        response.name = asset.displayName;
        response.samples = std::move (asset.samples);
        response.sampleRate = asset.sourceSampleRate;
        responses.push_back (std::move (response));
    }

    return responses;
}
} // namespace

juce::String ProgramActivator::selectProgram (int libraryIndex, bool notify,
                                              const std::optional<StagedTone>& staged,
                                              std::uint32_t generation)
{
    // Outermost, as on every serving path: the lock is recursive, so a caller that
    // already holds it takes it once more.
    const juce::ScopedLock lock (context.stateLock);

    // A busy transaction rejects the request without changing anything.
    if (context.transactionInProgress.load())
        return transactionBusy;

    hostState.keepStateBeforeTransaction();

    juce::String projectId;
    std::int64_t revision = 0;
    SampleMapping mapping;

    // The selection is copied under selectionLock, and a failed allocation becomes a message
    // instead of an exception.
    try
    {
        const juce::ScopedLock selected (context.selectionLock);
        projectId = context.selection.activeProjectId;
        revision = context.selection.activeProjectSourceRevision;
        mapping = context.selection.requestedMapping;
    }
    catch (...)
    {
        return "Out of memory while staging the active sample mapping";
    }

    // A bank the audio thread has let go since the last switch is freed before the new
    // program's bank is built, so the two never take memory at the same time.
    context.host.getBankStore().collectRetiredBanks();

    PresetActivation activation;

    // Library errors are returned as they are, before anything in the processor changes.
    if (auto error = context.library.createProgramActivationWithMapping (libraryIndex, projectId, revision, mapping,
                                                                         activation);
        error.isNotEmpty())
        return error;

    auto error = activateProjectProgram (std::move (activation), libraryIndex, notify, staged, generation);

    // The program change is announced only for a successful, notifying selection.
    if (error.isEmpty() && notify)
        context.host.announceProgramChange();

    return error;
}

// Generation 0 supersedes every queued request and always passes. Any other generation passes only
// while it is still current.
juce::String ProgramActivator::checkGeneration (std::uint32_t generation)
{
    if (generation == 0)
    {
        context.supersedeProgramRequests();
        return {};
    }

    return generation == context.requests.currentGeneration() ? juce::String() : juce::String (superseded);
}

// Cancels any queued asynchronous update and pending bank load, so neither runs on the state this
// transaction replaces.
void ProgramActivator::cancelBeforeTransaction()
{
    context.host.cancelAsyncUpdate();
    context.host.getLoader().cancelAllRequests();
}

// Writes the earlier tone back onto the parameters without notifying the host.
juce::String ProgramActivator::restoreSnapshot (const Preset& preset, const ToneParameters& snapshot)
{
    auto previous = preset;
    previous.audio = snapshot;
    return applyToneToParameters (previous, context.parameters, false);
}

juce::String ProgramActivator::writeToneInTransaction (ParameterBlockWriteGuard& guard,
                                                       const Preset& preset, bool writeTone,
                                                       bool notify, std::uint32_t generation)
{
    // The snapshot is taken before the guard begins, so it holds the values in place before this
    // request wrote anything.
    const auto snapshot = readToneParameters (context.host.getToneCells());

    if (! guard.begin())
        return transactionBusy;

    context.waitForAudioFollowerWrites();

    // While the version is odd the audio thread plays the shared tone block, so the
    // half-written tree is never heard.
    if (writeTone)
        if (auto error = applyToneToParameters (preset, context.parameters, notify); error.isNotEmpty())
            return error;

    // Supersession is checked again after writing, because a newer request may have been posted
    // during the write.
    if (generation != 0 && generation != context.requests.currentGeneration())
    {
        // A snapshot the tree no longer takes leaves the superseded values; the newer
        // request that superseded this one writes its own next.
        if (writeTone)
            if (auto error = restoreSnapshot (preset, snapshot); error.isNotEmpty())
                return error;

        return superseded;
    }

    return {};
}

juce::String ProgramActivator::activateProjectProgram (PresetActivation activation, int libraryIndex,
                                                       bool notify,
                                                       const std::optional<StagedTone>& staged,
                                                       std::uint32_t generation)
{
    if (context.transactionInProgress.load())
        return transactionBusy;

    // Dispatch order: reuse of the active project first, then a decoded project, then a preset
    // with no project.
    if (activation.reusesActiveProject)
        return activateReusedProject (activation, libraryIndex, notify, staged, generation);

    if (activation.document != nullptr)
        return activateDecodedProject (activation, libraryIndex, notify, staged, generation);

    // A preset without project.
    if (staged.has_value())
    {
        // Restored tone and speaker ids override the library preset, which is then no longer
        // passed as a library preset, so its JSON is written afresh.
        auto preset = activation.preset;
        preset.audio = staged->tone;

        if (staged->nearSpeakerIrId.isNotEmpty())
            preset.speakerIrId = staged->nearSpeakerIrId;

        if (staged->farSpeakerIrId.isNotEmpty())
            preset.farSpeakerIrId = staged->farSpeakerIrId;

        if (auto error = applyPresetTransaction (preset, notify, generation); error.isNotEmpty())
            return error;
    }
    else if (auto error = applyPresetTransaction (activation.preset, notify, generation, true); error.isNotEmpty())
    {
        return error;
    }

    // Runs after applyPresetTransaction, which has already set the index by preset id, so the
    // requested library index wins.
    context.setCurrentProgramIndex (libraryIndex);
    return {};
}

// No bank or stage is installed here. The activation must still name the active project and
// revision, the library must confirm it is current, and the loaded bank must match the preset's
// mapping.
juce::String ProgramActivator::activateReusedProject (PresetActivation& activation, int libraryIndex,
                                                      bool notify,
                                                      const std::optional<StagedTone>& staged,
                                                      std::uint32_t generation)
{
    try
    {
        const juce::ScopedLock lock (context.stateLock);

        if (auto error = checkGeneration (generation); error.isNotEmpty())
            return error;

        {
            const juce::ScopedLock selected (context.selectionLock);

            if (activation.projectId.isEmpty() || activation.projectId != context.selection.activeProjectId
                || activation.sourceRevision != context.selection.activeProjectSourceRevision)
                return "Active project changed before preset activation";
        }

        if (! context.library.isActivationCurrent (activation))
            return "Preset project source changed before activation";

        auto preset = activation.preset;

        if (context.host.getBankStore().getLoadedBankId() != preset.sampleMapping.encryptedBankId)
            return "Active project bank no longer matches the selected preset";

        if (staged.has_value())
        {
            // With a staged tone the parameters already hold the restored values. The preset takes
            // them, and its speaker ids come from the restored indices, clamped into the available
            // list.
            preset.audio = readPresetToneFromCells (preset.audio, context.host.getToneCells(), context.parameters);
            preset.speakerIrId = clampedEntry (context.availableSpeakerIrIds, preset.audio.irIndex);
            preset.farSpeakerIrId = clampedEntry (context.availableSpeakerIrIds, preset.audio.farIrIndex);

            if (auto error = preset.validate(); error.isNotEmpty())
                return error;
        }
        else if (auto error = resolvePresetSpeakerIrs (preset); error.isNotEmpty())
        {
            return error;
        }

        applyHostRateToReducer (preset);
        const auto mapping = preset.sampleMapping;
        const auto json = presetJsonOf (preset, ! staged.has_value());

        cancelBeforeTransaction();
        ParameterBlockWriteGuard guard (context.sharedTone, context.transactionInProgress);

        // With a staged tone, writeTone is false, so the restored parameters are kept as they are.
        if (auto error = writeToneInTransaction (guard, preset, ! staged.has_value(), notify, generation);
            error.isNotEmpty())
            return error;

        context.host.setReducerRateFollowsHost (preset.reducerSampleRateFollowsHost);
        guard.release();

        // The active project and its revision stay: they already match.
        const auto current = context.getSelection();
        context.publish (projectSelection (preset, activation.projectId, current.activeProjectId,
                                           current.activeProjectSourceRevision, mapping, json),
                         true);

        context.setCurrentProgramIndex (libraryIndex);
        return {};
    }
    catch (...)
    {
        return describeCurrentFailure ("switching the project preset");
    }
}

juce::String ProgramActivator::activateDecodedProject (PresetActivation& activation, int libraryIndex,
                                                       bool notify,
                                                       const std::optional<StagedTone>& staged,
                                                       std::uint32_t generation)
{
    // Declared outside the try, so a replaced stage is destroyed after the audio lock is released,
    // both on success and on an exception.
    RetiredSpeakerStages oldStages;

    try
    {
        auto& document = *activation.document;

        if (document.combo.sampleBank == nullptr)
            return "Program project does not contain a sample bank";

        const auto checkedKey = checkedDocumentKey (activation);
        // Documents already checked for the same project revision and preset skip full validation.
        const bool checkedBefore = activation.documentChecked || checkedDocuments.count (checkedKey) != 0;

        if (! checkedBefore)
            if (auto error = validateProject (document, libraryLimits()); error.isNotEmpty())
                return error;

        auto responses = takeImpulseResponses (document);
        const juce::ScopedLock lock (context.stateLock);

        // The generation is checked before the costly stage planning and preparation.
        if (auto error = checkGeneration (generation); error.isNotEmpty())
            return error;

        SpeakerStagePlan plan;

        if (auto error = planSpeakerStage (std::move (responses), plan); error.isNotEmpty())
            return error;

        auto preset = activation.preset;

        if (auto error = stageProjectPreset (preset, staged, plan.ids); error.isNotEmpty())
            return error;

        auto& newStage = plan.stage;
        auto& newIds = plan.ids;
        auto& installedCopy = plan.installedCopy;
        const bool keepStage = plan.keepsInstalledStage;

        juce::String prepareError;

        // A bank checked before arrives prepared, its region table built from its regions.
        if (! (checkedBefore && document.combo.sampleBank->preparedForRealtime))
        {
            if (! SampleBank::prepareForRealtime (*document.combo.sampleBank, prepareError))
                return "Project sample bank cannot be prepared: " + prepareError;

            rememberCheckedDocument (checkedKey);
            context.library.noteActivationChecked (activation);
        }

        // A kept stage keeps its tail. Its latency of 0 is never reported, because reportLatency
        // runs only for a new stage.
        const double newTail = keepStage ? installedSpeakerTailSeconds
                                         : longestImpulseResponseSeconds (newStage->getImpulseResponses());
        const int newLatency = keepStage ? 0 : newStage->getLatencySamples();
        const auto mapping = preset.sampleMapping;
        const auto json = presetJsonOf (preset, ! staged.has_value());

        cancelBeforeTransaction();
        context.host.getBankStore().collectRetiredBanks();

        SampleBankReference staging;
        juce::String stageError;

        if (! context.host.getBankStore().stageBank (stageError, std::move (document.combo.sampleBank), staging,
                                                     ResidentBudget { stagingBudgetBytes, true }))
            return stageError;

        // Staging a bank can take long, so supersession and the library's source are checked again
        // before publication.
        if (generation != 0 && generation != context.requests.currentGeneration())
            return superseded;

        if (! context.library.isActivationCurrent (activation))
            return "Preset project source changed before publication";

        ParameterBlockWriteGuard guard (context.sharedTone, context.transactionInProgress);

        if (auto error = writeToneInTransaction (guard, preset, ! staged.has_value(), notify, generation);
            error.isNotEmpty())
            return error;

        const double previousTail = raiseImpulseResponseTail (newTail);
        // With a staged tone, the audio plays what the restored parameters hold; otherwise it
        // plays the preset's tone.
        const auto toneToPlay = staged.has_value() ? readToneParameters (context.host.getToneCells()) : preset.audio;

        {
            // The audio thread waits here only for two pointer exchanges, a list move and a copy.
            const juce::ScopedLock audio (context.host.getAudioCallbackLock());
            // Bank, stage, speaker ids and shared tone switch under one audio lock, so the
            // callback never mixes old and new.
            staging.makeCurrent();

            if (! keepStage)
            {
                oldStages = context.host.exchangeSpeakerStage (std::move (newStage));
                context.availableSpeakerIrIds = std::move (newIds);
            }

            context.sharedTone.store (toneToPlay);
            context.host.setReducerRateFollowsHost (preset.reducerSampleRateFollowsHost);
        }

        guard.release();
        // Collecting again after release frees the bank that makeCurrent has just retired, once
        // the audio thread has let it go.
        context.host.getBankStore().collectRetiredBanks();
        context.host.getLoader().collectRetiredBanksSoon();

        if (! keepStage)
        {
            // The kept stage's latency was reported when it was installed or prepared.
            context.host.reportLatency (newLatency);
            // The response copy is stored only after a successful install, so planSpeakerStage
            // compares against what actually plays.
            installedSpeakerResponses = std::move (installedCopy);
            installedSpeakerTailSeconds = newTail;
            speakerStagesBuilt.fetch_add (1);
        }

        restoreImpulseResponseTail (newTail, previousTail);

        context.publish (projectSelection (preset, activation.projectId, activation.projectId, activation.sourceRevision,
                                           mapping, json),
                         true);

        context.setCurrentProgramIndex (libraryIndex);
        // The old stages are released here, after the selection has been published.
        oldStages = {};
        return {};
    }
    catch (...)
    {
        return describeCurrentFailure ("activating the preset project");
    }
}

juce::String ProgramActivator::applyPresetTransaction (const Preset& given, bool notify,
                                                       std::uint32_t generation, bool libraryPreset)
{
    if (context.transactionInProgress.load())
        return transactionBusy;

    // Validation runs before the lock is taken, so an invalid preset never blocks other callers.
    if (auto error = given.validate(); error.isNotEmpty())
        return error;

    const juce::ScopedLock lock (context.stateLock);

    if (auto error = checkGeneration (generation); error.isNotEmpty())
        return error;

    Preset preset;
    SampleMapping mapping;
    juce::String json;

    try
    {
        preset = given;

        if (auto error = resolvePresetSpeakerIrs (preset); error.isNotEmpty())
            return error;

        applyHostRateToReducer (preset);
        mapping = preset.sampleMapping;
        json = presetJsonOf (preset, libraryPreset);
    }
    catch (...)
    {
        return describeCurrentFailure ("staging preset metadata");
    }

    cancelBeforeTransaction();
    ParameterBlockWriteGuard guard (context.sharedTone, context.transactionInProgress);

    if (auto error = writeToneInTransaction (guard, preset, true, notify, generation); error.isNotEmpty())
        return error;

    context.host.setReducerRateFollowsHost (preset.reducerSampleRateFollowsHost);
    guard.release();

    // No project and no speaker ids; the status stays.
    Selection next;
    next.activePresetId = preset.id;
    next.requestedBankId = mapping.encryptedBankId;
    next.requestedMapping = mapping;
    next.activePresetJson = json;
    // Publishes only preset, bank and mapping, so the requested and active projects and the
    // speaker ids are cleared.
    context.publish (next, false);

    // A preset id not in the library leaves the current program index unchanged.
    if (const int index = context.library.findProgramIndex (preset.id); index >= 0)
        context.setCurrentProgramIndex (index);

    // The bank follows through the bank request of the next asynchronous update.
    context.host.requestAsyncUpdate();
    return {};
}

juce::String ProgramActivator::planSpeakerStage (SpeakerImpulseResponseList responses, SpeakerStagePlan& plan)
{
    // The stage installed last was built from these very responses: it stays, and the
    // audio thread restarts it in the silence of the switch as it would a new one.
    // prepareToPlay keeps it prepared at the host's rate and block size.
    plan.keepsInstalledStage = installedSpeakerResponses.has_value()
        && sameImpulseResponses (*installedSpeakerResponses, responses);

    if (plan.keepsInstalledStage)
    {
        plan.ids = context.availableSpeakerIrIds;
        return {};
    }

    // A copy is kept for comparison with the next activation. The original list moves into the new
    // stage.
    plan.installedCopy = responses;
    return prepareProjectImpulseResponses (std::move (responses), plan.stage, plan.ids);
}

juce::String ProgramActivator::stageProjectPreset (Preset& preset, const std::optional<StagedTone>& staged,
                                                   const std::vector<juce::String>& ids) const
{
    // A restored tone plays instead of the preset's own, its responses named by the
    // indices the restored parameters hold.
    if (staged.has_value())
    {
        preset.audio = readPresetToneFromCells (preset.audio, context.host.getToneCells(), context.parameters);
        // Restored indices are clamped into ids, and indexSpeakerIrs then maps the chosen ids back
        // to indices.
        preset.speakerIrId = clampedEntry (ids, preset.audio.irIndex);
        preset.farSpeakerIrId = clampedEntry (ids, preset.audio.farIrIndex);
    }

    if (auto error = indexSpeakerIrs (preset, ids, "Project preset"); error.isNotEmpty())
        return error;

    applyHostRateToReducer (preset);
    return preset.validate();
}

juce::String ProgramActivator::resolvePresetSpeakerIrs (Preset& preset) const
{
    if (auto error = indexSpeakerIrs (preset, context.availableSpeakerIrIds, "Preset"); error.isNotEmpty())
        return error;

    return preset.validate();
}

void ProgramActivator::applyHostRateToReducer (Preset& preset) const
{
    if (! preset.reducerSampleRateFollowsHost)
        return;

    // When the host has no rate, the preset keeps its own reducer rate.
    if (const auto rate = context.hostReducerRateHz())
        preset.audio.reducerSampleRateHz = (float) *rate;
}

juce::String ProgramActivator::prepareProjectImpulseResponses (SpeakerImpulseResponseList list,
                                                               std::unique_ptr<SpeakerIrConvolver>& newStage,
                                                               std::vector<juce::String>& newIds)
{
    try
    {
        // adoptImpulseResponses checks the list, with the same message for a bad one, and
        // nothing before it has an effect outside this call.
        std::vector<juce::String> ids;

        // The identity response is placed first unless the list already starts with it. For
        // example, {a, b} gives ids {identity, a, b}.
        if (list.empty() || list.front().id != SpeakerImpulseResponse::identityId)
            ids.push_back (SpeakerImpulseResponse::identityId);

        for (const auto& response : list)
            ids.push_back (response.id);

        auto stage = SpeakerIrConvolver::create();

        if (auto error = adoptImpulseResponses (*stage, std::move (list)); error.isNotEmpty())
            return error;

        // A stage that could not get its memory would play dry: refuse it instead.
        const auto setup = context.host.getPlaybackSetup();

        // The stage is prepared only when the host has prepared playback. A failed preparation
        // rejects the stage rather than installing one.
        if (setup.prepared && ! stage->prepare (setup.sampleRate, setup.blockSize, 2))
            return "Out of memory while preparing impulse responses";

        newStage = std::move (stage);
        newIds = std::move (ids);
        return {};
    }
    catch (...)
    {
        return describeCurrentFailure ("preparing impulse responses");
    }
}

// Raises the tail before a switch and returns the old value. For example, old 2.0 s and new 0.5 s
// keeps 2.0 s during the switch, while old 0.5 s and new 2.0 s raises it to 2.0 s at once.
double ProgramActivator::raiseImpulseResponseTail (double seconds)
{
    const double previous = speakerTailSeconds.load();
    const double wanted = std::max (seconds, 0.0);

    if (wanted > previous)
        speakerTailSeconds = wanted;

    return previous;
}

// Lowers the tail to the new length only if it had not been raised for it. Continuing the example,
// 2.0 → 0.5 ends at 0.5, while 0.5 → 2.0 stays at 2.0.
void ProgramActivator::restoreImpulseResponseTail (double seconds, double previous)
{
    const double wanted = std::max (seconds, 0.0);

    if (previous >= wanted)
        speakerTailSeconds = wanted;
}

juce::String ProgramActivator::presetJsonOf (const Preset& preset, bool libraryPreset)
{
    // Presets as the library hands them out recur in every instance and are written once
    // per process; a preset changed by a restored tone or the host's rate is simply
    // written again.
    if (! libraryPreset)
        return juce::JSON::toString (preset.toVar(), false, 15);

    return writtenJson::presetText (preset);
}

// Keeps keys of one project revision only. For example, inserting "p\n5\nx" erases every key that
// does not start with "p\n5\n". The trailing newline keeps revision 5 apart from revision 50.
void ProgramActivator::rememberCheckedDocument (const juce::String& key)
{
    // Documents of one project revision at a time; another revision starts afresh.
    const auto revisionPrefix = key.upToLastOccurrenceOf ("\n", true, false);

    for (auto it = checkedDocuments.begin(); it != checkedDocuments.end();)
        it = it->startsWith (revisionPrefix) ? std::next (it) : checkedDocuments.erase (it);

    checkedDocuments.insert (key);
}
} // namespace lyr
