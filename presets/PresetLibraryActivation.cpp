/*
 * Builds the PresetActivation for one program. The three createProgram… forms fill in defaults for
 * createActivation, which turns any exception into a text. The unguarded path copies the entry
 * under the lock, then works without it. It either reuses the active project, or gets a document
 * from the process-shared project, the library's decode cache or a fresh decode. It then finds the
 * preset in that document and applies its sample mapping once per cached decode. A final check
 * under the lock rejects the result if the entry's project id or revision changed meanwhile; only
 * after that is `activation` written.
 */
#include "presets/PresetLibrary.h"

#include "library/ProjectBankMapping.h"
#include "library/ProjectDecoder.h"
#include "library/ProjectFormat.h"
#include "presets/SharedBuiltInProject.h"
#include "shared/FailureText.h"

namespace lyr
{
juce::String PresetLibrary::createProgramActivation (int programIndex, PresetActivation& activation)
{
    return createActivation (programIndex, {}, 0, nullptr, activation);
}

juce::String PresetLibrary::createProgramActivationForProject (int programIndex, const juce::String& activeProjectId,
                                                               int64_t activeSourceRevision, PresetActivation& activation)
{
    return createActivation (programIndex, activeProjectId, activeSourceRevision, nullptr, activation);
}

juce::String PresetLibrary::createProgramActivationWithMapping (int programIndex, const juce::String& activeProjectId,
                                                                int64_t activeSourceRevision,
                                                                const SampleMapping& stagedMapping,
                                                                PresetActivation& activation)
{
    return createActivation (programIndex, activeProjectId, activeSourceRevision, &stagedMapping, activation);
}

juce::String PresetLibrary::createActivation (int programIndex, const juce::String& activeProjectId,
                                              int64_t activeSourceRevision, const SampleMapping* stagedMapping,
                                              PresetActivation& activation)
{
    try
    {
        return createActivationUnguarded (programIndex, activeProjectId, activeSourceRevision, stagedMapping, activation);
    }
    catch (...)
    {
        return prefixLibraryError (describeCurrentFailure ("creating a program activation", FailureWording::clauseWithException));
    }
}

juce::String PresetLibrary::createActivationUnguarded (int programIndex, const juce::String& activeProjectId,
                                                       int64_t activeSourceRevision, const SampleMapping* stagedMapping,
                                                       PresetActivation& activation)
{
    PresetLibraryEntry entry;

    {
        const std::lock_guard<std::mutex> guard (lock);

        if (programIndex < 0 || (size_t) programIndex >= entries.size())
            return prefixLibraryError ("program index is out of range");

        // Copied so the lock can be released during the decode and mapping below.
        entry = entries[(size_t) programIndex];
    }

    // From here on the copy keeps the source alive: a user image by shared ownership,
    // an embedded image because it lives in the module.
    PresetActivation result;
    result.preset = entry.preset;
    result.projectId = entry.projectId;
    result.sourceRevision = entry.sourceRevision;

    if (entry.hasProjectSource())
    {
        // Zero is the revision of entries without a project, so a project entry must carry a
        // non-zero one.
        if (entry.sourceRevision == 0)
            return prefixLibraryError ("stored project has no source revision");

        // SampleMapping's equality compares floats with ==, so a NaN never matches and
        // such a mapping is always built afresh.
        result.reusesActiveProject = entry.projectId == activeProjectId
            && entry.sourceRevision == activeSourceRevision
            && (stagedMapping == nullptr || *stagedMapping == entry.preset.sampleMapping);

        // Reuse example: active project "p1" at revision 5, entry "p1" at revision 5 and no staged
        // mapping. The project is reused, no document is built, and only the preset is handed out.
        if (! result.reusesActiveProject)
        {
            // A source is decoded once; its other programs start from a copy of that decode.
            // A project of the module's own is decoded once per process, for every library.
            const DecodedProjectCache::Source source { entry.sourceImage, entry.builtInData, entry.builtInSize,
                                                       entry.sourceRevision };
            const auto& shared = entry.sharedProject;
            bool mapped = false;
            std::unique_ptr<ProjectDocument> document;

            if (shared != nullptr)
            {
                // copyForPreset also reports whether this preset's mapping already shaped the
                // copy, and whether the document was checked before.
                if (auto error = shared->copyForPreset (readLimits(), entry.preset.id, document, mapped,
                                                        result.documentChecked);
                    error.isNotEmpty())
                    return prefixLibraryError ("stored project failed validation: " + error);

                const std::lock_guard<std::mutex> guard (lock);

                // A decode is counted only when the source differs from the last one, so switching
                // between programs of one project does not raise the count.
                if (! (lastDecodedSource == source))
                    ++projectDecodes;

                lastDecodedSource = source;
            }
            else
            {
                // A null result means the cache held no copy of this source.
                document = decodedProjects.copyOf (source, entry.preset.id, mapped);
            }

            // Either path may leave the document null; it is then decoded here, from the user
            // image if there is one, otherwise from the module's bytes.
            if (document == nullptr)
            {
                document = std::make_unique<ProjectDocument>();
                const auto limits = readLimits();
                const auto error = entry.sourceImage != nullptr
                    ? readProject (*entry.sourceImage, *document, limits)
                    : readProjectView (entry.builtInData, (size_t) entry.builtInSize, *document, limits);

                if (error.isNotEmpty())
                    return prefixLibraryError ("stored project failed validation: " + error);

                // Counted and handed to the cache before the mapping below is applied.
                ++projectDecodes;
                decodedProjects.keep (source, *document);
            }

            // The non-shared path records its source whether the document came from the cache or
            // from a fresh decode.
            if (shared == nullptr)
            {
                const std::lock_guard<std::mutex> guard (lock);
                lastDecodedSource = source;
            }

            Preset* decoded = nullptr;

            for (auto& preset : document->presets)
                if (preset.id == entry.preset.id)
                {
                    decoded = &preset;
                    break;
                }

            // The source may no longer hold the preset the entry names; this is reported instead
            // of activating a different preset.
            if (decoded == nullptr)
                return prefixLibraryError ("stored project no longer contains the selected preset");

            // The library's origin replaces the decoded one, and the combo tone takes this
            // preset's audio settings.
            decoded->origin = entry.preset.origin;
            document->currentPresetId = decoded->id;
            document->combo.tone = decoded->audio;

            // A copy whose bank this preset's mapping already shaped once takes that shape as
            // it came out then; the mapping is applied (and checked) only the first time.
            if (! mapped)
            {
                // The shared decode's values were all checked when it was decoded, and a
                // mapping moves none of them.
                const auto pcmCheck = shared != nullptr ? SampleBank::PcmCheck::alreadyChecked
                                                        : SampleBank::PcmCheck::readEveryValue;
                // A document without a Combo bank cannot take a mapping and fails here.
                const auto mappingError = document->combo.sampleBank != nullptr
                    ? applyPresetSampleMapping (decoded->sampleMapping, *document->combo.sampleBank, pcmCheck)
                    : prefixProjectError ("project has no Combo bank");

                if (mappingError.isNotEmpty())
                    return prefixLibraryError ("stored preset mapping cannot be materialised: " + mappingError);

                // Recording the shaped bank lets later copies for this preset arrive already
                // mapped, so this step is skipped next time.
                if (shared != nullptr)
                    shared->noteMapped (entry.preset.id, *document->combo.sampleBank);
                else
                    decodedProjects.noteMapped (source, entry.preset.id, *document->combo.sampleBank);
            }

            result.preset = *decoded;
            result.document = std::move (document);
        }
    }

    // Called with the lock released, after the document is built and before the final check.
    reachedStep (Step::activationBuilt);

    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto* current = findEntryLocked (result.preset.id);

        // The entry is looked up again by id. If it is gone, or its project or revision moved on
        // during the unlocked work, the caller is asked to retry.
        if (current == nullptr || current->projectId != result.projectId
            || current->sourceRevision != result.sourceRevision)
            return prefixLibraryError ("project source changed concurrently while creating the activation; "
                                       "retry the operation");
    }

    // The only write to `activation`, so it is left unchanged on every failure path.
    activation = std::move (result);
    return {};
}

// Only projects shared with the process record the check. For other projects, and for an
// activation whose entry has since changed, nothing is noted.
void PresetLibrary::noteActivationChecked (const PresetActivation& activation)
{
    std::shared_ptr<SharedBuiltInProject> shared;

    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto* entry = findEntryLocked (activation.preset.id);

        if (entry == nullptr || entry->projectId != activation.projectId
            || entry->sourceRevision != activation.sourceRevision)
            return;

        shared = entry->sharedProject;
    }

    if (shared != nullptr)
        shared->noteChecked (activation.preset.id);
}
} // namespace lyr
