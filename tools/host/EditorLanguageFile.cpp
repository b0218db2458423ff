/*
 * Writes the editor's settings file naming a language and keeps hosted editors away from the
 * user's own configuration. The language is written into a settings file below a configuration
 * folder. PrivateConfigFolder points XDG_CONFIG_HOME at a fresh temporary folder for its lifetime,
 * and that folder is where writeEditorLanguage is aimed. Its destructor puts the variable back as
 * it was and deletes the folder.
 */
#include "host/EditorLanguageFile.h"

#include <cstdlib>
#include <unistd.h>

namespace lyr::host
{
// Any value outside the three named languages falls to the default and is written as English.
const char* settingsCodeOf (EditorLanguage language) noexcept
{
    switch (language)
    {
        case EditorLanguage::chinese: return "zh-CN";
        case EditorLanguage::japanese: return "ja";
        case EditorLanguage::english:
        default: return "en";
    }
}

const char* shortNameOf (EditorLanguage language) noexcept
{
    switch (language)
    {
        case EditorLanguage::chinese: return "zh";
        case EditorLanguage::japanese: return "ja";
        case EditorLanguage::english:
        default: return "en";
    }
}

juce::File editorSettingsFileIn (const juce::File& configFolder)
{
    return configFolder.getChildFile ("ZEPHRA Tonecraft/Veloran Opal Keys/ui-settings.json");
}

juce::String writeEditorLanguage (const juce::File& configFolder, EditorLanguage language)
{
    const auto file = editorSettingsFileIn (configFolder);

    if (! file.getParentDirectory().createDirectory())
        return "Cannot create " + file.getParentDirectory().getFullPathName();

    // For Chinese the whole file reads {"language": "zh-CN"} followed by one newline.
    const auto text = juce::String ("{\"language\": \"") + settingsCodeOf (language) + "\"}\n";

    // Written as plain 8-bit text with no byte-order mark and "\n" line endings.
    if (! file.replaceWithText (text, false, false, "\n"))
        return "Cannot write " + file.getFullPathName();

    return {};
}

// The process id and a random 64-bit hex suffix give each instance its own folder, so concurrent
// runs never share or delete each other's settings.
PrivateConfigFolder::PrivateConfigFolder()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getChildFile ("lyr-host-config-" + juce::String ((int) ::getpid()) + "-"
                                 + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())))
{
    folder.createDirectory();

    // Whether the variable existed is kept apart from its text, so the destructor can tell an
    // unset variable from an empty one.
    if (const char* value = std::getenv ("XDG_CONFIG_HOME"))
    {
        hadPrevious = true;
        previous = juce::String::fromUTF8 (value);
    }

    ::setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
}

// Restores the environment first, then removes the folder with everything the hosted editors wrote
// into it.
PrivateConfigFolder::~PrivateConfigFolder()
{
    if (hadPrevious)
        ::setenv ("XDG_CONFIG_HOME", previous.toRawUTF8(), 1);
    else
        ::unsetenv ("XDG_CONFIG_HOME");

    folder.deleteRecursively();
}
} // namespace lyr::host
