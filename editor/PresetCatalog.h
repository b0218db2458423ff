/*
 * Declares preset entries grouped into categories, each with names and descriptions in several
 * languages; a catalog is a plain vector of categories.
 */
#pragma once

#include "editor/UiLanguage.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace lyr
{
struct PresetEntry
{
    int program = -1;
    // Field order matters: buildPresetCatalog fills entries by aggregate order, program first,
    // then nameEn.
    juce::String nameEn, nameZh, descriptionEn, descriptionZh, nameJa, descriptionJa, id;
};

struct PresetCategory
{
    juce::String nameEn, nameZh;
    std::vector<PresetEntry> entries;
    juce::String nameJa, artwork;
};

using PresetCatalog = std::vector<PresetCategory>;

PresetCatalog buildPresetCatalog (const juce::StringArray& programNames);
juce::String localisedName (const PresetEntry& entry, UiLanguage language);
} // namespace lyr
