// Host programs, program requests, the processor's timer and asynchronous update,
// bank requests and the status record.

#include "engine/ToneParameterReader.h"
#include "engine/VeloranOpalKeysAudioProcessor.h"

namespace
{
// Status message for outcome 1 of runBankRequestStep, used when no resolver is set and the
// requested bank is not one of the ids that need no resolving.
constexpr const char* resolverMissing = "No encrypted-bank request resolver is installed; the last valid bank remains active";
} // namespace

int VeloranOpalKeysAudioProcessor::getNumPrograms()
{
    // hostPrograms maps each host program position to a library index, and this count bounds every
    // host index accepted below.
    return hostProgramCount.load();
}

int VeloranOpalKeysAudioProcessor::getCurrentProgram()
{
    const int count = hostProgramCount.load();
    const int index = hostProgramIndex.load();
    // The stored index is clamped into range. For example, count 3 and index 5 gives 2, while
    // count 0 or index -1 gives 0.
    return count > 0 && index >= 0 ? juce::jmin (index, count - 1) : 0;
}

void VeloranOpalKeysAudioProcessor::setCurrentProgram (int hostProgram)
{
    // Any thread, the audio thread included: one increment and a compare-and-swap loop.
    if (hostProgram < 0 || hostProgram >= hostProgramCount.load())
        return;

    // A fresh generation makes every request posted earlier stale, and handleAsyncUpdate drops
    // stale ones. The slot stores the library index, not the host position. Nothing is scheduled
    // here: timerCallback sees the pending word and triggers the update.
    const auto g = programRequests.nextGeneration();
    programRequests.post (g, hostPrograms[(size_t) hostProgram]);
}

const juce::String VeloranOpalKeysAudioProcessor::getProgramName (int hostProgram)
{
    // An out-of-range index and a program with an empty display name both report "Unavailable".
    if (hostProgram < 0 || hostProgram >= hostProgramCount.load())
        return "Unavailable";

    const auto name = presetLibrary.getProgramSummary (hostPrograms[(size_t) hostProgram]).displayName;
    return name.isEmpty() ? juce::String ("Unavailable") : name;
}

void VeloranOpalKeysAudioProcessor::changeProgramName (int hostProgram, const juce::String& newName)
{
    // Renaming is refused outright while a parameter transaction rewrites the state.
    if (hostProgram < 0 || hostProgram >= hostProgramCount.load() || transactionInProgress.load())
        return;

    const int p = hostPrograms[(size_t) hostProgram];
    const juce::ScopedLock lock (stateLock);
    // Bumping the generation makes handleAsyncUpdate drop any program request queued before the
    // rename.
    supersedeProgramRequests();

    const auto summary = presetLibrary.getProgramSummary (p);

    // A program without an id cannot be renamed and is skipped without setting a status.
    if (summary.id.isEmpty())
        return;

    if (const auto error = presetLibrary.renameProgram (summary.id, newName); error.isNotEmpty())
    {
        setStatus (7, "Program rename failed: " + error);
        return;
    }

    // The summary is read again because the rename can change the program's source revision. Only
    // when the program belongs to the active project does the active revision follow it, so later
    // activations compare against the new revision.
    const auto renamed = presetLibrary.getProgramSummary (p);
    juce::String projectId;
    std::int64_t revision = 0;

    {
        const juce::ScopedLock selection (transactionLock);

        if (activeProjectId.isNotEmpty() && activeProjectId == renamed.projectId)
            activeProjectSourceRevision = renamed.sourceRevision;

        projectId = activeProjectId;
        revision = activeProjectSourceRevision;
    }

    // Only the current program's stored preset JSON is refreshed, and getStateInformation saves
    // that JSON. If the activation fails, the old JSON stays.
    if (p == currentLibraryIndex.load())
    {
        lyr::PresetActivation activation;

        if (presetLibrary.createProgramActivationForProject (p, projectId, revision, activation).isEmpty())
        {
            // juce::JSON::toString formats the preset across several lines, with at most 15
            // decimal places.
            const auto json = juce::JSON::toString (activation.preset.toVar(), false, 15);
            const juce::ScopedLock selection (transactionLock);
            activePresetJson = json;
        }
    }
}

std::uint32_t VeloranOpalKeysAudioProcessor::supersedeProgramRequests()
{
    // Returns the new generation. restoreState keeps this value to post its own request under it.
    return programRequests.supersede();
}

void VeloranOpalKeysAudioProcessor::setCurrentProgramIndex (int libraryIndex)
{
    // The library index is always stored. The host index changes only when some host program maps
    // to this library index, and the first match wins. Otherwise the previous host index stays.
    currentLibraryIndex = libraryIndex;

    for (size_t i = 0; i < hostPrograms.size(); ++i)
        if (hostPrograms[i] == libraryIndex)
        {
            hostProgramIndex = (int) i;
            return;
        }
}

