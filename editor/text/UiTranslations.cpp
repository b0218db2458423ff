/*
 * Looks up English interface texts in an embedded JSON table, keyed by the English text under
 * "ui", with one array element per non-English language.
 */
#include "editor/text/UiTranslations.h"

#include "editor/text/EditorResources.h"

namespace lyr
{
namespace
{
const juce::var& translationTable()
{
    static const juce::var table = loadEmbeddedJson ("UiTranslations.json");
    return table;
}
} // namespace

juce::String getLocalisedArrayText (const juce::var& value, int index)
{
    const auto* array = value.getArray();

    if (index < 0 || array == nullptr || array->isEmpty())
        return {};

    // Example: index 5 of a two-element array gives element 0.
    return (index < array->size() ? array->getReference (index) : array->getReference (0)).toString();
}

juce::String translateUiText (const juce::String& englishText, UiLanguage language)
{
    if (language == UiLanguage::English || englishText.isEmpty())
        return englishText;

    const auto& entry = translationTable()["ui"][juce::Identifier (englishText)];
    // Example: Japanese, value 2, reads element 1.
    const int index = static_cast<int> (language) - 1;

    if (const auto* array = entry.getArray(); array != nullptr && index >= 0 && index < array->size())
        return array->getReference (index).toString();

    return englishText;
}
} // namespace lyr
