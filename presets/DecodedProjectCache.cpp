/*
 * Caches one decoded project so that switching among its presets does not decode it again. `keep`
 * stores a deep copy of a freshly decoded document together with its source, and drops every
 * remembered mapping. `copyOf` returns a fresh copy only while the asked-for source still equals
 * the kept one, with a preset's remembered mapping already applied when the sample counts fit.
 * `noteMapped` records what a preset's mapping made of such a copy. One mutex guards the source,
 * the document and the map, and snapshots are shared through `shared_ptr` so they can be applied
 * after the lock is released.
 */
#include "presets/DecodedProjectCache.h"

namespace lyr
{
std::unique_ptr<SampleBank> copySampleBank (const SampleBank& bank)
{
    // Only the fields assigned below are carried over; any other member of `SampleBank` keeps its
    // default in the copy.
    auto copy = std::make_unique<SampleBank>();
    copy->bankId = bank.bankId;
    copy->displayName = bank.displayName;
    copy->samples = bank.samples;
    copy->regions = bank.regions;
    copy->regionTable = bank.regionTable;
    copy->preparedForRealtime = bank.preparedForRealtime;
    copy->tailSeconds = bank.tailSeconds;
    return copy;
}

std::unique_ptr<ProjectDocument> copyProjectDocument (const ProjectDocument& document)
{
    auto copy = std::make_unique<ProjectDocument>();
    copy->schemaVersion = document.schemaVersion;
    copy->model = document.model;
    copy->combo.tone = document.combo.tone;

    // A document without a bank gives a copy without one. Otherwise the bank is copied, not
    // shared, so mapping the copy leaves the kept document as decoded.
    if (document.combo.sampleBank != nullptr)
        copy->combo.sampleBank = copySampleBank (*document.combo.sampleBank);

    copy->impulseResponses = document.impulseResponses;
    copy->presets = document.presets;
    copy->sampleGroups = document.sampleGroups;
    copy->currentPresetId = document.currentPresetId;
    return copy;
}

DecodedProjectCache::MappedBank DecodedProjectCache::MappedBank::of (const SampleBank& bank)
{
    MappedBank mapped;
    mapped.samples.reserve (bank.samples.size());

    // Only the five mapping values of each sample are stored, in bank order, so that `applyTo` can
    // match them to samples by index.
    for (const auto& sample : bank.samples)
        mapped.samples.push_back ({ sample.rootMidiNote, sample.loopEnabled, sample.loopStartFrame, sample.loopEndFrame,
                                    sample.loopCrossfadeFrames });

    mapped.regions = bank.regions;
    mapped.regionTable = bank.regionTable;
    mapped.preparedForRealtime = bank.preparedForRealtime;
    mapped.tailSeconds = bank.tailSeconds;
    return mapped;
}

void DecodedProjectCache::MappedBank::applyTo (SampleBank& bank) const
{
    // Index i must name the same sample here as in the snapshot; `copyOf` compares the counts
    // before calling.
    jassert (bank.samples.size() == samples.size());

    for (size_t i = 0; i < samples.size(); ++i)
    {
        auto& sample = bank.samples[i];
        sample.rootMidiNote = samples[i].rootMidiNote;
        sample.loopEnabled = samples[i].loopEnabled;
        sample.loopStartFrame = samples[i].loopStartFrame;
        sample.loopEndFrame = samples[i].loopEndFrame;
        sample.loopCrossfadeFrames = samples[i].loopCrossfadeFrames;
    }

    bank.regions = regions;
    bank.regionTable = regionTable;
    bank.preparedForRealtime = preparedForRealtime;
    bank.tailSeconds = tailSeconds;
}

std::unique_ptr<ProjectDocument> DecodedProjectCache::copyOf (const Source& source, const juce::String& presetId,
                                                              bool& mapped) const
{
    // Cleared first so that every early return reports that no mapping was applied.
    mapped = false;
    std::shared_ptr<const MappedBank> mapping;
    std::unique_ptr<ProjectDocument> copy;

    {
        const std::lock_guard<std::mutex> guard (lock);

        // An empty cache or another source gives null. `Source` equality compares image pointer,
        // built-in address, size and revision, so a new revision of the same image misses.
        if (kept == nullptr || ! (keptSource == source))
            return nullptr;

        copy = copyProjectDocument (*kept);

        // The `shared_ptr` is taken under the lock, so a later `keep` or `noteMapped` that
        // replaces the entry cannot free the snapshot while it is applied below.
        if (const auto found = mappedBanks.find (presetId); found != mappedBanks.end())
            mapping = found->second;
    }

    // This runs outside the lock, on the private copy. On a count mismatch the copy stays as
    // decoded and `mapped` stays false.
    if (mapping != nullptr && copy->combo.sampleBank != nullptr
        && copy->combo.sampleBank->samples.size() == mapping->samples.size())
    {
        mapping->applyTo (*copy->combo.sampleBank);
        mapped = true;
    }

    return copy;
}

void DecodedProjectCache::noteMapped (const Source& source, const juce::String& presetId, const SampleBank& bank)
{
    // The snapshot is built before locking, so the lock covers only the map update. It is
    // discarded when the kept source no longer matches; a repeated preset id replaces the older
    // entry.
    auto mapped = std::make_shared<const MappedBank> (MappedBank::of (bank));
    const std::lock_guard<std::mutex> guard (lock);

    if (kept != nullptr && keptSource == source)
        mappedBanks[presetId] = std::move (mapped);
}

void DecodedProjectCache::keep (const Source& source, const ProjectDocument& decoded)
{
    auto copy = copyProjectDocument (decoded);
    std::unique_ptr<ProjectDocument> previous;

    {
        const std::lock_guard<std::mutex> guard (lock);
        // The old document is moved into `previous` and destroyed only when the function returns,
        // after the lock is released.
        previous = std::move (kept);
        kept = std::move (copy);
        keptSource = source;
        // All mappings are dropped even when the source equals the kept one, because they
        // described the replaced document.
        mappedBanks.clear();
    }
}

bool DecodedProjectCache::holdsDocument() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return kept != nullptr;
}
} // namespace lyr
