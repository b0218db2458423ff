#pragma once

#include "editor/text/UiLanguage.h"

#include <juce_core/juce_core.h>

namespace lyr
{
// Element `index` of `value` taken as an array, as text: element 0 when the index is
// at or past the end, "" for a negative index, an empty array or a value that is not
// an array. Any thread.
juce::String getLocalisedArrayText (const juce::var& value, int index);

// `englishText` in `language`, from the embedded "UiTranslations.json". English, an
// empty text, a text the table lacks or a missing table give the text unchanged.
// The table is parsed once per process, on first use, under the thread-safe start
// of a function-local static, and only read afterwards: any thread.
juce::String translateUiText (const juce::String& englishText, UiLanguage language);
} // namespace lyr
