/*
 * Runs sample-bank decodes on a worker thread and publishes each finished bank into the store.
 * requestLoad and cancelAllRequests bump a generation counter under the lock and raise cancelFlag
 * if a load is running. run takes the pending request, clears the flag and calls runLoad. runLoad
 * decodes and checks without the lock, then takes it again and publishes only if the generation
 * still matches and no cancel arrived. Between loads, run frees banks the store has retired.
 */
#include "library/AsyncSampleBankLoader.h"

#include "shared/FailureText.h"

#include <new>

namespace lyr
{
namespace
{
// Upper limit on the UTF-8 length of bankId; the rejection message in decodeAndCheck quotes the
// same 256.
constexpr size_t maxBankIdBytes = 256;

ProcessorStatus status (int32_t code, const juce::String& message)
{
    ProcessorStatus result;
    result.code = code;
    result.message = message;
    return result;
}

// Cancel-poll callback for prepareForRealtime; its context is &cancelFlag, and it reports true
// once the flag is raised.
bool pollCancelFlag (void* context)
{
    return static_cast<const std::atomic<uint8_t>*> (context)->load() != 0;
}
} // namespace

AsyncSampleBankLoader::AsyncSampleBankLoader (std::shared_ptr<IEncryptedSampleDecoder> decoderToUse,
                                              IBankPublisher& storeToUse)
    : juce::Thread ("LYR encrypted sample loader"),
      decoder (std::move (decoderToUse)),
      store (&storeToUse)
{
    // The thread starts only after decoder and store are set in the initialiser list, and it first
    // blocks in run's wait.
    startThread (juce::Thread::Priority::normal);
}

AsyncSampleBankLoader::~AsyncSampleBankLoader()
{
    {
        const juce::ScopedLock sl (lock);
        // Superseding comes before the exit request, so a running load stops at its next cancel
        // point and its result is treated as stale.
        supersedeLocked();
    }

    signalThreadShouldExit();
    // Wakes a thread that is sleeping without a time limit, so it notices the exit request.
    wakeEvent.signal();

    // No time limit: a running load ends at its next cancel point (at most one 1 MiB
    // piece or 4096 frames away), and nothing it touches may go before it has.
    stopThread (-1);
}

void AsyncSampleBankLoader::supersedeLocked() noexcept
{
    // The new generation makes runLoad's generation comparison fail for any load already in
    // flight.
    ++generation;
    pendingRequest.reset();

    // The flag is raised only during a load; when idle, run clears it anyway before the next job.
    if (loading)
        cancelFlag.store (1);
}

void AsyncSampleBankLoader::requestLoad (SampleBankDecodeRequest request)
{
    const juce::ScopedLock sl (lock);

    // Example: a load of generation 3 is running, and this call raises the flag and queues
    // generation 4. runLoad then sees 4 != 3 and reports cancelled, after which run picks up
    // request 4 and clears the flag.
    if (loading)
        cancelFlag.store (1);

    ++generation;
    pendingRequest.emplace (std::move (request), generation);
    wakeEvent.signal();
}

void AsyncSampleBankLoader::cancelAllRequests()
{
    const juce::ScopedLock sl (lock);
    supersedeLocked();
}

void AsyncSampleBankLoader::collectRetiredBanksSoon()
{
    // A timed sleep wakes within idleWakeMilliseconds anyway, so only an unlimited sleep needs the
    // signal.
    if (sleepingWithoutLimit.load() && store->hasRetiredBanks())
        wakeEvent.signal();
}

std::optional<ProcessorStatus> AsyncSampleBankLoader::getLastResult() const
{
    const juce::ScopedLock sl (lock);

    if (! lastResult.has_value())
        return std::nullopt;

    // Builds a fresh status under the lock instead of handing out the stored optional.
    return status (lastResult->code, lastResult->message);
}

bool AsyncSampleBankLoader::isLoading() const
{
    const juce::ScopedLock sl (lock);
    return loading;
}

uint64_t AsyncSampleBankLoader::getFinishedLoadCount() const
{
    const juce::ScopedLock sl (lock);
    return finishedLoads;
}

void AsyncSampleBankLoader::run()
{
    while (! threadShouldExit())
    {
        // The flag goes up before the store is asked, so a bank retired after the
        // question wakes the thread instead of waiting for the next request.
        sleepingWithoutLimit = true;
        // Waits at most 500 ms while retired banks remain, and otherwise until a signal.
        wakeEvent.wait (store->hasRetiredBanks() ? idleWakeMilliseconds : -1);
        sleepingWithoutLimit = false;

        if (threadShouldExit())
            break;

        try
        {
            std::optional<PendingRequest> job;

            {
                const juce::ScopedLock sl (lock);

                if (pendingRequest.has_value())
                {
                    job = std::move (pendingRequest);
                    pendingRequest.reset();
                    // The flag is cleared only here, under the lock and while taking a job, so a
                    // cancel aimed at an earlier request cannot stop this one.
                    cancelFlag.store (0);
                    loading = true;
                }
            }

            // Also when idle: banks the audio thread has let go of are freed here.
            store->collectRetiredBanks();

            if (job.has_value())
            {
                runLoad (std::move (job->first), job->second);
                store->collectRetiredBanks();
            }
        }
        catch (...)
        {
            // A collection that could not take the store's mutex; the next wake retries.
        }
    }
}

ProcessorStatus AsyncSampleBankLoader::decodeAndCheck (SampleBankDecodeRequest& request,
                                                       std::unique_ptr<SampleBank>& bank)
{
    const auto budget = request.memoryBudgetBytes;
    const auto reserve = request.safetyReserveBytes;
    const auto resident = store->getResidentBytes();
    const auto bankIdBytes = request.bankId.getNumBytesAsUTF8();

    // An empty bankId gives 0 bytes and is rejected here, as is one of 257 bytes.
    if (bankIdBytes == 0 || bankIdBytes > maxBankIdBytes)
        return status (decodeStatus::invalidData, "Requested bankId is empty or exceeds 256 UTF-8 bytes");

    // Example: a budget of 100 MiB, a reserve of 20 and 90 resident gives 80 < 90, so the result
    // is memoryLimit. Testing budget < reserve first keeps the subtraction from going below zero.
    if (! resident.has_value() || budget < reserve || budget - reserve < *resident)
        return status (decodeStatus::memoryLimit,
                       "Existing sample banks and the safety reserve exhaust the instance memory budget");

    DecoderApiVersion version;
    decoder->getApiVersion (version);

    if (version.major != 1)
        return status (decodeStatus::incompatibleDecoder, "Encrypted-sample decoder major API version is incompatible");

    // Passes the resident bytes measured above to the decoder.
    request.residentBytes = *resident;
    SampleBankDecodeResult decoded;
    decoder->decodeBank (decoded, request, &cancelFlag);
    bank = std::move (decoded.bank);

    // Cancellation is checked before the decoder's status, so a superseded load reports cancelled
    // whatever the decoder returned.
    if (isCancelled())
        return status (decodeStatus::cancelled, "Sample-bank load was superseded or cancelled");

    if (decoded.status != decodeStatus::decoded)
        return status (decoded.status, decoded.message);

    if (bank == nullptr)
        return status (decodeStatus::invalidData, "Decoder returned success without a sample bank");

    if (bank->bankId != request.bankId)
        return status (decodeStatus::invalidData, "Decoded bankId does not match the requested bankId");

    juce::String reason;

    if (! SampleBank::prepareForRealtime (*bank, reason, pollCancelFlag, &cancelFlag))
    {
        if (isCancelled())
            return status (decodeStatus::cancelled, "Sample-bank load was superseded during validation");

        return status (decodeStatus::invalidData, "Decoded bank failed validation: " + reason);
    }

    const auto estimate = SampleBank::estimateResidentBytes (*bank);

    // The bank's estimate alone is compared with budget minus reserve; the resident total is
    // checked again at publication.
    if (! estimate.has_value() || *estimate > budget - reserve)
        return status (decodeStatus::memoryLimit, "Decoded bank exceeds the configured PCM memory budget");

    return status (decodeStatus::decoded, decoded.message);
}

void AsyncSampleBankLoader::runLoad (SampleBankDecodeRequest request, uint64_t requestGeneration)
{
    std::unique_ptr<SampleBank> bank;
    ProcessorStatus outcome;
    bool threw = false;

    try
    {
        outcome = decodeAndCheck (request, bank);
    }
    catch (...)
    {
        threw = true;
        // Any exception from decoding becomes an unexpectedFailure status, and the code still goes
        // on to update the shared state below.
        outcome = status (decodeStatus::unexpectedFailure, describeCurrentFailure ("loading the sample bank"));
    }

    // A bank that is not published is freed after the lock is released, so a large
    // free never holds up requestLoad on the message thread.
    std::unique_ptr<SampleBank> dropped;

    // A failed load's bank is never published and is freed only after unlock.
    if (outcome.code != decodeStatus::decoded)
        dropped = std::move (bank);

    const juce::ScopedLock sl (lock);

    try
    {
        // Both checks are needed: the generation catches a newer request, and the flag catches
        // cancelAllRequests and the destructor.
        if (generation != requestGeneration || isCancelled())
        {
            // Superseded: whatever happened, the result no longer counts.
            if (outcome.code != decodeStatus::cancelled)
                outcome = status (decodeStatus::cancelled,
                                  threw ? "Sample-bank load was superseded or cancelled"
                                        : "Sample-bank load was superseded or cancelled before publication");

            dropped = std::move (bank);
        }
        else if (bank != nullptr)
        {
            juce::String error;
            bool budgetExceeded = false;
            const ResidentBudget budget { request.memoryBudgetBytes - request.safetyReserveBytes, true };

            // Publishing under this lock takes the store's mutex second, which matches the stated
            // lock order.
            if (! store->publishPreparedBank (error, std::move (bank), budget, &budgetExceeded, true))
                outcome = status (budgetExceeded ? decodeStatus::memoryLimit : decodeStatus::invalidData,
                                  "Decoded bank publication failed: " + error);
        }
    }
    catch (...)
    {
        outcome = status (decodeStatus::unexpectedFailure, describeCurrentFailure ("loading the sample bank"));
    }

    // These three fields change together under the lock, so readers never see loading cleared
    // without the matching result and count.
    loading = false;
    lastResult = std::move (outcome);
    ++finishedLoads;

    // `dropped` is declared before the lock, so it is destroyed after the unlock.
}
} // namespace lyr
