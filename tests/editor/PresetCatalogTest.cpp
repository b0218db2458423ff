// The preset catalog: matching the translations document's presets to the host's
// programs, the "Presets" fallback, and which language's text is shown.

#include "editor/browser/PresetCatalog.h"
#include "e2e/FactoryPrograms.h"
#include "editor/text/EditorResources.h"
#include "support/TrueTypeCmap.h"

#include <gtest/gtest.h>

#include <regex>

using lyr::UiLanguage;

namespace
{
// Test literals are UTF-8 source text, so each one goes through fromUTF8 before it is compared
// with the catalog's Chinese and Japanese text.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// Parses a JSON literal; when the result is not an object it records a failure but still returns
// the value.
juce::var parse (const char* json)
{
    auto parsed = juce::JSON::parse (utf8 (json));
    EXPECT_TRUE (parsed.isObject()) << json;
    return parsed;
}

// Collects a category's programs in entry order, so its contents compare as one vector.
std::vector<int> programsOf (const lyr::PresetCategory& category)
{
    std::vector<int> programs;

    for (const auto& entry : category.entries)
        programs.push_back (entry.program);

    return programs;
}

// The fallback descriptions the catalog gives each entry when everything falls back to one Presets
// category.
const char* const fallbackDescriptionEn = "A carefully profiled sound from the Presets collection. Select a preset to "
                                          "audition it; Cancel restores your previous sound.";
const char* const fallbackDescriptionZh = "来自“全部音色”分类的精细音色档案。选中即可试听；取消将恢复之前的音色。";
} // namespace

TEST (PresetCatalog, theFactoryProgramsFillTheFourModelsInTheDocumentsOrder)
{
    const auto catalog = lyr::buildPresetCatalog (lyr::e2e::factoryProgramNames());
    ASSERT_EQ (catalog.size(), 4u);

    struct ExpectedCategory
    {
        const char* names[3];
        const char* artwork;
        std::vector<int> programs;
    };

    // Each expected category is (English, Chinese and Japanese names, artwork, programs). The
    // model names are the same in all three languages, while the last category's names are
    // translated and its artwork differs from its name.
    const ExpectedCategory expected[] = {
        { { "Durid U", "Durid U", "Durid U" }, "Durid U", { 0, 1, 2, 3, 4, 5 } },
        { { "Zodad U2", "Zodad U2", "Zodad U2" }, "Zodad U2", { 6 } },
        { { "Rarod I", "Rarod I", "Rarod I" }, "Rarod I", { 7, 8, 9 } },
        { { "Other", "其他", "その他" }, "Dizazir Oraz Idada", { 10 } },
    };

    for (size_t i = 0; i < catalog.size(); ++i)
    {
        const auto& category = catalog[i];
        EXPECT_EQ (category.nameEn, utf8 (expected[i].names[0])) << i;
        EXPECT_EQ (category.nameZh, utf8 (expected[i].names[1])) << i;
        EXPECT_EQ (category.nameJa, utf8 (expected[i].names[2])) << i;
        EXPECT_EQ (category.artwork, expected[i].artwork) << i;
        EXPECT_EQ (programsOf (category), expected[i].programs) << i;
    }

    struct ExpectedName
    {
        int category, entry;
        const char* names[3];
    };

    // Each case is (category, entry, its names in the three languages).
    const ExpectedName names[] = {
        { 0, 0, { "Classic Durid U", "经典 Durid U", "クラシック Durid U" } },
        { 0, 1, { "Durid U Line Out", "Durid U 线路输出", "Durid U ライン出力" } },
        { 0, 2, { "Durid U 440 Hz", "Durid U 440 Hz", "Durid U 440 Hz" } },
        { 0, 4, { "Childhood Core", "童年梦核", "チャイルドフッド・コア" } },
        { 0, 5, { "Gorgeous X", "华丽 Durid U", "華やかな Durid U" } },
        { 2, 0, { "Rarod I Player", "Rarod I 磁吸钢琴", "Rarod I マグネット式ピアノ" } },
        { 2, 2, { "Rarod I Short Videos", "Rarod I 短视频", "Rarod I ショート動画" } },
        { 3, 0, { "Dizazir Oraz Idada J", "经典机架钢琴 J", "クラシック・ラックピアノ J" } },
    };

    for (const auto& n : names)
    {
        const auto& entry = catalog[(size_t) n.category].entries[(size_t) n.entry];
        EXPECT_EQ (entry.nameEn, utf8 (n.names[0]));
        EXPECT_EQ (entry.nameZh, utf8 (n.names[1]));
        EXPECT_EQ (entry.nameJa, utf8 (n.names[2]));
    }

    // Every id is "preset." followed by 32 lowercase hex digits.
    const std::regex idPattern ("preset\\.[0-9a-f]{32}");
    juce::StringArray ids;

    for (const auto& category : catalog)
        for (const auto& entry : category.entries)
        {
            EXPECT_TRUE (std::regex_match (entry.id.toStdString(), idPattern)) << entry.id;
            // Ids are collected without duplicates, so the count at the end shows they are
            // distinct, one per factory program.
            ids.addIfNotAlreadyThere (entry.id);

            // Every entry has a description in all three languages, and the Chinese and Japanese
            // ones are not the English copied.
            for (const auto* description : { &entry.descriptionEn, &entry.descriptionZh, &entry.descriptionJa })
                EXPECT_TRUE (description->isNotEmpty()) << entry.nameEn;

            EXPECT_NE (entry.descriptionZh, entry.descriptionEn) << entry.nameEn;
            EXPECT_NE (entry.descriptionJa, entry.descriptionEn) << entry.nameEn;
        }

    EXPECT_EQ (ids.size(), lyr::e2e::factoryProgramCount);
}

