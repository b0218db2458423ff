/*
 * Looks up the editor's embedded resources by original file name in the generated resource table.
 * It scans the table in order and returns the first exact match. loadEmbeddedJson builds on that
 * lookup: it decodes the bytes as UTF-8 and parses them as JSON.
 */
#include "editor/text/EditorResources.h"

#include "library/EmbeddedResources.h"

namespace lyr
{
EditorResourceBytes findEditorResource (const juce::String& fileName)
{
    if (fileName.isEmpty())
        return {};

    for (int i = 0; i < EmbeddedResources::namedResourceListSize; ++i)
    {
        const char* resourceName = EmbeddedResources::namedResourceList[i];
        const char* entryFileName = EmbeddedResources::getNamedResourceOriginalFilename (resourceName);

        if (entryFileName == nullptr || fileName != juce::String::fromUTF8 (entryFileName))
            continue;

        EditorResourceBytes bytes;
        // getNamedResource writes the byte count into bytes.size through its reference argument.
        bytes.data = EmbeddedResources::getNamedResource (resourceName, bytes.size);
        return bytes;
    }

    return {};
}

juce::var loadEmbeddedJson (const juce::String& fileName)
{
    const auto bytes = findEditorResource (fileName);

    if (bytes.isEmpty())
        return {};

    return juce::JSON::parse (juce::String::fromUTF8 (bytes.data, bytes.size));
}
} // namespace lyr
