#pragma once

#include "editor/text/UiLanguage.h"

#include <juce_core/juce_core.h>

namespace lyr
{
// The per-user settings file, "ui-settings.json", below the XDG configuration folder
// ($XDG_CONFIG_HOME when it names an absolute folder, else ~/.config), at
// "ZEPHRA Tonecraft/Veloran Opal Keys/ui-settings.json".
juce::File getUiSettingsFile();

// The language the settings file names: exactly "zh-CN" or "ja", anything else
// (a missing, unreadable, oversized or malformed file included) is English. The file
// is the user's to edit, so it is read only when it is a regular file of at most
// 64 KiB and passes the strict JSON check. Message thread.
UiLanguage loadUiLanguagePreference();

// Writes `language` into the settings file, keeping its other keys and their order
// (a file that cannot be read as one JSON object starts again from an empty one),
// as UTF-8 without a byte-order mark and with CRLF line ends. The new text goes to a
// hidden temporary file beside it, which then replaces the file, so a reader never
// sees half a file. True when the file was replaced. Message thread.
bool saveUiLanguagePreference (UiLanguage language);

// saveUiLanguagePreference, logging "LYR: could not save UI language preference"
// when it fails: what the editor calls when the user picks a language.
bool saveUiLanguagePreferenceOrLog (UiLanguage language);

// The settings file may hold at most this many bytes; a larger one is not read.
constexpr juce::int64 maxUiSettingsFileBytes = 65536;
} // namespace lyr
