#pragma once

#include "library/EncryptedSampleDecoder.h"
#include "shared/BankPublisher.h"
#include "shared/ProcessorStatus.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace lyr
{
// Decodes sample banks away from the audio and message threads and publishes them
// into the processor's bank store. Only the newest request counts: a newer request or
// a cancel makes a running load stop at its next cancel point, and its result is
// dropped. Between requests the thread sleeps until the next one, except while a bank
// other than the current one is alive: then it wakes every 500 ms to free it once the
// audio thread has let go (collectRetiredBanksSoon starts that for banks retired
// elsewhere).
//
// Threads:
// - message thread: constructor, requestLoad, cancelAllRequests, destructor (which
//   waits without a time limit for a running load to reach a cancel point);
//   collectRetiredBanksSoon from any thread but the loader's;
//   getLastResult and isLoading from any thread.
// - the loader's own thread "LYR encrypted sample loader": run.
// Every field below `lock` is guarded by it, except cancelFlag, which the decoder and
// bank preparation also read without the lock while a load runs (it only goes from 0
// to 1 during a load). Lock order: this lock, then the store's mutex.
class AsyncSampleBankLoader : public juce::Thread
{
public:
    static constexpr int idleWakeMilliseconds = 500;

    // Starts the thread at once; it waits for requests.
    AsyncSampleBankLoader (std::shared_ptr<IEncryptedSampleDecoder> decoder, IBankPublisher& store);

    // Supersedes any pending or running load, then stops the thread and waits for it.
    ~AsyncSampleBankLoader() override;

    // Queues a load, replacing a request that has not started and cancelling a running one.
    void requestLoad (SampleBankDecodeRequest request);

    // Drops the pending request and cancels a running load, without waking the thread.
    void cancelAllRequests();

    // Wakes the thread if it sleeps without a time limit while the store holds retired
    // banks; any thread but the loader's.
    void collectRetiredBanksSoon();

    // The code and message of the most recent finished load (never a bank), if any.
    std::optional<ProcessorStatus> getLastResult() const;

    bool isLoading() const;

    // How many loads have finished (whatever their outcome) since construction.
    uint64_t getFinishedLoadCount() const;

private:
    using PendingRequest = std::pair<SampleBankDecodeRequest, uint64_t>;

    void run() override;
    void runLoad (SampleBankDecodeRequest request, uint64_t requestGeneration);
    ProcessorStatus decodeAndCheck (SampleBankDecodeRequest& request, std::unique_ptr<SampleBank>& bank);
    void supersedeLocked() noexcept;
    bool isCancelled() const noexcept { return cancelFlag.load() != 0; }

    std::shared_ptr<IEncryptedSampleDecoder> decoder;
    IBankPublisher* store;
    juce::CriticalSection lock;
    juce::WaitableEvent wakeEvent;
    std::optional<PendingRequest> pendingRequest;
    std::optional<ProcessorStatus> lastResult;
    std::atomic<uint8_t> cancelFlag { 0 };
    std::atomic<bool> sleepingWithoutLimit { false };
    bool loading = false;
    uint64_t generation = 0;
    uint64_t finishedLoads = 0;

    JUCE_DECLARE_NON_COPYABLE (AsyncSampleBankLoader)
};
} // namespace lyr
