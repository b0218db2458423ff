#pragma once

#include "library/EmbeddedResources.h"
#include "library/ProjectCatalog.h"
#include "library/ProjectDocument.h"
#include "library/ProjectIndex.h"
#include "library/ProjectLimits.h"
#include "presets/DecodedProjectCache.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace lyr
{
// A project compiled into the module, read and decoded once per process and shared by
// every instance in it: the catalog the preset library indexes, the project as decoded,
// and for each preset what its mapping makes of the bank. The module's bytes never
// change, so what was read or checked once holds for every later instance.
//
// With the index the build made of the project (tools/index) the catalog is taken from
// the index and the project is decoded without reading its catalogs; the build ran every
// check an instance would make, so the activation documents are known to pass them.
// Without one (or with one made under other limits) the project is read and decoded
// with every check, once, and each preset's document counts as checked once an
// activation has checked it.
//
// Threads: any thread; hosts create instances on their own threads, several at once.
// Each project has one lock, a leaf, held while its catalog is read, while it is decoded
// (an instance arriving meanwhile waits for that decode rather than decoding again) and
// while its records are looked up; copies are made outside it. What it keeps is never
// changed once made, and what it hands out is the caller's own.
class SharedBuiltInProject
{
public:
    // The shared project of a resource of getBuiltInProjectResources (known by its data
    // and size), made on first use and kept until the module is unloaded.
    static std::shared_ptr<SharedBuiltInProject> forResource (const BuiltInResourceDescriptor& descriptor);

    // The catalog, read on the first call (with `limits`); the same one afterwards. A
    // failure is not kept: the next call tries again. Messages begin "LYR project: ".
    [[nodiscard]] juce::String getCatalog (const ProjectLimits& limits, std::shared_ptr<const ProjectCatalog>& catalog);

    // What an activation of the preset starts from: a copy of the project as decoded
    // (decoded on the first call, with `limits`). `mapped` tells whether the preset's
    // mapping has already been applied to the copy (see noteMapped), and `checked`
    // whether the copy, once made the preset's document, is known to pass the
    // activation's document validation and bank preparation.
    [[nodiscard]] juce::String copyForPreset (const ProjectLimits& limits, const juce::String& presetId,
                                              std::unique_ptr<ProjectDocument>& copy, bool& mapped, bool& checked);

    // Remembers what the preset's mapping made of a bank copied from here (the mapping
    // was applied and the bank prepared), for the next copies.
    void noteMapped (const juce::String& presetId, const SampleBank& bank);

    // Remembers that the preset's activation document passed the activation's checks.
    void noteChecked (const juce::String& presetId);

    // How many times this process decoded the project (1 once any instance activated a
    // program of it).
    uint64_t getDecodeCount() const;

    // Whether the catalog came from the build's index and every program was checked there.
    bool isVouchedForByIndex() const;

    explicit SharedBuiltInProject (const BuiltInResourceDescriptor& descriptor);

private:
    [[nodiscard]] juce::String readCatalogLocked (const ProjectLimits& limits);

    const BuiltInResourceDescriptor resource;

    mutable std::mutex lock;
    std::shared_ptr<const ProjectIndex> index; // when the build's index describes the image
    bool vouchedFor = false;
    std::shared_ptr<const ProjectCatalog> catalog;
    std::shared_ptr<const ProjectDocument> decoded;
    uint64_t decodes = 0;
    std::map<juce::String, std::shared_ptr<const DecodedProjectCache::MappedBank>> mappedBanks; // by preset id
    std::set<juce::String> checkedPresets;
};
} // namespace lyr
