#pragma once

#include "editor/text/UiLanguage.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace lyr
{
// One preset of the catalog: the processor's program it stands for, with its names and
// descriptions in English, Simplified Chinese and Japanese.
struct PresetEntry
{
    int program = -1;
    juce::String nameEn, nameZh, descriptionEn, descriptionZh, nameJa, descriptionJa, id;
};

// One keyboard model's presets; `artwork` names the model whose skin goes with them.
struct PresetCategory
{
    juce::String nameEn, nameZh;
    std::vector<PresetEntry> entries;
    juce::String nameJa, artwork;
};

using PresetCatalog = std::vector<PresetCategory>;

// The text lower-cased, with everything that is not a letter or a digit removed, so
// that "Durid U 440 Hz" and "DURID-U 440Hz" are the same key. Letters and digits are
// told apart by the C library's wide-character classification.
juce::String normalisePresetKey (const juce::String& text);

// The catalog from a parsed translations document and the host programs' names
// (index = program). A preset goes to the lowest program whose name gives its source
// name's key; presets that match no program are left out, and so are categories left
// without presets. When no category remains, every program goes into one "Presets"
// category. Any thread.
PresetCatalog buildPresetCatalog (const juce::var& translations, const juce::StringArray& programNames);

// The same with the embedded "PresetTranslations.json", parsed once per process under
// the thread-safe start of a function-local static and only read afterwards.
PresetCatalog buildPresetCatalog (const juce::StringArray& programNames);

// Chinese for language 1 and Japanese for language 2 when that text is not empty,
// English in every other case.
juce::String localisedText (UiLanguage language, const juce::String& en, const juce::String& zh,
                            const juce::String& ja);

juce::String localisedName (const PresetCategory& category, UiLanguage language);
juce::String localisedName (const PresetEntry& entry, UiLanguage language);
juce::String localisedDescription (const PresetEntry& entry, UiLanguage language);
} // namespace lyr
