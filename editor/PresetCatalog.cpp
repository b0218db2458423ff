/*
 * Puts every program into one category, named by its English name and numbered by its index;
 * localisedName always returns the English name.
 */
#include "editor/PresetCatalog.h"

namespace lyr
{
PresetCatalog buildPresetCatalog (const juce::StringArray& programNames)
{
    PresetCategory all;
    all.nameEn = "Presets";
    for (int i = 0; i < programNames.size(); ++i)
        all.entries.push_back ({ i, programNames[i], {}, {}, {}, {}, {}, {} });
    return { all };
}

juce::String localisedName (const PresetEntry& entry, UiLanguage) { return entry.nameEn; }
} // namespace lyr
