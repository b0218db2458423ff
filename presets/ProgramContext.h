#pragma once

#include "engine/SharedToneBlock.h"
#include "presets/PresetLibrary.h"
#include "presets/ProgramHost.h"
#include "presets/ProgramRequest.h"
#include "presets/Selection.h"
#include "presets/StagedTone.h"
#include "shared/ProcessorStatus.h"
#include "shared/ReservedIds.h"

#include <atomic>
#include <optional>
#include <vector>

namespace lyr
{
// The state the program controller, the activator and the host-state service share:
// the library and the host programs, the request slot, the selection and the status,
// the parameter transaction's flag and tone block, and the speaker ids the installed
// stage answers to. A record, not an owner of rules: each part keeps the order of
// locks the controller describes.
//
// Threads:
// - hostPrograms: built by the constructor and never changed afterwards; any thread.
// - hostProgramIndex, currentLibraryIndex, requests, transactionInProgress,
//   audioWritingFollowers: atomic; any thread, the audio thread included.
// - sharedTone: written under stateLock, read lock-free by the audio thread.
// - selection and status: read and written whole under selectionLock.
// - stagedTone, stagedToneGeneration: under stateLock.
// - availableSpeakerIrIds: replaced with the speaker stage, under stateLock and the
//   audio callback lock.
struct ProgramContext
{
    ProgramContext (IProgramHost& host, uint64_t libraryBudgetBytes);

    int getNumPrograms() const noexcept { return (int) hostPrograms.size(); }

    Selection getSelection() const;

    // Replaces the selection whole and moves its mapping revision on, so that a bank
    // request decided for the one before no longer counts.
    void publish (const Selection& next, bool clearStatus);
    void setStatus (StatusCode code, const juce::String& message);

    // The host program follows when the library index is one of the host's programs.
    void setCurrentProgramIndex (int libraryIndex);
    std::uint32_t supersedeProgramRequests() noexcept { return requests.supersede(); }

    // A transaction that has just begun waits for the audio thread's writes of the
    // standard-pitch followers, so the two never interleave their writes.
    void waitForAudioFollowerWrites() const noexcept;

    // The reducer rate the host's rate gives, rounded and capped; empty while the host
    // has given no usable rate.
    std::optional<double> hostReducerRateHz() const;

    IProgramHost& host;
    juce::AudioProcessorValueTreeState& parameters;

    // Outermost on every serving path; recursive.
    juce::CriticalSection stateLock;

    mutable juce::CriticalSection selectionLock;
    Selection selection;
    std::optional<ProcessorStatus> status;

    // The parameter transaction: the busy flag and the tone block the audio thread
    // plays while it is set.
    std::atomic<bool> transactionInProgress { false };
    SharedToneBlock sharedTone;

    PresetLibrary library;

    std::vector<int> hostPrograms;
    std::atomic<int> hostProgramIndex { 0 };
    std::atomic<int> currentLibraryIndex { 0 };
    ProgramRequestSlot requests;

    std::optional<StagedTone> stagedTone;
    std::uint32_t stagedToneGeneration = 0;

    std::vector<juce::String> availableSpeakerIrIds { reservedIds::identitySpeakerIr };

    // Set by the audio thread while it writes the standard-pitch followers.
    std::atomic<bool> audioWritingFollowers { false };
};

// The id at `index` of a list that is never empty, the index clamped into it.
inline const juce::String& clampedEntry (const std::vector<juce::String>& ids, int index)
{
    return ids[(size_t) juce::jlimit (0, (int) ids.size() - 1, index)];
}
} // namespace lyr
