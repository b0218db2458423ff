/*
 * Builds the preset browser's catalog by matching the presets of a translations document to the
 * host's programs through a normalised key, and picks text for the current UI language.
 * buildPresetCatalog turns each program name into a key once, then walks the categories and their
 * presets in document order. It keeps a preset only when its source name's key equals some
 * program's key. Categories left empty are dropped, and only after that is the fallback added if
 * nothing remains. The localised helpers read the finished entries and fall back to English
 * wherever the requested translation is empty.
 */
#include "editor/browser/PresetCatalog.h"

#include "editor/text/EditorResources.h"
#include "editor/text/UiTranslations.h"

#include <algorithm>

namespace lyr
{
namespace
{
const juce::var& embeddedTranslations()
{
    static const juce::var translations = loadEmbeddedJson ("PresetTranslations.json");
    return translations;
}

const juce::String fallbackNameEn = "Presets";
const juce::String fallbackNameZh = juce::String::fromUTF8 ("全部音色");

// Gives every program, in host order, one entry whose English name is the program's own name and
// whose descriptions are the shared texts below. The Chinese and Japanese names stay empty, so
// localisedName shows the program name in every language. With no program names the category has
// no entries and is still returned.
PresetCategory fallbackCategory (const juce::StringArray& programNames)
{
    PresetCategory category;
    category.nameEn = fallbackNameEn;
    category.nameZh = fallbackNameZh;

    const auto descriptionEn = "A carefully profiled sound from the " + fallbackNameEn
        + " collection. Select a preset to audition it; Cancel restores your previous sound.";
    const auto descriptionZh = juce::String::fromUTF8 ("来自“") + fallbackNameZh
        + juce::String::fromUTF8 ("”分类的精细音色档案。选中即可试听；取消将恢复之前的音色。");

    for (int i = 0; i < programNames.size(); ++i)
    {
        PresetEntry entry;
        entry.program = i;
        entry.nameEn = programNames[i];
        entry.descriptionEn = descriptionEn;
        entry.descriptionZh = descriptionZh;
        category.entries.push_back (std::move (entry));
    }

    return category;
}

// A missing or wrongly typed value reads as empty text.
juce::String textOf (const juce::var& value)
{
    return value.isString() ? value.toString() : juce::String();
}
} // namespace

// Lower-cases first, then keeps letters and digits one character at a time, so "Grand Piano-2"
// becomes "grandpiano2". Text with no letters or digits, including a missing source name read as
// empty, gives an empty key.
juce::String normalisePresetKey (const juce::String& text)
{
    const auto lowered = text.toLowerCase();
    juce::String key;

    for (auto p = lowered.getCharPointer(); ! p.isEmpty();)
        if (const auto c = p.getAndAdvance(); juce::CharacterFunctions::isLetterOrDigit (c))
            key += juce::String::charToString (c);

    return key;
}

PresetCatalog buildPresetCatalog (const juce::var& translations, const juce::StringArray& programNames)
{
    // Keys are computed once so that each preset's lookup is a single indexOf over them; a key's
    // index is its program number.
    juce::StringArray programKeys;

    for (const auto& name : programNames)
        programKeys.add (normalisePresetKey (name));

    PresetCatalog catalog;

    // A "categories" value that is not an array gives no categories, which ends in the fallback
    // below.
    if (const auto* categories = translations["categories"].getArray())
    {
        for (const auto& c : *categories)
        {
            PresetCategory category;
            const auto& names = c["names"];
            category.nameEn = getLocalisedArrayText (names, 0);
            category.nameZh = getLocalisedArrayText (names, 1);
            category.nameJa = getLocalisedArrayText (names, 2);
            category.artwork = textOf (c["artwork"]);

            if (const auto* presets = c["presets"].getArray())
            {
                for (const auto& p : *presets)
                {
                    // indexOf finds the first, so two programs with the same key give
                    // the preset to the lower one.
                    const int program = programKeys.indexOf (normalisePresetKey (textOf (p["sourceName"])));

                    // A preset whose key matches no program is dropped; two presets that match the
                    // same program both stay, each as its own entry.
                    if (program < 0)
                        continue;

                    const auto& presetNames = p["names"];
                    const auto& descriptions = p["descriptions"];
                    PresetEntry entry;
                    entry.program = program;
                    entry.nameEn = getLocalisedArrayText (presetNames, 0);
                    entry.nameZh = getLocalisedArrayText (presetNames, 1);
                    entry.descriptionEn = getLocalisedArrayText (descriptions, 0);
                    entry.descriptionZh = getLocalisedArrayText (descriptions, 1);
                    entry.nameJa = getLocalisedArrayText (presetNames, 2);
                    entry.descriptionJa = getLocalisedArrayText (descriptions, 2);
                    entry.id = textOf (p["id"]);
                    category.entries.push_back (std::move (entry));
                }
            }

            catalog.push_back (std::move (category));
        }
    }

    // Erase-remove keeps the remaining categories in document order. It runs before the emptiness
    // check, so a document whose presets all miss still ends in the fallback.
    catalog.erase (std::remove_if (catalog.begin(), catalog.end(),
                                   [] (const PresetCategory& category) { return category.entries.empty(); }),
                   catalog.end());

    if (catalog.empty())
        catalog.push_back (fallbackCategory (programNames));

    return catalog;
}

PresetCatalog buildPresetCatalog (const juce::StringArray& programNames)
{
    return buildPresetCatalog (embeddedTranslations(), programNames);
}

// Only the requested language's own text is checked, never the other translation: Japanese with an
// empty ja and a filled zh returns en.
juce::String localisedText (UiLanguage language, const juce::String& en, const juce::String& zh,
                            const juce::String& ja)
{
    if (language == UiLanguage::SimplifiedChinese && zh.isNotEmpty())
        return zh;

    if (language == UiLanguage::Japanese && ja.isNotEmpty())
        return ja;

    return en;
}

juce::String localisedName (const PresetCategory& category, UiLanguage language)
{
    return localisedText (language, category.nameEn, category.nameZh, category.nameJa);
}

juce::String localisedName (const PresetEntry& entry, UiLanguage language)
{
    return localisedText (language, entry.nameEn, entry.nameZh, entry.nameJa);
}

juce::String localisedDescription (const PresetEntry& entry, UiLanguage language)
{
    return localisedText (language, entry.descriptionEn, entry.descriptionZh, entry.descriptionJa);
}
} // namespace lyr
