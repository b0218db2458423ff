// Finding the editor's embedded files by file name, and the embedded JSON texts.

#include "editor/text/EditorResources.h"
#include "library/EmbeddedResources.h"

#include <gtest/gtest.h>

namespace
{
// The resources folder sits beside the tests folder that LYR_TESTS_DIR names.
juce::File resourcesFolder()
{
    return juce::File (LYR_TESTS_DIR).getParentDirectory().getChildFile ("resources");
}

// Fonts are looked for under resources/fonts first; any other file is taken directly from
// resources.
juce::File sourceFileOf (const juce::String& fileName)
{
    const auto fonts = resourcesFolder().getChildFile ("fonts").getChildFile (fileName);
    return fonts.existsAsFile() ? fonts : resourcesFolder().getChildFile (fileName);
}
} // namespace

TEST (EditorResources, everyEntryIsFoundByItsExactFileNameWithTheBytesOfItsSourceFile)
{
    // At least seven embedded files are expected, so an empty list cannot pass the loop unnoticed.
    ASSERT_GE (EmbeddedResources::namedResourceListSize, 7);

    for (int i = 0; i < EmbeddedResources::namedResourceListSize; ++i)
    {
        // Each name is taken from the embedded list itself, so every entry is checked, however
        // many there are.
        const juce::String fileName (EmbeddedResources::getNamedResourceOriginalFilename (EmbeddedResources::namedResourceList[i]));
        SCOPED_TRACE (fileName.toStdString());

        const auto found = lyr::findEditorResource (fileName);
        ASSERT_FALSE (found.isEmpty());

        juce::MemoryBlock source;
        ASSERT_TRUE (sourceFileOf (fileName).loadFileAsData (source));
        // The found bytes must match the source file exactly, size included.
        EXPECT_EQ (juce::MemoryBlock (found.data, (size_t) found.size), source);
    }
}

TEST (EditorResources, aNameThatOnlyEndsWithOrDiffersInCaseFromAFileNameFindsNothing)
{
    // An empty name, a different case, a suffix, a path prefix, a trailing space and a changed
    // separator all miss, because lookup is by the exact file name.
    for (const char* name : { "", "Translations.json", "uitranslations.json", "UITranslations.JSON",
                              "UiTranslations_json", "resources/UiTranslations.json", "Medium.ttf", "UiTranslations.json " })
    {
        SCOPED_TRACE (name);
        EXPECT_TRUE (lyr::findEditorResource (name).isEmpty());
        // A name that finds nothing yields a void var, not an empty object.
        EXPECT_TRUE (lyr::loadEmbeddedJson (name).isVoid());
    }
}

TEST (EditorResources, theJsonTextsParseAsObjectsOfTheirFormats)
{
    // The translations text must parse to an object with schemaVersion 1 and an object under ui.
    const auto translations = lyr::loadEmbeddedJson ("UiTranslations.json");
    EXPECT_EQ ((int) translations["schemaVersion"], 1);
    EXPECT_TRUE (translations["ui"].isObject());

    const auto about = lyr::loadEmbeddedJson ("AboutLayout.json");
    EXPECT_EQ (about["format"].toString(), "LYR About Layout");

    EXPECT_TRUE (lyr::loadEmbeddedJson ("PresetTranslations.json").isObject());

    // A font is found but is no JSON text.
    EXPECT_TRUE (lyr::loadEmbeddedJson ("Arimo-Regular.ttf").isVoid());
}
