// The translation lookup, and the table's coverage of every text the editor passes.

#include "editor/text/UiTranslations.h"
#include "editor/text/EditorResources.h"

#include <gtest/gtest.h>

#include <regex>

using lyr::UiLanguage;

// Lookup is by exact English key. Known texts map to the entry for the language, and English and
// unknown texts come back unchanged. An empty text stays empty, and a different letter case is a
// different key.
TEST (UiTranslations, looksTextsUpPerLanguageAndPassesUnknownOnesThrough)
{
    struct Case
    {
        const char* english;
        UiLanguage language;
        const char* expected;
    };

    const Case cases[] = {
        { "Presets", UiLanguage::English, "Presets" },
        { "Presets", UiLanguage::SimplifiedChinese, "\xe9\xa2\x84\xe8\xae\xbe" },
        { "Presets", UiLanguage::Japanese, "\xe3\x83\x97\xe3\x83\xaa\xe3\x82\xbb\xe3\x83\x83\xe3\x83\x88" },
        { "Continuous", UiLanguage::SimplifiedChinese, "\xe8\xbf\x9e\xe7\xbb\xad" },
        { "Continuous", UiLanguage::Japanese, "\xe9\x80\xa3\xe7\xb6\x9a" },
        { "No such text in any table", UiLanguage::SimplifiedChinese, "No such text in any table" },
        { "No such text in any table", UiLanguage::Japanese, "No such text in any table" },
        { "", UiLanguage::Japanese, "" },
        { "presets", UiLanguage::Japanese, "presets" }, // keys are exact
    };

    // Both sides go through CharPointer_UTF8, so the byte strings are compared as the same decoded
    // text. On failure, the language is printed as its integer value.
    for (const auto& c : cases)
        EXPECT_EQ (lyr::translateUiText (juce::CharPointer_UTF8 (c.english), c.language),
                   juce::String (juce::CharPointer_UTF8 (c.expected)))
            << c.english << " " << (int) c.language;
}

// Index 5 is past the end of the two-element array and returns element 0. A negative index, an
// empty array, a plain string and a void value all give an empty string.
TEST (UiTranslations, localisedArrayTextFallsBackToTheFirstElementAndRefusesNegativeIndices)
{
    juce::var pair;
    pair.append ("a");
    pair.append ("b");

    EXPECT_EQ (lyr::getLocalisedArrayText (pair, 0), "a");
    EXPECT_EQ (lyr::getLocalisedArrayText (pair, 1), "b");
    EXPECT_EQ (lyr::getLocalisedArrayText (pair, 5), "a");
    EXPECT_EQ (lyr::getLocalisedArrayText (pair, -1), "");
    EXPECT_EQ (lyr::getLocalisedArrayText (juce::var (juce::Array<juce::var>()), 0), "");
    EXPECT_EQ (lyr::getLocalisedArrayText (juce::var ("text"), 0), "");
    EXPECT_EQ (lyr::getLocalisedArrayText (juce::var(), 0), "");
}

TEST (UiTranslations, everyEntryHasAChineseAndAJapaneseText)
{
    const auto table = lyr::loadEmbeddedJson ("UiTranslations.json");
    auto* ui = table["ui"].getDynamicObject();
    ASSERT_NE (ui, nullptr);
    // A non-empty table is required, so the loop below cannot pass by checking nothing.
    ASSERT_GT (ui->getProperties().size(), 0);

    for (const auto& entry : ui->getProperties())
    {
        SCOPED_TRACE (entry.name.toString().toStdString());
        const auto* texts = entry.value.getArray();
        ASSERT_NE (texts, nullptr);
        // Each entry must be an array of exactly two strings, and both must be non-empty.
        ASSERT_EQ (texts->size(), 2);
        EXPECT_TRUE (texts->getReference (0).isString() && texts->getReference (0).toString().isNotEmpty());
        EXPECT_TRUE (texts->getReference (1).isString() && texts->getReference (1).toString().isNotEmpty());
    }
}

// Every literal the editor's code hands to a translation call must have an entry:
// a missing one would show English in the middle of a Chinese or Japanese panel.
TEST (UiTranslations, everyLiteralTheEditorTranslatesHasAnEntry)
{
    // LYR_TESTS_DIR comes from the build. The editor sources are read at test time from the folder
    // beside it.
    const auto table = lyr::loadEmbeddedJson ("UiTranslations.json")["ui"];
    const auto editorFolder = juce::File (LYR_TESTS_DIR).getParentDirectory().getChildFile ("editor");
    // Matches one of the three call names, an opening parenthesis and a double-quoted literal as
    // the first argument, and captures the literal's body with escaped characters kept as written.
    // Calls that pass a variable are not matched.
    const std::regex call (R"((?:translate|translateUiText|translated)\s*\(\s*"((?:[^"\\]|\\.)*)\")");
    int literals = 0;

    // Searches subfolders too; JUCE separates the two wildcard patterns with a semicolon.
    for (const auto& file : editorFolder.findChildFiles (juce::File::findFiles, true, "*.cpp;*.h"))
    {
        const auto text = file.loadFileAsString().toStdString();

        for (std::sregex_iterator it (text.begin(), text.end(), call), end; it != end; ++it)
        {
            const juce::String literal = juce::String::fromUTF8 ((*it)[1].str().c_str());
            ++literals;

            // Empty literals are counted but not looked up, since translateUiText passes an empty
            // text through unchanged.
            if (literal.isNotEmpty())
            {
                EXPECT_TRUE (table.hasProperty (juce::Identifier (literal)))
                    << file.getFileName() << ": \"" << literal << "\" has no translation";
            }
        }
    }

    // Records in the test report how many literals were matched, so a pattern that silently
    // matches nothing can be noticed.
    RecordProperty ("literals", literals);
}
