/*
 * Renames one program of a user project by decoding the project's stored image, changing the name,
 * and encoding a new image. The library lock is held only to copy the entry and later to publish;
 * decoding and writing run without it. Before swapping in a rebuilt list, the publish step checks
 * that the entry still points at the same image. In the new list, every program of that project
 * shares the new image and one fresh revision. Any failure leaves the list unchanged and returns
 * an error text.
 */
#include "presets/PresetLibrary.h"

#include "library/ProjectDecoder.h"
#include "library/ProjectWriter.h"
#include "shared/FailureText.h"

#include <limits>

namespace lyr
{
namespace
{
// This limit applies to the UTF-8 byte length of the name as given, not as trimmed.
constexpr int maxProgramNameBytes = 1024;

// Linear search by id. Returns null when no preset has the id.
Preset* findPreset (ProjectDocument& document, const juce::String& presetId)
{
    for (auto& preset : document.presets)
        if (preset.id == presetId)
            return &preset;

    return nullptr;
}
} // namespace

juce::String PresetLibrary::renameProgram (const juce::String& presetId, const juce::String& newName)
{
    try
    {
        return renameProgramUnguarded (presetId, newName);
    }
    catch (...)
    {
        return prefixLibraryError (describeCurrentFailure ("renaming a user program", FailureWording::clauseWithException));
    }
}

juce::String PresetLibrary::renameProgramUnguarded (const juce::String& presetId, const juce::String& newName)
{
    const auto trimmedName = newName.trim();

    // Emptiness is tested on the trimmed name but length on the name as given, so trailing spaces
    // count toward the 1024 bytes.
    if (trimmedName.isEmpty() || newName.getNumBytesAsUTF8() > (size_t) maxProgramNameBytes)
        return prefixLibraryError ("new program name is empty or too long");

    PresetLibraryEntry entry;

    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto* found = findEntryLocked (presetId);

        if (found == nullptr)
            return prefixLibraryError ("program does not exist: " + presetId);

        // Only user programs backed by a stored image can be renamed.
        if (found->preset.origin != Preset::originUser || found->sourceImage == nullptr)
            return prefixLibraryError ("built-in programs are immutable");

        // The entry is copied so the rest of the work runs without the lock. The copied shared
        // pointer keeps the old image alive meanwhile.
        entry = *found;
    }

    // The whole project is decoded and written again: its image is the only place the
    // name is kept.
    ProjectDocument document;

    if (auto error = readProject (*entry.sourceImage, document, readLimits()); error.isNotEmpty())
        return prefixLibraryError ("stored project failed validation: " + error);

    auto* renamed = findPreset (document, presetId);

    if (renamed == nullptr)
        return prefixLibraryError ("stored project no longer contains the selected preset");

    renamed->displayName = trimmedName;

    // The old image stays resident while the new one is written: both count against
    // one working set.
    const auto oldImageBytes = (uint64_t) entry.sourceImage->getSize();

    // Example: with a 64 MB working set and a 10 MB image, the writer may use 54 MB. An image as
    // large as the whole set fails here.
    if (oldImageBytes >= renameWorkingSetBytes)
        return prefixLibraryError ("stored project exhausts the rename working-set budget");

    auto writeLimits = readLimits();
    writeLimits.maxDecodeWorkingSetBytes = renameWorkingSetBytes - oldImageBytes;
    juce::MemoryBlock written;

    if (auto error = writeProject (document, written, writeLimits); error.isNotEmpty())
        return prefixLibraryError (error);

    const auto newImage = std::make_shared<const ProjectSourceImage> (std::move (written));

    reachedStep (Step::renameWritten);

    // The replaced list is released after the lock, with whatever image it alone held.
    std::vector<PresetLibraryEntry> retired;

    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto* current = findEntryLocked (presetId);

        // Comparing image pointers catches any rename or reload published since the copy was
        // taken. In that case the caller is told to retry, and that change is not overwritten.
        if (current == nullptr || current->projectId != entry.projectId || current->sourceImage != entry.sourceImage)
            return prefixLibraryError ("project changed concurrently while renaming the program; retry the operation");

        // Refusing at the maximum keeps the revision counter from wrapping.
        if (nextUserRevision == std::numeric_limits<uint64_t>::max())
            return prefixLibraryError ("user project source revision space is exhausted");

        auto candidate = entries;

        for (auto& programEntry : candidate)
        {
            // Only programs of this project that still share the old image are rebuilt.
            if (programEntry.projectId != entry.projectId || programEntry.sourceImage != entry.sourceImage)
                continue;

            const auto* decoded = findPreset (document, programEntry.preset.id);

            if (decoded == nullptr)
                return prefixLibraryError ("project program set changed during rename");

            // Each program takes its decoded record, so every program of the project matches the
            // new image, not just the renamed one.
            programEntry.preset = *decoded;
            programEntry.preset.origin = Preset::originUser;
            programEntry.sourceImage = newImage;
            programEntry.sourceRevision = (int64_t) nextUserRevision;
        }

        uint64_t total = 0;

        if (auto error = accountSourceImage (candidate, total); error.isNotEmpty())
            return error;

        entries.swap (candidate);
        // After the first swap, candidate holds the old list. Moving it into retired defers
        // freeing it, and possibly the old image, until the function returns after the lock is
        // gone.
        retired.swap (candidate);
        residentSourceBytes = total;
        // The counter advances only after a successful publish, so failed attempts use up no
        // revision.
        ++nextUserRevision;
    }

    return {};
}
} // namespace lyr
