#pragma once

#include "presets/HostState.h"
#include "presets/ParameterTransaction.h"
#include "presets/ProgramContext.h"

#include <atomic>

namespace lyr
{
// Host state: the blob the instance saves, the last complete one it hands out while a
// parameter transaction rewrites the parameters, and the restore of a saved state,
// whose program follows as a staged request.
//
// Threads:
// - keepStateForTransactions: any thread (an atomic flag).
// - everything else: the thread that serves host requests (HostThreads), or the
//   asynchronous update, under the context's state lock (taken here when the caller
//   does not hold it already); the cached blob is copied under its own lock, so a copy
//   is never torn.
class HostStateService
{
public:
    explicit HostStateService (ProgramContext& contextIn) : context (contextIn) {}

    void getStateInformation (juce::MemoryBlock& destination);
    void setStateInformation (const void* data, int sizeInBytes);

    // From now on a transaction that finds no state blob kept writes one first, so that
    // getStateInformation during it still has a complete blob to give. Called once the
    // instance is built: before that no host holds it, and a blob written for nobody
    // would cost every instance its instructions.
    void keepStateForTransactions() noexcept { keepsStateForTransactions = true; }

    // Called before a transaction begins, with the state lock held.
    void keepStateBeforeTransaction();

private:
    // A restore's program: the library index it names (-1: none) and whether its
    // project is activated through a staged request.
    struct RestoredProgram
    {
        int libraryIndex = -1;
        bool activate = false;
    };

    SavedState captureState();
    void applySavedState (SavedState state, juce::MemoryBlock blob);
    RestoredProgram findRestoredProgram (SavedState& state) const;
    [[nodiscard]] bool pointSavedSpeakerIrsAtProgram (SavedState& state, int libraryIndex) const;
    [[nodiscard]] bool applyHostRateToSavedReducer (SavedState& state) const;
    std::uint32_t supersedeForRestore();
    [[nodiscard]] bool writeRestoredParameters (const SavedState& state, const juce::MemoryBlock& blob);
    void publishRestoredSelection (const SavedState& state);
    void restoreProgramIndex (const SavedState& state, int libraryIndex);
    void copyCachedState (juce::MemoryBlock& destination) const;

    ProgramContext& context;

    juce::MemoryBlock cachedState;
    mutable juce::CriticalSection cachedStateLock;
    std::atomic<bool> keepsStateForTransactions { false };
};
} // namespace lyr
