/*
 * Reads and writes the editor's language choice in a per-user JSON file below the XDG
 * configuration folder. Reading accepts only a regular, small file that passes the strict JSON
 * preflight and parses to an object. Anything else reads as void, which loading turns into English
 * and saving into a fresh object. Saving writes the whole object with CRLF line ends to a
 * temporary file, which then replaces the target.
 */
#include "editor/text/UiSettings.h"

#include "library/JsonPreflight.h"
#include "library/RegularFile.h"

#include <cstdlib>

namespace lyr
{
namespace
{
const StrictJsonMessages settingsJsonMessages {
    "UI settings: reading was cancelled",
    "UI settings: the text holds a NUL byte",
    "UI settings: data after the root object",
    "UI settings: the root is not an object",
    "UI settings: single-quoted string",
    "UI settings: nesting too deep",
    "UI settings: mismatched brackets",
    "UI settings: truncated or unbalanced text",
    "UI settings: integer out of range",
    "UI settings: malformed number",
};

juce::File configurationFolder()
{
    // XDG: an unset, empty or relative value means the default.
    if (const char* value = std::getenv ("XDG_CONFIG_HOME"); value != nullptr && value[0] == '/')
        return juce::File (juce::String::fromUTF8 (value));

    return juce::File ("~/.config");
}

// The settings object, or void when the file is missing, not a regular file, too
// large, unreadable or not one strict JSON object.
juce::var readSettingsObject (const juce::File& file)
{
    if (! isRegularFile (file) || file.getSize() > maxUiSettingsFileBytes)
        return {};

    juce::MemoryBlock bytes;

    // The size is checked before loading and again after it, because the file can grow between the
    // two.
    if (! file.loadFileAsData (bytes) || bytes.getSize() > (size_t) maxUiSettingsFileBytes)
        return {};

    if (preflightStrictJson (bytes.getData(), bytes.getSize(), nullptr, settingsJsonMessages).failed())
        return {};

    auto parsed = juce::JSON::parse (juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()),
                                                             (int) bytes.getSize()));
    // Valid JSON whose root is an array or a plain value still reads as void.
    return parsed.isObject() ? parsed : juce::var();
}

const char* settingsTextFor (UiLanguage language) noexcept
{
    // These texts match the ones loadUiLanguagePreference accepts; an out-of-range value is saved
    // as English.
    switch (language)
    {
        case UiLanguage::SimplifiedChinese: return "zh-CN";
        case UiLanguage::Japanese: return "ja";
        case UiLanguage::English:
        default: return "en";
    }
}

juce::String withCrlfLineEnds (const juce::String& text)
{
    juce::String out;
    out.preallocateBytes (text.getNumBytesAsUTF8() + 64);
    juce::juce_wchar previous = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        // A lone line feed gets a carriage return and an existing CRLF is kept, so "a\nb\r\nc"
        // becomes "a\r\nb\r\nc".
        if (c == '\n' && previous != '\r')
            out << '\r';

        out << juce::String::charToString (c);
        previous = c;
    }

    return out;
}
} // namespace

juce::File getUiSettingsFile()
{
    return configurationFolder().getChildFile ("ZEPHRA Tonecraft/Veloran Opal Keys/ui-settings.json");
}

UiLanguage loadUiLanguagePreference()
{
    const auto settings = readSettingsObject (getUiSettingsFile());
    const auto language = settings.getProperty ("language", {}).toString();

    if (language == "zh-CN")
        return UiLanguage::SimplifiedChinese;

    if (language == "ja")
        return UiLanguage::Japanese;

    return UiLanguage::English;
}

bool saveUiLanguagePreference (UiLanguage language)
{
    const auto target = getUiSettingsFile();

    // createDirectory also succeeds when the folder already exists; it must exist because the
    // temporary file is made beside the target.
    if (! target.getParentDirectory().createDirectory())
        return false;

    auto settings = readSettingsObject (target);

    if (! settings.isObject())
        settings = juce::var (new juce::DynamicObject());

    settings.getDynamicObject()->setProperty ("language", settingsTextFor (language));
    // The line ends are converted here because writeText below is given no line-ending text and
    // writes the string as it is.
    const auto text = withCrlfLineEnds (juce::JSON::toString (settings, false, 15));

    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        // The stream lives in this block, so it is closed before the temporary file replaces the
        // target; an early return leaves the target as it was.
        juce::FileOutputStream stream (temporary.getFile(), 16384);

        if (! stream.openedOk() || ! stream.writeText (text, false, false, nullptr))
            return false;

        stream.flush();

        if (stream.getStatus().failed())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}

bool saveUiLanguagePreferenceOrLog (UiLanguage language)
{
    if (saveUiLanguagePreference (language))
        return true;

    juce::Logger::writeToLog ("LYR: could not save UI language preference");
    return false;
}
} // namespace lyr
