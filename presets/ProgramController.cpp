// Host programs and program requests, renaming, the status record, the bank-request
// step and the standard-pitch inputs.

#include "presets/ProgramController.h"

#include "presets/WrittenJsonTexts.h"
#include "shared/ReservedIds.h"

#include <tuple>

namespace lyr
{
namespace
{
// Compared with both the requested bank id and the bank the store has loaded.
constexpr const char* silentBankId = reservedIds::silentBank;
} // namespace

ProgramController::ProgramController (IProgramHost& hostIn, uint64_t libraryBudgetBytes)
    : context (hostIn, libraryBudgetBytes)
{
}

// If the library cannot make an activation of entry 0 (a non-empty error), nothing changes and the
// selection keeps its defaults. Otherwise the selection fields are written together in one locked
// block, so a reader copying the selection sees all of them or none. The tone block, reducer flag
// and program index follow outside that lock.
void ProgramController::activateInitialPreset()
{
    PresetActivation initial;

    if (context.library.createProgramActivation (0, initial).isNotEmpty())
        return;

    const auto& preset = initial.preset;

    {
        const juce::ScopedLock lock (context.selectionLock);
        context.selection.activePresetId = preset.id;
        context.selection.requestedBankId = preset.sampleMapping.encryptedBankId;
        context.selection.requestedMapping = preset.sampleMapping;
        context.selection.activePresetJson = writtenJson::presetText (preset);
    }

    context.sharedTone.store (preset.audio);
    context.host.setReducerRateFollowsHost (preset.reducerSampleRateFollowsHost);
    context.setCurrentProgramIndex (0);
}

// Posts only the first host program whose library summary names a project, with a fresh
// generation. Nothing is posted when none does.
void ProgramController::postFirstProjectProgram()
{
    for (int program : context.hostPrograms)
        if (context.library.getProgramSummary (program).projectId.isNotEmpty())
        {
            context.requests.post (context.requests.nextGeneration(), program);
            return;
        }
}

int ProgramController::getCurrentProgram() const noexcept
{
    const int count = getNumPrograms();
    const int index = context.hostProgramIndex.load();
    // Clamped into the list. For example, with 3 programs and a stored index of 5 the result is 2.
    // A negative index or an empty list gives 0.
    return count > 0 && index >= 0 ? juce::jmin (index, count - 1) : 0;
}

void ProgramController::setCurrentProgram (int hostProgram) noexcept
{
    // Any thread, the audio thread included: one increment and a compare-and-swap loop.
    if (hostProgram < 0 || hostProgram >= getNumPrograms())
        return;

    // The host index maps to a library index through hostPrograms. Nothing is selected here;
    // servePendingProgram does that later on the serving thread.
    context.requests.post (context.requests.nextGeneration(), context.hostPrograms[(size_t) hostProgram]);
}

juce::String ProgramController::getProgramName (int hostProgram) const
{
    // An out-of-range index and an empty display name both give "Unavailable".
    if (hostProgram < 0 || hostProgram >= getNumPrograms())
        return "Unavailable";

    const auto name = context.library.getProgramSummary (context.hostPrograms[(size_t) hostProgram]).displayName;
    return name.isEmpty() ? juce::String ("Unavailable") : name;
}

void ProgramController::changeProgramName (int hostProgram, const juce::String& newName)
{
    // Renames are dropped while a transaction runs, with no status.
    if (hostProgram < 0 || hostProgram >= getNumPrograms() || context.transactionInProgress.load())
        return;

    const int p = context.hostPrograms[(size_t) hostProgram];
    const juce::ScopedLock lock (context.stateLock);
    context.supersedeProgramRequests();

    const auto summary = context.library.getProgramSummary (p);

    // A library index with no summary id has nothing to rename and returns without a status.
    if (summary.id.isEmpty())
        return;

    if (const auto error = context.library.renameProgram (summary.id, newName); error.isNotEmpty())
    {
        context.setStatus (StatusCode::operationFailed, "Program rename failed: " + error);
        return;
    }

    // The summary is read again because the rename rewrote the source; its revision is the one
    // kept below.
    const auto renamed = context.library.getProgramSummary (p);
    juce::String projectId;
    int64_t revision = 0;

    {
        const juce::ScopedLock selected (context.selectionLock);

        // The active project stays current after its source was rewritten.
        if (context.selection.activeProjectId.isNotEmpty() && context.selection.activeProjectId == renamed.projectId)
            context.selection.activeProjectSourceRevision = renamed.sourceRevision;

        // Copied under the lock so the activation below gets a project id and revision from the
        // same selection.
        projectId = context.selection.activeProjectId;
        revision = context.selection.activeProjectSourceRevision;
    }

    // Only the program currently active has its preset JSON rebuilt; renaming any other program
    // changes the library alone.
    if (p != context.currentLibraryIndex.load())
        return;

    PresetActivation activation;

    // A failed activation leaves the old preset JSON in place and sets no status.
    if (context.library.createProgramActivationForProject (p, projectId, revision, activation).isEmpty())
    {
        const auto json = juce::JSON::toString (activation.preset.toVar(), false, 15);
        const juce::ScopedLock selected (context.selectionLock);
        context.selection.activePresetJson = json;
    }
}

bool ProgramController::servePendingProgram()
{
    // The request stays pending during a transaction and is served on a later call.
    if (context.transactionInProgress.load())
        return false;

    // take() empties the slot atomically, so each posted word is served at most once.
    const auto word = context.requests.take();

    if (word == 0)
        return false;

    // For example, the word 0x0000000700000003 gives generation 7 and library index 3.
    const auto g = ProgramRequestSlot::generationOf (word);
    const int p = ProgramRequestSlot::indexOf (word);
    const juce::ScopedLock lock (context.stateLock);

    if (g != context.requests.currentGeneration())
    {
        // A newer request or a supersession came after it.
        if (context.stagedToneGeneration == g)
        {
            context.stagedTone.reset();
            context.stagedToneGeneration = 0;
        }

        return false;
    }

    std::optional<StagedTone> staged;

    // A staged tone belongs to exactly one generation; it is moved out and cleared so it is used
    // once.
    if (context.stagedToneGeneration == g)
    {
        staged = std::move (context.stagedTone);
        context.stagedTone.reset();
        context.stagedToneGeneration = 0;
    }

    // A request staged by a state restore finds the parameters already restored.
    const bool notify = ! staged.has_value();
    const auto error = selectProgram (p, notify, staged, g);

    // A failure is reported only if no newer request arrived during the selection; a failed
    // request that was already superseded stays silent.
    if (error.isNotEmpty() && g == context.requests.currentGeneration())
    {
        context.setStatus (StatusCode::operationFailed, "Program selection failed: " + error);

        if (notify)
            context.host.announceProgramChange();
    }

    // True even when the selection failed: the request was still served.
    return true;
}

//==============================================================================
BankRequestOutcome ProgramController::decideBankRequest (const EncryptedBankRequestResolver& resolver,
                                                         const juce::String& bankId, const SampleMapping& mapping,
                                                         std::optional<SampleBankDecodeRequest>& request) const
{
    // Empty and reserved ids are answered before the resolver is consulted, so they need no
    // resolver.
    if (bankId.isEmpty() || bankId == silentBankId || bankId == reservedIds::diagnosticBank)
        return BankRequestOutcome::serveSilentBank;

    if (! resolver)
        return BankRequestOutcome::noResolver;

    // An exception from the resolver becomes an outcome rather than leaving the step.
    try
    {
        request = resolver (bankId, mapping);
    }
    catch (...)
    {
        return BankRequestOutcome::resolverThrew;
    }

    if (! request.has_value())
        return BankRequestOutcome::unresolved;

    // An answer with an empty bankId is accepted; runBankRequestStep fills in the requested id.
    if (request->bankId.isNotEmpty() && request->bankId != bankId)
        return BankRequestOutcome::otherBank;

    return BankRequestOutcome::submit;
}

// Copies the resolver and selection under the selection lock and decides with no lock held. It
// then takes the state lock and then the selection lock, and acts only if mappingRevision and
// requestedBankId are unchanged. A stale outcome returns with no status change.
void ProgramController::runBankRequestStep()
{
    EncryptedBankRequestResolver resolver;
    Selection requested;

    {
        const juce::ScopedLock selected (context.selectionLock);
        resolver = bankRequestResolver;
        requested = context.selection;
    }

    // Decided with no lock held: the resolver may take as long as it likes.
    std::optional<SampleBankDecodeRequest> request;
    const auto outcome = decideBankRequest (resolver, requested.requestedBankId, requested.requestedMapping, request);

    // The state lock comes before the selection lock, the order the class's thread notes require.
    const juce::ScopedLock lock (context.stateLock);

    {
        const juce::ScopedLock selected (context.selectionLock);

        // A newer selection replaced the request meanwhile: its outcome no longer counts.
        if (context.selection.mappingRevision != requested.mappingRevision
            || context.selection.requestedBankId != requested.requestedBankId)
            return;
    }

    switch (outcome)
    {
        case BankRequestOutcome::serveSilentBank:
            clearStatus();
            break;
        case BankRequestOutcome::noResolver:
            context.setStatus (StatusCode::operationFailed,
                               "No encrypted-bank request resolver is installed; the last valid bank remains active");
            break;
        case BankRequestOutcome::unresolved:
            context.setStatus (StatusCode::operationFailed,
                               "The requested encrypted bank could not be resolved; the last valid bank remains active");
            break;
        case BankRequestOutcome::otherBank:
            context.setStatus (StatusCode::resolverAnsweredOtherBank,
                               "The resolver returned a different bankId; the last valid bank remains active");
            break;
        case BankRequestOutcome::resolverThrew:
            context.setStatus (StatusCode::unexpectedFailure,
                               "The encrypted-bank resolver threw an exception; the last valid bank remains active");
            break;
        case BankRequestOutcome::submit:
            try
            {
                // The ids and regions are overwritten from the selection copy, whatever the
                // resolver filled in.
                request->bankId = requested.requestedBankId;
                request->mappingBankId = requested.requestedMapping.encryptedBankId;
                request->mappingRegions = requested.requestedMapping.regions;

                {
                    const juce::ScopedLock selected (context.selectionLock);
                    // The status is cleared before the load is requested; if requestLoad throws,
                    // the catch sets a failure status instead.
                    context.status.reset();
                }

                context.host.getLoader().requestLoad (std::move (*request));
            }
            catch (...)
            {
                context.setStatus (StatusCode::unexpectedFailure,
                                   "Submitting the encrypted-bank load failed; the last valid bank remains active");
            }
            break;
    }
}

// Clears the status and, unless the store already holds the silent bank, publishes a silent
// placeholder.
void ProgramController::clearStatus()
{
    {
        const juce::ScopedLock selected (context.selectionLock);
        context.status.reset();
    }

    auto& store = context.host.getBankStore();

    if (store.getLoadedBankId() != silentBankId)
    {
        // A failure leaves the bank that plays; the status says nothing of it.
        juce::String ignored;
        // Both the publish result and its error text are discarded.
        std::ignore = store.publishBank (ignored, SampleBank::createSilentPlaceholder());
    }
}

void ProgramController::setBankRequestResolver (EncryptedBankRequestResolver resolver)
{
    const juce::ScopedLock selected (context.selectionLock);
    bankRequestResolver = std::move (resolver);
}

std::optional<ProcessorStatus> ProgramController::getStatus() const
{
    const juce::ScopedLock selected (context.selectionLock);

    if (! context.status.has_value())
        return std::nullopt;

    // Copies the three fields under the lock, so the caller holds a snapshot independent of later
    // status changes.
    ProcessorStatus copy;
    copy.code = context.status->code;
    copy.secondaryCode = context.status->secondaryCode;
    copy.message = context.status->message;
    return copy;
}

std::vector<juce::String> ProgramController::getAvailableSpeakerIrIds() const
{
    const juce::ScopedLock lock (context.stateLock);
    // Returns a copy taken under the state lock.
    return context.availableSpeakerIrIds;
}

//==============================================================================
void ProgramController::keepStandardPitchInStep()
{
    // The result is dropped; during a transaction or a concurrent write nothing happens here.
    std::ignore = writeStandardPitchFollowers();
}

bool ProgramController::keepStandardPitchInStepOnAudioThread()
{
    // A store-then-check pair on both sides (here, and a transaction's begin followed by
    // waitForAudioFollowerWrites): whichever comes second sees the other.
    context.audioWritingFollowers.store (true, std::memory_order_seq_cst);
    // The writes happen only between the two stores, while the flag marks them as audio-thread
    // writes.
    const bool written = writeStandardPitchFollowers();
    context.audioWritingFollowers.store (false, std::memory_order_release);
    return written;
}

bool ProgramController::writeStandardPitchFollowers()
{
    // A transaction writes the three inputs itself; its caller brings them in step once
    // it has ended. The flag also stops the writes below from coming back here.
    if (context.transactionInProgress.load (std::memory_order_seq_cst) || keepingPitchInStep.exchange (true))
        return false;

    // Whichever input the mode names is turned into cents, and those cents are turned back into
    // all three inputs, so the named input is the source for the other two.
    const auto tone = readToneParameters (context.host.getToneCells());
    const float cents = standardPitchToCents (tone.standardPitchInputMode, tone.standardPitchCents,
                                              tone.standardPitchA4Hz, tone.standardPitchCrystalKHz);
    const auto inputs = centsToStandardPitchInputs (cents);

    // Tolerances are 0.25 cents, 0.0025 Hz and 0.00025 kHz; a difference exactly equal to the
    // tolerance is left unwritten.
    setParameterIfDifferent ("standardPitchCents", inputs.wholeCents, 0.25f);
    setParameterIfDifferent ("standardPitchA4Hz", inputs.a4Hz, 0.0025f);
    setParameterIfDifferent ("standardPitchCrystalKHz", inputs.crystalKHz, 0.00025f);
    keepingPitchInStep = false;
    return true;
}

void ProgramController::setParameterIfDifferent (const char* id, float wanted, float tolerance)
{
    // An unknown id is ignored.
    auto* parameter = context.parameters.getParameter (id);

    if (parameter == nullptr)
        return;

    const auto& range = parameter->getNormalisableRange();
    // The stored normalised value is clamped to [0, 1], mapped to the real range and snapped, so
    // the comparison uses the same legal values a write would produce.
    const float current = range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getValue())));

    // For example, 440.000 Hz against a wanted 440.002 Hz differs by 0.002, within 0.0025, so no
    // write is made and the host is not notified.
    if (tolerance >= std::abs (current - wanted))
        return;

    // The wanted value is snapped before normalising, so the host receives a legal value.
    parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (wanted)));
}
} // namespace lyr