TEST (PresetCatalog, theEmbeddedDocumentGivesWhatParsingItByHandGives)
{
    const auto names = lyr::e2e::factoryProgramNames();
    // The one-argument form reads the embedded translations document itself. Loading the document
    // and passing it explicitly must give the same categories, Japanese names, ids and Japanese
    // descriptions.
    const auto embedded = lyr::buildPresetCatalog (names);
    const auto byHand = lyr::buildPresetCatalog (lyr::loadEmbeddedJson ("PresetTranslations.json"), names);
    ASSERT_EQ (embedded.size(), byHand.size());

    for (size_t i = 0; i < embedded.size(); ++i)
    {
        EXPECT_EQ (embedded[i].nameJa, byHand[i].nameJa);
        ASSERT_EQ (embedded[i].entries.size(), byHand[i].entries.size());

        for (size_t j = 0; j < embedded[i].entries.size(); ++j)
        {
            EXPECT_EQ (embedded[i].entries[j].id, byHand[i].entries[j].id);
            EXPECT_EQ (embedded[i].entries[j].descriptionJa, byHand[i].entries[j].descriptionJa);
        }
    }
}

TEST (PresetCatalog, keysIgnoreCaseWhiteSpaceAndPunctuation)
{
    // Letters are lowercased, and spaces, hyphens, underscores, dots and exclamation marks are
    // dropped. A string of punctuation only normalises to empty.
    const std::pair<const char*, const char*> cases[] = {
        { "Durid U 440 Hz", "duridu440hz" },
        { "DURID-U 440Hz", "duridu440hz" },
        { "  Rarod_I.Player! ", "rarodiplayer" },
        { "Zodad U2", "zodadu2" },
        { "---", "" },
        { "", "" },
    };

    for (const auto& [text, key] : cases)
        EXPECT_EQ (lyr::normalisePresetKey (text), key) << text;
}

TEST (PresetCatalog, aPresetGoesToTheLowestProgramWhoseNameGivesItsKey)
{
    // Programs 1 and 2 both normalise to duridupro, and programs 3 and 4 to zodadu2; only the
    // lowest program of each pair is used, and Init matches nothing.
    const juce::StringArray names { "Init", "DURID U PRO", "Durid-U  Pro", "Zodad U2", "zodad-u2" };
    const auto catalog = lyr::buildPresetCatalog (names);
    ASSERT_EQ (catalog.size(), 2u);
    EXPECT_EQ (programsOf (catalog[0]), std::vector<int> { 1 });
    // The entry's name comes from the document, not from the program name it matched.
    EXPECT_EQ (catalog[0].entries[0].nameEn, "Durid U Pro");
    EXPECT_EQ (programsOf (catalog[1]), std::vector<int> { 3 });
}

