/*
 * Lookups on a decoded project: mapping a speaker id to its index, and finding the current preset.
 */
#include "library/ProjectDocument.h"

#include "library/ProjectCatalog.h"

namespace lyr
{
int ProjectDocument::indexOfSpeakerIr (const juce::String& id) const
{
    // Identity is tested first, so it maps to 0 even if an asset carries that id; assets therefore
    // start at index 1.
    if (id == identitySpeakerIrId)
        return 0;

    for (size_t k = 0; k < impulseResponses.size(); ++k)
        if (impulseResponses[k].id == id)
            return (int) k + 1;

    return -1;
}

const Preset* ProjectDocument::findCurrentPreset() const
{
    for (const auto& preset : presets)
        if (preset.id == currentPresetId)
            return &preset;

    return nullptr;
}
} // namespace lyr
