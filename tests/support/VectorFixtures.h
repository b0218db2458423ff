#pragma once

#include "editor/vector/VectorUiDocument.h"

namespace lyr::test
{
// A LYRUI document text around `elements` (a JSON array text), with art bounds
// (0, 0, 100, 100) unless `rootExtras` brings its own root keys.
inline juce::String lyruiText (const juce::String& elements,
                               const juce::String& rootExtras = R"("metadata": {"artBounds": {"x": 0, "y": 0, "width": 100, "height": 100}})")
{
    return R"({"format": "LYRUI", "schemaVersion": 1, )" + (rootExtras.isEmpty() ? juce::String() : rootExtras + ", ")
        + R"("elements": )" + elements + "}";
}

inline VectorUiDocument lyruiDocument (const juce::String& elements, int noteOffset = 0)
{
    return VectorUiDocument::fromText (lyruiText (elements), noteOffset);
}

// Names as the documents spell them; the sources stay ASCII-safe for review tools.
inline juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}
} // namespace lyr::test
