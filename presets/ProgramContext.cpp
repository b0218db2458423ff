/*
 * Builds the host's program list from the library and serves the shared selection, status, program
 * mapping, follower-write wait and reducer rate. Selection and status change only under the
 * selection lock.
 */
#include "presets/ProgramContext.h"

#include <cmath>
#include <thread>

namespace lyr
{
ProgramContext::ProgramContext (IProgramHost& hostIn, uint64_t libraryBudgetBytes)
    : host (hostIn), parameters (hostIn.getParameterTree()), library (libraryBudgetBytes)
{
    // Only library programs with a project id become host programs; host program i maps to library
    // index hostPrograms[i].
    for (int i = 0; i < library.getNumPrograms(); ++i)
        if (library.getProgramSummary (i).projectId.isNotEmpty())
            hostPrograms.push_back (i);

    // Library program 0 is used when none qualify, so the list is never empty.
    if (hostPrograms.empty())
        hostPrograms.push_back (0);
}

Selection ProgramContext::getSelection() const
{
    const juce::ScopedLock selected (selectionLock);
    return selection;
}

void ProgramContext::publish (const Selection& next, bool clearStatus)
{
    const juce::ScopedLock selected (selectionLock);
    // The old revision is kept before the overwrite, so next's own revision is ignored: 4 becomes
    // 5.
    const auto revision = selection.mappingRevision;
    selection = next;
    selection.mappingRevision = revision + 1;

    if (clearStatus)
        status.reset();
}

void ProgramContext::setStatus (StatusCode code, const juce::String& message)
{
    ProcessorStatus record;
    record.code = (int32_t) code;
    record.message = message;

    const juce::ScopedLock selected (selectionLock);
    status = std::move (record);
}

void ProgramContext::setCurrentProgramIndex (int libraryIndex)
{
    currentLibraryIndex = libraryIndex;

    // An index that is not a host program leaves hostProgramIndex unchanged.
    for (size_t i = 0; i < hostPrograms.size(); ++i)
        if (hostPrograms[i] == libraryIndex)
        {
            hostProgramIndex = (int) i;
            return;
        }
}

void ProgramContext::waitForAudioFollowerWrites() const noexcept
{
    // At most the three parameter writes of one block's start.
    while (audioWritingFollowers.load (std::memory_order_seq_cst))
        std::this_thread::yield();
}

std::optional<double> ProgramContext::hostReducerRateHz() const
{
    const auto setup = host.getPlaybackSetup();
    const double r = setup.sampleRate > 0.0 ? setup.sampleRate : setup.processorSampleRate;

    // 44100 gives 44100, 384000 gives 192000, and NaN or 2000 gives empty.
    if (! std::isfinite (r) || r < 4000.0)
        return std::nullopt;

    return std::round (std::min (r, 192000.0));
}
} // namespace lyr
