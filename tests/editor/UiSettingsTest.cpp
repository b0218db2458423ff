// The settings file: where it lives, how its language is read, and how a new
// language is written without losing anything else in the file.

#include "editor/text/UiSettings.h"
#include "support/TempNames.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

using lyr::UiLanguage;

namespace
{
// Points XDG_CONFIG_HOME at a fresh folder for one test and restores it afterwards.
class UiSettings : public ::testing::Test
{
protected:
    // Copies any existing XDG_CONFIG_HOME before changing it, then points the variable at a new
    // empty folder under the system temp directory. Each test therefore starts with no settings
    // file, and TearDown can put the environment back.
    void SetUp() override
    {
        // The pointer returned by getenv may be overwritten by the setenv below, so its text is
        // copied into the optional straight away.
        if (const char* old = std::getenv ("XDG_CONFIG_HOME"))
            previous = old;

        // The folder name comes from uniqueTempName with this prefix. A fatal assertion in SetUp
        // keeps the test body from running against a folder that does not exist.
        root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (lyr::test::uniqueTempName ("lyr-ui-settings"));
        ASSERT_TRUE (root.createDirectory());
        ::setenv ("XDG_CONFIG_HOME", root.getFullPathName().toRawUTF8(), 1);
    }

    // Restores the variable exactly as it was: reset to the saved text, or removed when it had not
    // been set. Then deletes the temporary folder with whatever the test wrote into it.
    void TearDown() override
    {
        if (previous.has_value())
            ::setenv ("XDG_CONFIG_HOME", previous->c_str(), 1);
        else
            ::unsetenv ("XDG_CONFIG_HOME");

        root.deleteRecursively();
    }

    // The location every test expects, in fixed folders below the configured root; the first test
    // compares getUiSettingsFile with it.
    juce::File settingsFile() const { return root.getChildFile ("ZEPHRA Tonecraft/Veloran Opal Keys/ui-settings.json"); }

    // Writes the text as UTF-8 with no header bytes, and the null line endings leave newlines
    // unconverted, so each test controls the exact bytes. A failed assertion here returns from
    // this helper only, as gtest does for helpers.
    void writeSettings (const juce::String& text) const
    {
        ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
        ASSERT_TRUE (settingsFile().replaceWithText (text, false, false, nullptr));
    }

    // The temporary configuration folder for one test; TearDown removes it recursively.
    juce::File root;
    // Empty when XDG_CONFIG_HOME was unset before the test, which tells TearDown to unset it
    // instead of setting it to an empty value.
    std::optional<std::string> previous;
};

// Collects what is logged while it is installed.
struct LogCapture : juce::Logger
{
    // Installs itself as JUCE's current logger for its lifetime. The destructor clears the logger
    // again, so nothing logs into a destroyed object.
    LogCapture() { juce::Logger::setCurrentLogger (this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger (nullptr); }
    // Keeps each message as one element, so a test can ask with contains for an exact whole line.
    void logMessage (const juce::String& message) override { lines.add (message); }
    juce::StringArray lines;
};
} // namespace

// The first check relies on SetUp having set an absolute folder. The other two expect the same
// fallback below the home folder, where JUCE expands the leading tilde.
TEST_F (UiSettings, theFileLivesBelowTheXdgConfigFolderOrTheHomeConfigFolder)
{
    EXPECT_EQ (lyr::getUiSettingsFile(), settingsFile());

    ::setenv ("XDG_CONFIG_HOME", "relative/folder", 1); // not absolute: ignored, as XDG says
    EXPECT_EQ (lyr::getUiSettingsFile(), juce::File ("~/.config/ZEPHRA Tonecraft/Veloran Opal Keys/ui-settings.json"));

    ::unsetenv ("XDG_CONFIG_HOME");
    EXPECT_EQ (lyr::getUiSettingsFile(), juce::File ("~/.config/ZEPHRA Tonecraft/Veloran Opal Keys/ui-settings.json"));
}

TEST_F (UiSettings, onlyTheExactChineseAndJapaneseTextsSelectThoseLanguages)
{
    struct Case
    {
        const char* text;
        UiLanguage expected;
    };

    // Only the two exact strings select a language. A change of case, a leading space, a
    // non-string value, a missing key, a non-object root, any strict-parse failure and an empty
    // file all fall back to English.
    const Case cases[] = {
        { R"({"language": "zh-CN"})", UiLanguage::SimplifiedChinese },
        { R"({"language": "ja", "theme": 3})", UiLanguage::Japanese },
        { R"({"language": "en"})", UiLanguage::English },
        { R"({"language": "JA"})", UiLanguage::English },
        { R"({"language": "zh-cn"})", UiLanguage::English },
        { R"({"language": " ja"})", UiLanguage::English },
        { R"({"language": 2})", UiLanguage::English },
        { R"({"theme": 3})", UiLanguage::English },
        { R"(["ja"])", UiLanguage::English },
        { R"({"language": "ja")", UiLanguage::English },           // truncated
        { R"({'language': 'ja'})", UiLanguage::English },          // single quotes: not strict JSON
        { R"({"language": "ja"} trailing)", UiLanguage::English }, // data after the root
        { "", UiLanguage::English },
    };

    for (const auto& c : cases)
    {
        // Each case replaces the whole file, so nothing from the previous case is left to be read.
        writeSettings (c.text);
        EXPECT_EQ (lyr::loadUiLanguagePreference(), c.expected) << c.text;
    }

    // A missing file also reads as English.
    settingsFile().deleteFile();
    EXPECT_EQ (lyr::loadUiLanguagePreference(), UiLanguage::English);
}

TEST_F (UiSettings, anOversizedOrNonRegularFileReadsAsEnglish)
{
    // A valid object padded past the 64 KiB cap.
    writeSettings (R"({"language": "ja", "padding": ")" + juce::String::repeatedString ("x", 70000) + "\"}");
    // The written text holds 70000 bytes of padding plus the object, more than 65536. The loader
    // must refuse it even though the object itself would select Japanese.
    EXPECT_EQ (lyr::loadUiLanguagePreference(), UiLanguage::English);