TEST (PresetCatalog, aCategoryWhosePresetsAllFailToMatchDisappears)
{
    // Neither Zodad U2 nor the Dizazir Oraz Idada preset is among the programs.
    const juce::StringArray names { "Rarod I Line Out", "Classic Durid U", "Something else", "Gorgeous X" };
    const auto catalog = lyr::buildPresetCatalog (names);
    ASSERT_EQ (catalog.size(), 2u);
    EXPECT_EQ (catalog[0].artwork, "Durid U");
    EXPECT_EQ (programsOf (catalog[0]), (std::vector<int> { 1, 3 }));
    EXPECT_EQ (catalog[1].artwork, "Rarod I");
    EXPECT_EQ (programsOf (catalog[1]), std::vector<int> { 0 });
}

TEST (PresetCatalog, withoutAnyMatchEveryProgramFormsOnePresetsCategory)
{
    struct Case
    {
        const char* what;
        juce::var translations;
        juce::StringArray programNames;
    };

    const auto embedded = lyr::loadEmbeddedJson ("PresetTranslations.json");
    // Four ways to match nothing: unknown names with a duplicate among them, a void document, a
    // categories key that is not an array, and no programs at all.
    const Case cases[] = {
        { "no program matches", embedded, { "Alpha", "Beta", "Alpha" } },
        { "no document", juce::var(), { "Classic Durid U", "Gamma" } },
        { "no categories", parse (R"({ "categories": "none" })"), { "Classic Durid U" } },
        { "no programs", embedded, {} },
    };

    for (const auto& c : cases)
    {
        const auto catalog = lyr::buildPresetCatalog (c.translations, c.programNames);
        ASSERT_EQ (catalog.size(), 1u) << c.what;
        const auto& category = catalog[0];
        EXPECT_EQ (category.nameEn, "Presets") << c.what;
        EXPECT_EQ (category.nameZh, utf8 ("全部音色")) << c.what;
        EXPECT_EQ (category.nameJa, "") << c.what;
        EXPECT_EQ (category.artwork, "") << c.what;
        // Every program is listed, duplicates included, in program order. With no programs the
        // category is still there but empty.
        ASSERT_EQ ((int) category.entries.size(), c.programNames.size()) << c.what;

        for (int i = 0; i < c.programNames.size(); ++i)
        {
            const auto& entry = category.entries[(size_t) i];
            EXPECT_EQ (entry.program, i);
            EXPECT_EQ (entry.nameEn, c.programNames[i]);
            EXPECT_EQ (entry.descriptionEn, fallbackDescriptionEn);
            EXPECT_EQ (entry.descriptionZh, utf8 (fallbackDescriptionZh));

            // The fallback leaves the Chinese and Japanese names, the Japanese description and the
            // id empty.
            for (const auto* empty : { &entry.nameZh, &entry.nameJa, &entry.descriptionJa, &entry.id })
                EXPECT_TRUE (empty->isEmpty()) << c.what;
        }
    }
}

