#include "presets/DecodedProjectCache.h"

namespace lyr
{
std::unique_ptr<SampleBank> copySampleBank (const SampleBank& bank)
{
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

    if (document.combo.sampleBank != nullptr)
        copy->combo.sampleBank = copySampleBank (*document.combo.sampleBank);

    copy->impulseResponses = document.impulseResponses;
    copy->presets = document.presets;
    copy->sampleGroups = document.sampleGroups;
    copy->currentPresetId = document.currentPresetId;
    return copy;
}

std::unique_ptr<ProjectDocument> DecodedProjectCache::copyOf (const Source& source) const
{
    const std::lock_guard<std::mutex> guard (lock);

    if (kept == nullptr || ! (keptSource == source))
        return nullptr;

    return copyProjectDocument (*kept);
}

void DecodedProjectCache::keep (const Source& source, const ProjectDocument& decoded)
{
    auto copy = copyProjectDocument (decoded);
    std::unique_ptr<ProjectDocument> previous;

    {
        const std::lock_guard<std::mutex> guard (lock);
        previous = std::move (kept);
        kept = std::move (copy);
        keptSource = source;
    }
}

bool DecodedProjectCache::holdsDocument() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return kept != nullptr;
}
} // namespace lyr