    // A FIFO where the file should be: opening it would block the host's UI thread.
    settingsFile().deleteFile();
    // mkfifo needs the path to be free, hence the deleteFile; the parent folder still exists from
    // the write above. If the loader opened the FIFO for reading, it would wait for a writer and
    // this test would hang instead of failing.
    ASSERT_EQ (::mkfifo (settingsFile().getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (lyr::loadUiLanguagePreference(), UiLanguage::English);
}

TEST_F (UiSettings, savingCreatesTheFoldersAndWritesCrlfUtf8WithoutABom)
{
    // The fresh root has no settings folders yet, so the save itself must create them.
    ASSERT_FALSE (settingsFile().getParentDirectory().exists());
    ASSERT_TRUE (lyr::saveUiLanguagePreference (UiLanguage::Japanese));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (settingsFile().loadFileAsData (bytes));
    const auto* data = static_cast<const unsigned char*> (bytes.getData());
    // At least four bytes are required before the first three are read and compared with the UTF-8
    // byte order mark.
    ASSERT_GT (bytes.getSize(), 3u);
    EXPECT_FALSE (data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF);

    // Every line feed must follow a carriage return. The i > 0 guard keeps the lookback inside the
    // buffer and makes a line feed at byte 0 count as bare.
    for (size_t i = 0; i < bytes.getSize(); ++i)
    {
        if (data[i] == '\n')
        {
            EXPECT_TRUE (i > 0 && data[i - 1] == '\r') << "bare line feed at byte " << i;
        }
    }

    EXPECT_EQ (lyr::loadUiLanguagePreference(), UiLanguage::Japanese);

    // Nothing but the file itself is left in the folder: the temporary file was renamed.
    EXPECT_EQ (settingsFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories
                                                                              | juce::File::ignoreHiddenFiles,
                                                                          "*"),
               1);
    // The count above skips hidden files, so this second search for dot-named files catches a
    // temporary file that the first count would miss.
    EXPECT_EQ (settingsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, ".*").size(), 0);
}

