#pragma once

#include "library/EmbeddedResources.h"
#include "library/ProjectCatalog.h"
#include "library/ProjectLimits.h"
#include "presets/DecodedProjectCache.h"
#include "presets/PresetActivation.h"
#include "presets/PresetLibraryEntry.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace lyr
{
// "Preset library: " followed by the text: the prefix of every error the library returns.
juce::String prefixLibraryError (const juce::String& text);

// The catalogue of every program the instrument offers: the silent initial preset,
// the three built-in presets and the presets of every project it holds (here the
// factory project compiled into the module). A program index is a position in its
// entry list. The projects of the module's own resources are read and decoded once per
// process and shared by every library in it (SharedBuiltInProject).
//
// Threads: every operation may be called from any thread (the plug-in calls them on
// the message thread, possibly with its own state lock held). The entry list and the
// counters are guarded by the library's lock, a leaf lock: nothing else is locked
// while it is held. Projects are decoded and written with the lock released; a result
// is handed out or stored only after a re-check under the lock that the program's
// source has not changed meanwhile, else the caller gets a "retry the operation" text.
//
// Every text returned is empty on success or begins "Preset library: ". The operations
// that build, decode or write throw nothing: allocation failures and other exceptions
// become texts.
class PresetLibrary
{
public:
    // The reading limits of every decode and catalog read the library makes.
    static ProjectLimits readLimits();

    // The working set a rename may use, image included.
    static constexpr uint64_t renameWorkingSetBytes = 805306368u; // 768 MiB

    // Where the constructor finds the projects compiled into the module.
    using BuiltInProjectSource = std::function<std::vector<BuiltInResourceDescriptor>()>;

    // Builds the entries with the projects of getBuiltInProjectResources, shared with
    // every other library of the process. Never throws: a failure leaves fewer entries,
    // or none at all.
    explicit PresetLibrary (uint64_t residentBudgetBytes);

    // The same with the projects taken from `builtInProjects` (a module-less build of
    // the library, and tests), each read and decoded by this library alone.
    PresetLibrary (uint64_t residentBudgetBytes, const BuiltInProjectSource& builtInProjects);

    virtual ~PresetLibrary() = default;

    PresetLibrary (const PresetLibrary&) = delete;
    PresetLibrary& operator= (const PresetLibrary&) = delete;

    // Number of entries, capped at the largest int.
    int getNumPrograms() const;

    // A copy of the entry's identity; out of range: empty texts, origin user, revision 0.
    PresetSummary getProgramSummary (int programIndex) const;

    // Index of the first entry whose preset has this id, else -1.
    int findProgramIndex (const juce::String& presetId) const;

    // Position of the id in the program's speaker impulse-response ids, else -1.
    int findSpeakerIrIndex (int programIndex, const juce::String& impulseResponseId) const;

    // The speaker impulse-response id at the position clamped into the program's list;
    // empty for a program out of range or without a list.
    juce::String getProgramSpeakerIrId (int programIndex, int position) const;

    // True while an entry with the activation's preset id has its project id and revision.
    bool isActivationCurrent (const PresetActivation& activation) const;

    // createActivation with no active project and no staged mapping.
    [[nodiscard]] juce::String createProgramActivation (int programIndex, PresetActivation& activation);

    // createActivation without staged mapping.
    [[nodiscard]] juce::String createProgramActivationForProject (int programIndex, const juce::String& activeProjectId,
                                                                  int64_t activeSourceRevision, PresetActivation& activation);

    // createActivation with every input.
    [[nodiscard]] juce::String createProgramActivationWithMapping (int programIndex, const juce::String& activeProjectId,
                                                                   int64_t activeSourceRevision, const SampleMapping& stagedMapping,
                                                                   PresetActivation& activation);

    // Everything needed to switch to the program. The active project is reused (nothing
    // decoded) when the program's project id and source revision equal the active ones
    // and, when a staged mapping is given, the preset's mapping equals it. `activation`
    // is written only on success.
    [[nodiscard]] juce::String createActivation (int programIndex, const juce::String& activeProjectId, int64_t activeSourceRevision,
                                                 const SampleMapping* stagedMapping, PresetActivation& activation);

    // Remembers that the activation's document passed the activation's document
    // validation and bank preparation: when its project is shared with the process,
    // later activations of the preset (in any instance) arrive with documentChecked.
    void noteActivationChecked (const PresetActivation& activation);

    // Renames a program of a stored user project by rewriting the project's image.
    // Built-in and embedded programs are immutable.
    [[nodiscard]] juce::String renameProgram (const juce::String& presetId, const juce::String& newName);

    // Indexes an embedded project's catalog and imports its presets (constructor only).
    [[nodiscard]] juce::String loadBuiltInProject (const BuiltInResourceDescriptor& descriptor);

    // Appends a project's presets, all or nothing.
    [[nodiscard]] juce::String importProject (ProjectCatalog&& catalog, const BuiltInResourceDescriptor& descriptor);

    // The total size of the distinct sources of a candidate entry list, checked against
    // the invariants of the entries and the resident budget. `total` is written only on
    // success.
    [[nodiscard]] juce::String accountSourceImage (const std::vector<PresetLibraryEntry>& candidate, uint64_t& total);

    uint64_t getResidentBudgetBytes() const noexcept { return residentBudgetBytes; }

    // The total of the last successful accounting.
    uint64_t getResidentSourceBytes() const;

    // How many times an activation decoded a project (or, for a project shared with the
    // process, took the process's decode); a project stays decoded for the activations
    // of its other programs, so this grows only when another project or another version
    // of the source is activated.
    uint64_t getProjectDecodeCount() const noexcept { return projectDecodes.load(); }

protected:
    // Points inside the operations at which a subclass may observe or intervene.
    enum class Step
    {
        indexingCatalog,   // loadBuiltInProject, the descriptor accepted, lock not held
        stagingCatalog,    // importProject, lock held
        accountingSources, // accountSourceImage, called with or without the lock
        activationBuilt,   // createActivation, the decode done, lock not held
        renameWritten      // renameProgram, the new image written, lock not held
    };

    // Called on the operation's thread at each step; does nothing here. An exception
    // it throws is handled as one of the operation's own. Where the lock is held it
    // must not call back into the library.
    virtual void reachedStep (Step) {}

    // Replaces the entry list with an edited copy, all or nothing: `edit` runs on the
    // copy under the lock (it must not call into the library), then the copy is
    // accounted and swapped in. The way stored user projects would enter the library.
    juce::String replaceEntries (const std::function<void (std::vector<PresetLibraryEntry>&)>& edit);

    // A copy of the entry list.
    std::vector<PresetLibraryEntry> copyEntries() const;

    // Sets the revision the next rename gives its project.
    void setNextUserRevision (uint64_t revision);

private:
    void buildEntries (const BuiltInProjectSource& builtInProjects, bool sharedWithProcess);

    // loadBuiltInProject for a resource of the module: the catalog comes from the
    // project shared with the process.
    [[nodiscard]] juce::String loadSharedBuiltInProject (const BuiltInResourceDescriptor& descriptor);

    // The first entry whose preset has this id, or null. Lock held.
    const PresetLibraryEntry* findEntryLocked (const juce::String& presetId) const;

    [[nodiscard]] juce::String createActivationUnguarded (int programIndex, const juce::String& activeProjectId,
                                                          int64_t activeSourceRevision, const SampleMapping* stagedMapping,
                                                          PresetActivation& activation);
    [[nodiscard]] juce::String renameProgramUnguarded (const juce::String& presetId, const juce::String& newName);
    [[nodiscard]] juce::String importProjectUnguarded (ProjectCatalog& catalog, const BuiltInResourceDescriptor& descriptor,
                                                       const std::shared_ptr<SharedBuiltInProject>& shared);
    [[nodiscard]] juce::String accountUnguarded (const std::vector<PresetLibraryEntry>& candidate, uint64_t& total);

    const uint64_t residentBudgetBytes;
    mutable std::mutex lock;
    std::vector<PresetLibraryEntry> entries;
    uint64_t residentSourceBytes = 0;
    uint64_t nextUserRevision = 1;

    // The project last decoded for an activation, as decoded; copies of it serve the
    // next activations of the same source.
    DecodedProjectCache decodedProjects;
    std::atomic<uint64_t> projectDecodes { 0 };

    // The source the last activation took its document from (under the library's lock).
    DecodedProjectCache::Source lastDecodedSource;
};
} // namespace lyr
