/*
 * Builds and guards the library's entry list. Construction appends the silent initial preset, the
 * built-in presets and each built-in project's presets, and any exception empties the list.
 * Queries take the mutex, bounds-check the index and return copies. replaceEntries edits a copy,
 * accounts its sources and swaps it in only when accounting succeeds, so the entries and
 * residentSourceBytes always change together.
 */
#include "presets/PresetLibrary.h"

#include "presets/BuiltInPresets.h"
#include "presets/SilentInitialPreset.h"
#include "shared/Budgets.h"
#include "shared/FailureText.h"

#include <climits>
#include <tuple>

namespace lyr
{
juce::String prefixLibraryError (const juce::String& text)
{
    return "Preset library: " + text;
}

ProjectLimits PresetLibrary::readLimits()
{
    ProjectLimits limits;
    limits.maxFileBytes = budgets::largestImageBytes;
    limits.maxCatalogBytes = 1048576u;        // 1 MiB
    limits.maxComboBytes = 402653184u;        // 384 MiB
    limits.maxDecodedComboBytes = 268435456u; // 256 MiB
    limits.maxIrBlockBytes = 67108864u;       // 64 MiB
    limits.maxDecodeWorkingSetBytes = renameWorkingSetBytes;
    limits.maxPresets = 256;
    limits.maxSampleGroups = 256;
    limits.maxModelResources = 256;
    return limits;
}

PresetLibrary::PresetLibrary (uint64_t budget)
    : residentBudgetBytes (budget)
{
    // Passing true routes each descriptor through loadSharedBuiltInProject, so the module's
    // projects are read once per process.
    buildEntries ([] { return getBuiltInProjectResources(); }, true);
}

PresetLibrary::PresetLibrary (uint64_t budget, const BuiltInProjectSource& builtInProjects)
    : residentBudgetBytes (budget)
{
    buildEntries (builtInProjects, false);
}

void PresetLibrary::buildEntries (const BuiltInProjectSource& builtInProjects, bool sharedWithProcess)
{
    try
    {
        // A preset without project: no source, no revision, no speaker responses.
        const auto appendIfValid = [this] (Preset preset) {
            // The origin is set before validation, so the check sees the preset as a built-in.
            preset.origin = Preset::originBuiltIn;

            // An invalid preset is skipped without error, and the presets after it take lower
            // indices.
            if (preset.validate().isNotEmpty())
                return;

            PresetLibraryEntry entry;
            entry.preset = std::move (preset);
            const std::lock_guard<std::mutex> guard (lock);
            entries.push_back (std::move (entry));
        };

        // Appended first, so when valid the silent initial preset is program 0.
        appendIfValid (makeSilentInitialPreset());

        for (auto& preset : makeBuiltInPresets())
            appendIfValid (std::move (preset));

        if (builtInProjects)
            for (const auto& descriptor : builtInProjects())
                std::ignore = sharedWithProcess ? loadSharedBuiltInProject (descriptor) // a project that fails to
                                                : loadBuiltInProject (descriptor);      // load is left out
    }
    catch (...)
    {
        // Half a library would shift program indices: offer nothing instead.
        const std::lock_guard<std::mutex> guard (lock);
        // The byte counter is reset along with the list, so it matches an empty library.
        entries.clear();
        residentSourceBytes = 0;
    }
}

int PresetLibrary::getNumPrograms() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return (int) std::min<size_t> (entries.size(), (size_t) INT_MAX);
}

PresetSummary PresetLibrary::getProgramSummary (int programIndex) const
{
    PresetSummary summary;
    const std::lock_guard<std::mutex> guard (lock);

    // Out of range yields a default-constructed summary rather than an error.
    if (programIndex < 0 || (size_t) programIndex >= entries.size())
        return summary;

    const auto& entry = entries[(size_t) programIndex];
    summary.id = entry.preset.id;
    summary.displayName = entry.preset.displayName;
    summary.origin = entry.preset.origin;
    summary.projectId = entry.projectId;
    summary.sourceName = entry.sourceName;
    summary.sourceRevision = entry.sourceRevision;
    return summary;
}

int PresetLibrary::findProgramIndex (const juce::String& presetId) const
{
    const std::lock_guard<std::mutex> guard (lock);

    // The loop stops at INT_MAX, so the returned index is exact.
    for (size_t i = 0; i < entries.size() && i <= (size_t) INT_MAX; ++i)
        if (entries[i].preset.id == presetId)
            return (int) i;

    return -1;
}

int PresetLibrary::findSpeakerIrIndex (int programIndex, const juce::String& impulseResponseId) const
{
    const std::lock_guard<std::mutex> guard (lock);

    if (programIndex < 0 || (size_t) programIndex >= entries.size())
        return -1;

    const auto& ids = entries[(size_t) programIndex].speakerIrIds;

    for (size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == impulseResponseId)
            return (int) i;

    return -1;
}

juce::String PresetLibrary::getProgramSpeakerIrId (int programIndex, int position) const
{
    const std::lock_guard<std::mutex> guard (lock);

    if (programIndex < 0 || (size_t) programIndex >= entries.size())
        return {};

    const auto& ids = entries[(size_t) programIndex].speakerIrIds;

    if (ids.empty())
        return {};

    // Negative positions give the first id, and positions past the end give the last. For example,
    // with three ids, position 7 returns ids[2].
    if (position < 0)
        return ids.front();

    return (size_t) position >= ids.size() ? ids.back() : ids[(size_t) position];
}

bool PresetLibrary::isActivationCurrent (const PresetActivation& activation) const
{
    const std::lock_guard<std::mutex> guard (lock);
    // Matches by preset id rather than by index, so an activation stays current when entries move,
    // provided its project id and revision are unchanged.
    const auto* entry = findEntryLocked (activation.preset.id);
    return entry != nullptr && entry->projectId == activation.projectId
        && entry->sourceRevision == activation.sourceRevision;
}

// Linear scan returning the first match; the caller must already hold the lock.
const PresetLibraryEntry* PresetLibrary::findEntryLocked (const juce::String& presetId) const
{
    for (const auto& entry : entries)
        if (entry.preset.id == presetId)
            return &entry;

    return nullptr;
}

uint64_t PresetLibrary::getResidentSourceBytes() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return residentSourceBytes;
}

std::vector<PresetLibraryEntry> PresetLibrary::copyEntries() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return entries;
}

void PresetLibrary::setNextUserRevision (uint64_t revision)
{
    const std::lock_guard<std::mutex> guard (lock);
    nextUserRevision = revision;
}

juce::String PresetLibrary::replaceEntries (const std::function<void (std::vector<PresetLibraryEntry>&)>& edit)
{
    try
    {
        const std::lock_guard<std::mutex> guard (lock);
        // The edit works on a copy. If the edit or the accounting fails or throws, `entries` and
        // `residentSourceBytes` keep their old values.
        auto candidate = entries;

        if (edit)
            edit (candidate);

        uint64_t total = 0;

        if (auto error = accountSourceImage (candidate, total); error.isNotEmpty())
            return error;

        // Swapping and storing the new total under the same lock keeps readers from seeing a list
        // with the old total.
        entries.swap (candidate);
        residentSourceBytes = total;
        return {};
    }
    catch (...)
    {
        // Catches exceptions from the copy, from `edit` and from the accounting alike.
        return prefixLibraryError (describeCurrentFailure ("accounting resident project sources", FailureWording::clauseWithException));
    }
}
} // namespace lyr