void VeloranOpalKeysAudioProcessor::timerCallback()
{
    // Pitch inputs are not touched while a transaction rewrites the parameter tree.
    if (! transactionInProgress.load())
        keepStandardPitchInStep();

    // Requests posted from any thread through setCurrentProgram reach handleAsyncUpdate this way.
    if (programRequests.hasPending())
        triggerAsyncUpdate();
}

void VeloranOpalKeysAudioProcessor::keepStandardPitchInStep()
{
    // All three derived inputs come from one cents value, so they cannot drift apart from each
    // other.
    const auto tone = lyr::readToneParameters (toneCells);
    const float cents = lyr::standardPitchToCents (tone.standardPitchInputMode, tone.standardPitchCents,
                                                   tone.standardPitchA4Hz, tone.standardPitchCrystalKHz);
    const auto inputs = lyr::centsToStandardPitchInputs (cents);

    // Whichever input the mode names is authoritative; the other two follow it.
    setParameterIfDifferent ("standardPitchCents", inputs.wholeCents, 0.25f);
    // Each tolerance is in the unit of its own parameter: cents, Hz or kHz.
    setParameterIfDifferent ("standardPitchA4Hz", inputs.a4Hz, 0.0025f);
    setParameterIfDifferent ("standardPitchCrystalKHz", inputs.crystalKHz, 0.00025f);
}

// Writes a parameter only when its snapped current value is further from the wanted value than the
// tolerance. The comparison uses real units, not the normalised 0..1 value, and a parameter id
// that is not found is ignored.
void VeloranOpalKeysAudioProcessor::setParameterIfDifferent (const char* id, float wanted, float tolerance)
{
    auto* parameter = parameters.getParameter (id);

    if (parameter == nullptr)
        return;

    const auto& range = parameter->getNormalisableRange();
    const float current = range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getValue())));

    // A difference exactly equal to the tolerance counts as in step. For example, current 440.001,
    // wanted 440.002 and tolerance 0.0025 gives no write.
    if (tolerance >= std::abs (current - wanted))
        return;

    // The wanted value is snapped before it is normalised, so the host receives a legal step of
    // the range.
    parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (wanted)));
}

void VeloranOpalKeysAudioProcessor::handleAsyncUpdate()
{
    // Work is deferred rather than dropped: the update is rescheduled until the transaction ends.
    if (transactionInProgress.load())
    {
        triggerAsyncUpdate();
        return;
    }

    // A zero word means no program request was waiting. The update then serves the bank request
    // instead.
    const auto word = programRequests.take();

    if (word == 0)
    {
        runBankRequestStep();
        return;
    }

    // One word carries both the generation and the library index of the request.
    const auto g = lyr::ProgramRequestSlot::generationOf (word);
    const int p = lyr::ProgramRequestSlot::indexOf (word);
    bool handled = false;

    {
        const juce::ScopedLock lock (stateLock);

        // The request is stale. A staged tone prepared for that same generation is discarded so
        // that no later request can pick it up.
        if (g != programRequests.currentGeneration())
        {
            if (stagedToneGeneration == g)
            {
                stagedTone.reset();
                stagedToneGeneration = 0;
            }

            if (programRequests.hasPending())
                triggerAsyncUpdate();
        }
        else
        {
            handled = true;
            std::optional<lyr::StagedTone> staged;
            bool used = false;

            // A staged tone is consumed only by the request of its own generation. It is cleared
            // in every case so it is never used twice.
            if (stagedToneGeneration == g)
            {
                if (stagedTone.has_value())
                {
                    staged = std::move (stagedTone);
                    used = true;
                }

                stagedTone.reset();
                stagedToneGeneration = 0;
            }

            // A staged tone comes from a restore whose parameters are already in place. That
            // selection therefore neither notifies parameter changes nor announces itself.
            const bool notify = ! used;
            const auto error = selectProgram (p, notify, staged, g);

            // A failure is reported only if no newer request has replaced this one since.
            if (error.isNotEmpty() && g == programRequests.currentGeneration())
            {
                setStatus (7, "Program selection failed: " + error);

                if (notify)
                    programChangeToAnnounce = true;
            }

            if (programRequests.hasPending())
                triggerAsyncUpdate();
        }
    }

    // Told after the state lock is released: the host may answer on its own thread. A
    // change already overtaken by a newer request is not announced, or the host would be
    // pushed back to the older program.
    if (programChangeToAnnounce.exchange (false) && handled && g == programRequests.currentGeneration()
        && ! programRequests.hasPending())
        updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true));

    // A selection publishes its own bank or schedules the bank request itself.
    if (! handled)
        runBankRequestStep();
}