TEST_F (UiSettings, savingKeepsTheOtherKeysAndTheirOrder)
{
    // The file starts with CRLF line breaks, the language as the second of four keys, an array
    // value and a non-ASCII string; all of these must survive the save.
    writeSettings (juce::CharPointer_UTF8 ("{\r\n  \"theme\": 3,\r\n  \"language\": \"ja\",\r\n  \"zoom\": [1, 2],\r\n  \"name\": \"\xe9\x9f\xb3\"\r\n}\r\n"));
    ASSERT_TRUE (lyr::saveUiLanguagePreference (UiLanguage::SimplifiedChinese));

    const auto saved = juce::JSON::parse (settingsFile().loadFileAsString());
    const auto& properties = saved.getDynamicObject()->getProperties();
    // JUCE's parser keeps properties in file order. The indices below therefore show that the
    // language was replaced in place, not removed and appended.
    ASSERT_EQ (properties.size(), 4);
    EXPECT_EQ (properties.getName (0).toString(), "theme");
    EXPECT_EQ (properties.getName (1).toString(), "language");
    EXPECT_EQ (properties.getName (2).toString(), "zoom");
    EXPECT_EQ (properties.getName (3).toString(), "name");
    EXPECT_EQ ((int) properties[juce::Identifier ("theme")], 3);
    EXPECT_EQ (properties[juce::Identifier ("language")].toString(), "zh-CN");
    EXPECT_EQ (properties[juce::Identifier ("name")].toString(), juce::String (juce::CharPointer_UTF8 ("\xe9\x9f\xb3")));
    EXPECT_EQ (lyr::loadUiLanguagePreference(), UiLanguage::SimplifiedChinese);
}

TEST_F (UiSettings, aMalformedFileIsReplacedByAnObjectHoldingOnlyTheLanguage)
{
    // Each text either fails strict parsing or has a non-object root. The save must still succeed
    // and write a fresh object.
    for (const char* text : { "not json", "[1, 2]", "{\"language\": \"ja\"", "{'language': 'ja'}" })
    {
        writeSettings (text);
        ASSERT_TRUE (lyr::saveUiLanguagePreference (UiLanguage::English)) << text;

        const auto saved = juce::JSON::parse (settingsFile().loadFileAsString());
        ASSERT_TRUE (saved.isObject()) << text;
        EXPECT_EQ (saved.getDynamicObject()->getProperties().size(), 1) << text;
        EXPECT_EQ (saved["language"].toString(), "en") << text;
    }
}

TEST_F (UiSettings, aFailedSaveReturnsFalseLogsTheLineAndLeavesTheOldFile)
{
    // Declared first, so it is installed before any save and removed only when the test ends.
    LogCapture log;

    // The settings path is a folder that is not empty: nothing can replace it.
    ASSERT_TRUE (settingsFile().createDirectory());
    // The file inside keeps the folder from being removed or replaced by a rename, so the save has
    // to fail.
    ASSERT_TRUE (settingsFile().getChildFile ("keep").replaceWithText ("x"));
    EXPECT_FALSE (lyr::saveUiLanguagePreferenceOrLog (UiLanguage::Japanese));
    EXPECT_TRUE (settingsFile().isDirectory());
    EXPECT_TRUE (log.lines.contains ("LYR: could not save UI language preference"));
    // With findFiles alone, the folder at the settings path is not counted, so any file found
    // beside it was left by the failed save.
    EXPECT_EQ (settingsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*").size(), 0)
        << "the temporary file was left behind";

    // The configuration folder is a file: the settings folder cannot be made.
    log.lines.clear();
    // A plain file as the configuration root makes creating the settings folders below it fail.
    const auto blocker = root.getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    ::setenv ("XDG_CONFIG_HOME", blocker.getFullPathName().toRawUTF8(), 1);
    EXPECT_FALSE (lyr::saveUiLanguagePreferenceOrLog (UiLanguage::Japanese));
    EXPECT_TRUE (log.lines.contains ("LYR: could not save UI language preference"));

    // A read-only folder, where permissions apply (they do not for root).
    if (::geteuid() != 0)
    {
        ::setenv ("XDG_CONFIG_HOME", root.getFullPathName().toRawUTF8(), 1);
        // Removes the folder left at the settings path by the first scenario, so that a regular
        // settings file can be written there.
        ASSERT_TRUE (settingsFile().deleteRecursively());
        writeSettings (R"({"language": "en"})");
        // With its folder read-only, the file cannot be replaced. The load afterwards must still
        // return the old English value.
        ASSERT_TRUE (settingsFile().getParentDirectory().setReadOnly (true));
        log.lines.clear();
        EXPECT_FALSE (lyr::saveUiLanguagePreferenceOrLog (UiLanguage::Japanese));
        EXPECT_TRUE (log.lines.contains ("LYR: could not save UI language preference"));
        EXPECT_EQ (lyr::loadUiLanguagePreference(), UiLanguage::English);
        // Write permission is given back so that TearDown can delete the folder.
        settingsFile().getParentDirectory().setReadOnly (false);
    }
}