TEST (PresetCatalog, missingOrWronglyTypedKeysReadAsEmptyAndShortArraysRepeatTheirFirstText)
{
    // The first category has a numeric artwork, one name and four presets, of which only "First"
    // and "second" have string source names. It is followed by a category that is not an object
    // and a category with no presets.
    const auto translations = parse (R"({
        "categories": [
            { "artwork": 7, "names": ["Keys"],
              "presets": [ { "sourceName": "First", "names": ["One", "Eins"], "descriptions": "not an array" },
                           { "sourceName": 2, "names": ["Never"] },
                           { "names": ["No source"] },
                           { "sourceName": "second", "id": "preset.x", "descriptions": ["D", "", "J"] } ] },
            "not an object",
            { "names": ["Empty"], "presets": [] }
        ] })");
    // "second" matches program 1 regardless of case. The numeric and missing source names match
    // nothing, and the other two categories are dropped.
    const auto catalog = lyr::buildPresetCatalog (translations, { "First", "Second" });
    ASSERT_EQ (catalog.size(), 1u);
    const auto& category = catalog[0];
    EXPECT_EQ (category.nameEn, "Keys");
    // A one-element names array gives its text in all three languages.
    EXPECT_EQ (category.nameZh, "Keys");
    EXPECT_EQ (category.nameJa, "Keys");
    EXPECT_EQ (category.artwork, "");
    ASSERT_EQ (programsOf (category), (std::vector<int> { 0, 1 }));

    const auto& first = category.entries[0];
    EXPECT_EQ (first.nameEn, "One");
    EXPECT_EQ (first.nameZh, "Eins");
    // A two-element names array has no Japanese text, so the Japanese name repeats the first
    // element.
    EXPECT_EQ (first.nameJa, "One");
    // Descriptions that are not an array read as empty, and so does a missing id.
    EXPECT_EQ (first.descriptionEn, "");
    EXPECT_EQ (first.id, "");

    const auto& second = category.entries[1];
    EXPECT_EQ (second.nameEn, "");
    EXPECT_EQ (second.descriptionEn, "D");
    // An empty string present in the array stays empty; only missing elements repeat the first.
    EXPECT_EQ (second.descriptionZh, "");
    EXPECT_EQ (second.descriptionJa, "J");
    EXPECT_EQ (second.id, "preset.x");
}

TEST (PresetCatalog, theLanguagesOwnTextIsShownWhenItHasOneAndEnglishOtherwise)
{
    struct Case
    {
        UiLanguage language;
        const char *zh, *ja, *expected;
    };

    // Each case is (language, Chinese text, Japanese text, expected), where the English text is
    // "en". An empty translation, or a language value outside the enum's named ones, gives
    // English.
    const Case cases[] = {
        { UiLanguage::English, "zh", "ja", "en" },
        { UiLanguage::SimplifiedChinese, "zh", "ja", "zh" },
        { UiLanguage::SimplifiedChinese, "", "ja", "en" },
        { UiLanguage::Japanese, "zh", "ja", "ja" },
        { UiLanguage::Japanese, "zh", "", "en" },
        { static_cast<UiLanguage> (7), "zh", "ja", "en" },
    };

    for (const auto& c : cases)
    {
        // The same choice must hold for the plain text function and for category names, entry
        // names and entry descriptions.
        EXPECT_EQ (lyr::localisedText (c.language, "en", c.zh, c.ja), c.expected);

        lyr::PresetCategory category;
        category.nameEn = "en";
        category.nameZh = c.zh;
        category.nameJa = c.ja;
        EXPECT_EQ (lyr::localisedName (category, c.language), c.expected);

        lyr::PresetEntry entry;
        entry.nameEn = entry.descriptionEn = "en";
        entry.nameZh = entry.descriptionZh = c.zh;
        entry.nameJa = entry.descriptionJa = c.ja;
        EXPECT_EQ (lyr::localisedName (entry, c.language), c.expected);
        EXPECT_EQ (lyr::localisedDescription (entry, c.language), c.expected);
    }
}

// The fallback's Chinese texts live in the code, not in a resource the font check reads.
TEST (PresetCatalog, theCjkFaceDrawsEveryCharacterOfTheFallbackTexts)
{
    // Finds the embedded CJK font and reads the set of code points its character map covers.
    const auto face = lyr::findEditorResource ("NotoSansSC-Medium.ttf");
    ASSERT_FALSE (face.isEmpty());
    const auto mapped = lyr::test::mappedCodePoints (reinterpret_cast<const uint8_t*> (face.data), (size_t) face.size);
    // A single name that matches nothing yields the fallback category and its texts.
    const auto catalog = lyr::buildPresetCatalog ({ "Alpha" });
    const auto& category = catalog[0];
    const auto& entry = category.entries[0];
    juce::String missing;

    // Characters up to 0x20, the space and control characters, are skipped. Every other character
    // of the fallback's Chinese name and both descriptions must be in the font's map, and any
    // missing ones are collected for the failure message.
    for (const auto& text : { category.nameZh, entry.descriptionZh, entry.descriptionEn })
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            if (const auto c = p.getAndAdvance(); c > 0x20 && mapped.count ((uint32_t) c) == 0)
                missing << juce::String::charToString (c);

    EXPECT_TRUE (missing.isEmpty()) << missing;
}