// Reads the requested bank and mapping under transactionLock, resolves them with no lock held,
// then applies the outcome only if nothing changed meanwhile. Outcome 0 clears the status and
// publishes the silent placeholder. Outcomes 1 to 4 keep the loaded bank and set a status. Outcome
// 5 submits a decode request to the loader.
void VeloranOpalKeysAudioProcessor::runBankRequestStep()
{
    lyr::EncryptedBankRequestResolver resolver;
    juce::String bankId;
    lyr::SampleMapping mapping;
    std::int64_t revision = 0;

    {
        const juce::ScopedLock selection (transactionLock);
        resolver = bankRequestResolver;
        bankId = requestedBankId;
        mapping = requestedMapping;
        revision = mappingRevision;
    }

    // Decided with no lock held: the resolver may take as long as it likes.
    int outcome = 5;
    std::optional<lyr::SampleBankDecodeRequest> request;

    // These ids need no resolver, and an empty id is treated the same way.
    if (bankId.isEmpty() || bankId == "unassigned.silent" || bankId == "diagnostic.unencrypted")
        outcome = 0;
    else if (! resolver)
        outcome = 1;
    else
    {
        try
        {
            request = resolver (bankId, mapping);

            // A request whose bankId is empty is accepted. Only a different non-empty id counts as
            // a mismatch.
            if (! request.has_value())
                outcome = 2;
            else if (request->bankId.isNotEmpty() && request->bankId != bankId)
                outcome = 3;
        }
        catch (...)
        {
            outcome = 4;
        }
    }

    // stateLock is taken before transactionLock, the same order the other methods here use.
    const juce::ScopedLock lock (stateLock);

    {
        const juce::ScopedLock selection (transactionLock);

        // A newer selection replaced the request meanwhile: its outcome no longer counts.
        if (mappingRevision != revision || requestedBankId != bankId)
            return;
    }

    switch (outcome)
    {
        case 0: clearStatus(); break;
        case 1: setStatus (7, resolverMissing); break;
        case 2: setStatus (7, "The requested encrypted bank could not be resolved; the last valid bank remains active"); break;
        case 3: setStatus (4, "The resolver returned a different bankId; the last valid bank remains active"); break;
        case 4: setStatus (8, "The encrypted-bank resolver threw an exception; the last valid bank remains active"); break;
        default:
        {
            // The request is stamped with the bank id and mapping captured above, whatever the
            // resolver put in those fields.
            request->bankId = bankId;
            request->mappingBankId = mapping.encryptedBankId;
            request->mappingRegions = mapping.regions;

            {
                const juce::ScopedLock selection (transactionLock);
                // A successful submission clears any earlier failure before the loader starts. A
                // failure to submit sets a new status instead.
                status.reset();
            }

            try
            {
                loader.requestLoad (std::move (*request));
            }
            catch (...)
            {
                setStatus (8, "Submitting the encrypted-bank load failed; the last valid bank remains active");
            }
            break;
        }
    }
}

void VeloranOpalKeysAudioProcessor::setStatus (int code, const juce::String& message)
{
    // The record is built outside the lock, so only the move happens while transactionLock is
    // held.
    lyr::ProcessorStatus record;
    record.code = code;
    record.message = message;

    const juce::ScopedLock selection (transactionLock);
    status = std::move (record);
}

// Clearing means no encrypted bank is requested. The silent placeholder is published unless it is
// already loaded, and the publish error text is ignored.
void VeloranOpalKeysAudioProcessor::clearStatus()
{
    {
        const juce::ScopedLock selection (transactionLock);
        status.reset();
    }

    if (bankStore.getLoadedBankId() != "unassigned.silent")
    {
        juce::String ignored;
        bankStore.publishBank (ignored, lyr::SampleBank::createSilentPlaceholder());
    }
}

// ProcessorStatus holds a unique_ptr and so cannot be copied. The plain fields are copied one by
// one, and fallbackBank is left out.
std::optional<lyr::ProcessorStatus> VeloranOpalKeysAudioProcessor::getStatus() const
{
    const juce::ScopedLock selection (transactionLock);

    if (! status.has_value())
        return std::nullopt;

    lyr::ProcessorStatus copy;
    copy.code = status->code;
    copy.secondaryCode = status->secondaryCode;
    copy.message = status->message;
    return copy;
}

juce::String VeloranOpalKeysAudioProcessor::getActivePresetId() const
{
    const juce::ScopedLock selection (transactionLock);
    return activePresetId;
}

juce::String VeloranOpalKeysAudioProcessor::getRequestedBankId() const
{
    const juce::ScopedLock selection (transactionLock);
    return requestedBankId;
}

std::vector<juce::String> VeloranOpalKeysAudioProcessor::getAvailableSpeakerIrIds() const
{
    const juce::ScopedLock lock (stateLock);
    // Returns a copy taken under stateLock, so the caller never shares the live list.
    return availableSpeakerIrIds;
}
