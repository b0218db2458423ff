// Host programs and program requests, renaming, the status record, the bank-request
// step and the standard-pitch inputs.

#include "presets/ProgramController.h"

#include "presets/WrittenJsonTexts.h"
#include "shared/ReservedIds.h"

#include <thread>
#include <tuple>

namespace lyr
{
namespace
{
constexpr const char* silentBankId = reservedIds::silentBank;
} // namespace

ProgramController::ProgramController (IProgramHost& hostIn, uint64_t libraryBudgetBytes)
    : host (hostIn), parameters (hostIn.getParameterTree()), library (libraryBudgetBytes)
{
    for (int i = 0; i < library.getNumPrograms(); ++i)
        if (library.getProgramSummary (i).projectId.isNotEmpty())
            hostPrograms.push_back (i);

    if (hostPrograms.empty())
        hostPrograms.push_back (0);
}

void ProgramController::activateInitialPreset()
{
    PresetActivation initial;

    if (library.createProgramActivation (0, initial).isNotEmpty())
        return;

    const auto& preset = initial.preset;

    {
        const juce::ScopedLock lock (selectionLock);
        selection.activePresetId = preset.id;
        selection.requestedBankId = preset.sampleMapping.encryptedBankId;
        selection.requestedMapping = preset.sampleMapping;
        selection.activePresetJson = writtenJson::presetText (preset);
    }

    sharedTone.store (preset.audio);
    host.setReducerRateFollowsHost (preset.reducerSampleRateFollowsHost);
    setCurrentProgramIndex (0);
}

void ProgramController::postFirstProjectProgram()
{
    for (int program : hostPrograms)
        if (library.getProgramSummary (program).projectId.isNotEmpty())
        {
            requests.post (requests.nextGeneration(), program);
            return;
        }
}

int ProgramController::getCurrentProgram() const noexcept
{
    const int count = getNumPrograms();
    const int index = hostProgramIndex.load();
    return count > 0 && index >= 0 ? juce::jmin (index, count - 1) : 0;
}

void ProgramController::setCurrentProgram (int hostProgram) noexcept
{
    // Any thread, the audio thread included: one increment and a compare-and-swap loop.
    if (hostProgram < 0 || hostProgram >= getNumPrograms())
        return;

    requests.post (requests.nextGeneration(), hostPrograms[(size_t) hostProgram]);
}

juce::String ProgramController::getProgramName (int hostProgram) const
{
    if (hostProgram < 0 || hostProgram >= getNumPrograms())
        return "Unavailable";

    const auto name = library.getProgramSummary (hostPrograms[(size_t) hostProgram]).displayName;
    return name.isEmpty() ? juce::String ("Unavailable") : name;
}

void ProgramController::changeProgramName (int hostProgram, const juce::String& newName)
{
    if (hostProgram < 0 || hostProgram >= getNumPrograms() || transactionInProgress.load())
        return;

    const int p = hostPrograms[(size_t) hostProgram];
    const juce::ScopedLock lock (stateLock);
    supersedeProgramRequests();

    const auto summary = library.getProgramSummary (p);

    if (summary.id.isEmpty())
        return;

    if (const auto error = library.renameProgram (summary.id, newName); error.isNotEmpty())
    {
        setStatus (StatusCode::operationFailed, "Program rename failed: " + error);
        return;
    }

    const auto renamed = library.getProgramSummary (p);
    juce::String projectId;
    int64_t revision = 0;

    {
        const juce::ScopedLock selected (selectionLock);

        // The active project stays current after its source was rewritten.
        if (selection.activeProjectId.isNotEmpty() && selection.activeProjectId == renamed.projectId)
            selection.activeProjectSourceRevision = renamed.sourceRevision;

        projectId = selection.activeProjectId;
        revision = selection.activeProjectSourceRevision;
    }

    if (p != currentLibraryIndex.load())
        return;

    PresetActivation activation;

    if (library.createProgramActivationForProject (p, projectId, revision, activation).isEmpty())
    {
        const auto json = juce::JSON::toString (activation.preset.toVar(), false, 15);
        const juce::ScopedLock selected (selectionLock);
        selection.activePresetJson = json;
    }
}

void ProgramController::setCurrentProgramIndex (int libraryIndex)
{
    currentLibraryIndex = libraryIndex;

    for (size_t i = 0; i < hostPrograms.size(); ++i)
        if (hostPrograms[i] == libraryIndex)
        {
            hostProgramIndex = (int) i;
            return;
        }
}

bool ProgramController::servePendingProgram()
{
    if (transactionInProgress.load())
        return false;

    const auto word = requests.take();

    if (word == 0)
        return false;

    const auto g = ProgramRequestSlot::generationOf (word);
    const int p = ProgramRequestSlot::indexOf (word);
    const juce::ScopedLock lock (stateLock);

    if (g != requests.currentGeneration())
    {
        // A newer request or a supersession came after it.
        if (stagedToneGeneration == g)
        {
            stagedTone.reset();
            stagedToneGeneration = 0;
        }

        return false;
    }

    std::optional<StagedTone> staged;

    if (stagedToneGeneration == g)
    {
        staged = std::move (stagedTone);
        stagedTone.reset();
        stagedToneGeneration = 0;
    }

    // A request staged by a state restore finds the parameters already restored.
    const bool notify = ! staged.has_value();
    const auto error = selectProgram (p, notify, staged, g);

    if (error.isNotEmpty() && g == requests.currentGeneration())
    {
        setStatus (StatusCode::operationFailed, "Program selection failed: " + error);

        if (notify)
            host.announceProgramChange();
    }

    return true;
}

//==============================================================================
BankRequestOutcome ProgramController::decideBankRequest (const EncryptedBankRequestResolver& resolver,
                                                         const juce::String& bankId, const SampleMapping& mapping,
                                                         std::optional<SampleBankDecodeRequest>& request) const
{
    if (bankId.isEmpty() || bankId == silentBankId || bankId == reservedIds::diagnosticBank)
        return BankRequestOutcome::serveSilentBank;

    if (! resolver)
        return BankRequestOutcome::noResolver;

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

    if (request->bankId.isNotEmpty() && request->bankId != bankId)
        return BankRequestOutcome::otherBank;

    return BankRequestOutcome::submit;
}

void ProgramController::runBankRequestStep()
{
    EncryptedBankRequestResolver resolver;
    Selection requested;

    {
        const juce::ScopedLock selected (selectionLock);
        resolver = bankRequestResolver;
        requested = selection;
    }

    // Decided with no lock held: the resolver may take as long as it likes.
    std::optional<SampleBankDecodeRequest> request;
    const auto outcome = decideBankRequest (resolver, requested.requestedBankId, requested.requestedMapping, request);

    const juce::ScopedLock lock (stateLock);

    {
        const juce::ScopedLock selected (selectionLock);

        // A newer selection replaced the request meanwhile: its outcome no longer counts.
        if (selection.mappingRevision != requested.mappingRevision
            || selection.requestedBankId != requested.requestedBankId)
            return;
    }

    switch (outcome)
    {
        case BankRequestOutcome::serveSilentBank:
            clearStatus();
            break;
        case BankRequestOutcome::noResolver:
            setStatus (StatusCode::operationFailed,
                       "No encrypted-bank request resolver is installed; the last valid bank remains active");
            break;
        case BankRequestOutcome::unresolved:
            setStatus (StatusCode::operationFailed,
                       "The requested encrypted bank could not be resolved; the last valid bank remains active");
            break;
        case BankRequestOutcome::otherBank:
            setStatus (StatusCode::resolverAnsweredOtherBank,
                       "The resolver returned a different bankId; the last valid bank remains active");
            break;
        case BankRequestOutcome::resolverThrew:
            setStatus (StatusCode::unexpectedFailure,
                       "The encrypted-bank resolver threw an exception; the last valid bank remains active");
            break;
        case BankRequestOutcome::submit:
            try
            {
                request->bankId = requested.requestedBankId;
                request->mappingBankId = requested.requestedMapping.encryptedBankId;
                request->mappingRegions = requested.requestedMapping.regions;

                {
                    const juce::ScopedLock selected (selectionLock);
                    status.reset();
                }

                host.getLoader().requestLoad (std::move (*request));
            }
            catch (...)
            {
                setStatus (StatusCode::unexpectedFailure,
                           "Submitting the encrypted-bank load failed; the last valid bank remains active");
            }
            break;
    }
}

void ProgramController::setStatus (StatusCode code, const juce::String& message)
{
    ProcessorStatus record;
    record.code = (int32_t) code;
    record.message = message;

    const juce::ScopedLock selected (selectionLock);
    status = std::move (record);
}

void ProgramController::clearStatus()
{
    {
        const juce::ScopedLock selected (selectionLock);
        status.reset();
    }

    auto& store = host.getBankStore();

    if (store.getLoadedBankId() != silentBankId)
    {
        // A failure leaves the bank that plays; the status says nothing of it.
        juce::String ignored;
        std::ignore = store.publishBank (ignored, SampleBank::createSilentPlaceholder());
    }
}

void ProgramController::setBankRequestResolver (EncryptedBankRequestResolver resolver)
{
    const juce::ScopedLock selected (selectionLock);
    bankRequestResolver = std::move (resolver);
}

Selection ProgramController::getSelection() const
{
    const juce::ScopedLock selected (selectionLock);
    return selection;
}

std::optional<ProcessorStatus> ProgramController::getStatus() const
{
    const juce::ScopedLock selected (selectionLock);

    if (! status.has_value())
        return std::nullopt;

    ProcessorStatus copy;
    copy.code = status->code;
    copy.secondaryCode = status->secondaryCode;
    copy.message = status->message;
    return copy;
}

std::vector<juce::String> ProgramController::getAvailableSpeakerIrIds() const
{
    const juce::ScopedLock lock (stateLock);
    return availableSpeakerIrIds;
}

//==============================================================================
void ProgramController::keepStandardPitchInStep()
{
    std::ignore = writeStandardPitchFollowers();
}

bool ProgramController::keepStandardPitchInStepOnAudioThread()
{
    // A store-then-check pair on both sides (here, and a transaction's begin followed by
    // waitForAudioFollowerWrites): whichever comes second sees the other.
    audioWritingFollowers.store (true, std::memory_order_seq_cst);
    const bool written = writeStandardPitchFollowers();
    audioWritingFollowers.store (false, std::memory_order_release);
    return written;
}

void ProgramController::waitForAudioFollowerWrites() const noexcept
{
    // At most the three parameter writes of one block's start.
    while (audioWritingFollowers.load (std::memory_order_seq_cst))
        std::this_thread::yield();
}

bool ProgramController::writeStandardPitchFollowers()
{
    // A transaction writes the three inputs itself; its caller brings them in step once
    // it has ended. The flag also stops the writes below from coming back here.
    if (transactionInProgress.load (std::memory_order_seq_cst) || keepingPitchInStep.exchange (true))
        return false;

    const auto tone = readToneParameters (host.getToneCells());
    const float cents = standardPitchToCents (tone.standardPitchInputMode, tone.standardPitchCents,
                                              tone.standardPitchA4Hz, tone.standardPitchCrystalKHz);
    const auto inputs = centsToStandardPitchInputs (cents);

    setParameterIfDifferent ("standardPitchCents", inputs.wholeCents, 0.25f);
    setParameterIfDifferent ("standardPitchA4Hz", inputs.a4Hz, 0.0025f);
    setParameterIfDifferent ("standardPitchCrystalKHz", inputs.crystalKHz, 0.00025f);
    keepingPitchInStep = false;
    return true;
}

void ProgramController::setParameterIfDifferent (const char* id, float wanted, float tolerance)
{
    auto* parameter = parameters.getParameter (id);

    if (parameter == nullptr)
        return;

    const auto& range = parameter->getNormalisableRange();
    const float current = range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getValue())));

    if (tolerance >= std::abs (current - wanted))
        return;

    parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (wanted)));
}
} // namespace lyr
