#pragma once

#include <juce_core/juce_core.h>

namespace lyr::host
{
// The editor's languages as its settings file names them.
enum class EditorLanguage
{
    english,
    chinese,
    japanese
};

// "en", "zh-CN", "ja": the value of the file's "language" key.
const char* settingsCodeOf (EditorLanguage language) noexcept;

// A short name for file names: "en", "zh", "ja".
const char* shortNameOf (EditorLanguage language) noexcept;

// The plug-in's settings file below a configuration folder (what $XDG_CONFIG_HOME
// names): "ZEPHRA Tonecraft/Veloran Opal Keys/ui-settings.json". The editor reads
// its language from it when it opens.
juce::File editorSettingsFileIn (const juce::File& configFolder);

// Writes a settings file naming the language. Empty error on success.
juce::String writeEditorLanguage (const juce::File& configFolder, EditorLanguage language);

// Points $XDG_CONFIG_HOME of this process at a folder of its own while it lives, so
// that hosted editors neither read nor change the user's settings; the previous value
// comes back afterwards. Create it before any thread of the plug-in's may read the
// environment (before loading the bundle).
class PrivateConfigFolder
{
public:
    PrivateConfigFolder();
    ~PrivateConfigFolder();

    PrivateConfigFolder (const PrivateConfigFolder&) = delete;
    PrivateConfigFolder& operator= (const PrivateConfigFolder&) = delete;

    const juce::File& getFolder() const noexcept { return folder; }

private:
    juce::File folder;
    bool hadPrevious = false;
    juce::String previous;
};
} // namespace lyr::host
