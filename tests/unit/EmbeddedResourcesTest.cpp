/*
 * Checks the embedded resource table through its lookup functions and its name list. It covers the
 * order of the entries, that each resource name is its file name with dots turned to underscores
 * and hyphens dropped, that names hash apart, that only exact names are found, and that the JSON
 * texts parse into objects of the expected shape. The helpers in the anonymous namespace rebuild
 * the name mapping and a 31-multiplier string hash on their own, so the tests compare the table
 * against them rather than against itself. The last test pins the whole category and preset layout
 * of the translations text.
 */
#include "library/EmbeddedResources.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>

namespace
{
// Polynomial hash h = 31 × h + byte over the name, wrapping modulo 2^32; "Ar" gives 31 × 65 + 114
// = 2129, and "BS" gives 31 × 66 + 83 = 2129 too.
uint32_t nameHash (const std::string& name)
{
    uint32_t hash = 0;
    for (char c : name)
        hash = 31u * hash + (unsigned char) c;
    return hash;
}

// The resource name a file name gets: its dot becomes an underscore, hyphens go.
std::string resourceNameFor (std::string fileName)
{
    // Every dot becomes an underscore, so "NotoSansSC-Medium.ttf" gives "NotoSansSCMedium_ttf",
    // the name the lookup test below uses.
    std::string name;
    for (char c : fileName)
        if (c == '.')
            name += '_';
        else if (c != '-')
            name += c;
    return name;
}

// The index must lie in [0, namedResourceListSize); a null file name comes back as an empty
// string, so comparisons and juce::String never receive a null pointer.
std::string fileNameAt (int index)
{
    const char* fileName = EmbeddedResources::getNamedResourceOriginalFilename (EmbeddedResources::namedResourceList[index]);
    return fileName != nullptr ? std::string (fileName) : std::string();
}

juce::var parseResourceJson (const char* resourceName)
{
    int size = 0;
    // size receives the byte count, so the text is decoded from exactly that many bytes without
    // needing a terminator.
    const char* data = EmbeddedResources::getNamedResource (resourceName, size);
    // An unknown name yields a void var, whose getDynamicObject is null, so callers fail an
    // assertion instead of reading a parsed object.
    if (data == nullptr)
        return {};
    return juce::JSON::parse (juce::String::fromUTF8 (data, size));
}
} // namespace

TEST (EmbeddedResourcesTest, tableStartsWithTheFontsAndPresetTranslationsInOrder)
{
    const char* expectedFiles[] = { "Arimo-Regular.ttf", "NotoSans-Light.ttf", "NotoSans-Medium.ttf",
                                    "NotoSansSC-Medium.ttf" };

    // At least five entries: the four fonts checked below and one more for the translations; at
    // most fourteen.
    ASSERT_GE (EmbeddedResources::namedResourceListSize, 5);
    ASSERT_LE (EmbeddedResources::namedResourceListSize, 14);

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (fileNameAt (i), expectedFiles[i]) << i;

    // The preset browser's texts follow the fonts, whatever else the editor adds.
    bool hasPresetTranslations = false;
    for (int i = 4; i < EmbeddedResources::namedResourceListSize; ++i)
        hasPresetTranslations = hasPresetTranslations || fileNameAt (i) == "PresetTranslations.json";
    EXPECT_TRUE (hasPresetTranslations);
}

TEST (EmbeddedResourcesTest, everyEntryIsNamedAfterItsFileAndHashesUniquely)
{
    std::set<uint32_t> hashes;

    for (int i = 0; i < EmbeddedResources::namedResourceListSize; ++i)
    {
        const std::string name = EmbeddedResources::namedResourceList[i];
        const std::string fileName = fileNameAt (i);
        SCOPED_TRACE (name);

        EXPECT_EQ (name, resourceNameFor (fileName));
        // insert returns false for a hash already seen, so two entries with equal hashes fail
        // here.
        EXPECT_TRUE (hashes.insert (nameHash (name)).second);

        // Seeded with -1 so that the size check proves the lookup wrote it.
        int size = -1;
        const char* data = EmbeddedResources::getNamedResource (name.c_str(), size);
        ASSERT_NE (data, nullptr);
        EXPECT_GT (size, 0);
    }
}

TEST (EmbeddedResourcesTest, namesThatAreNotResourceNamesFindNothing)
{
    // The file name, a near miss, a longer name and a name that collides with
    // "ArimoRegular_ttf" in the hash ("Ar" and "BS" give the same 31 x a + b).
    const std::string collidingName = "BSimoRegular_ttf";
    // Asserted first, so the last miss really tests a name with the same hash and different
    // characters.
    ASSERT_EQ (nameHash (collidingName), nameHash ("ArimoRegular_ttf"));

    const std::string misses[] = { "PresetTranslations.json", "presettranslations_json", "ArimoRegular_ttf ",
                                   "ArimoRegular", "", collidingName };

    for (const auto& miss : misses)
    {
        SCOPED_TRACE (miss);
        // Seeded with 77 so that the check below shows a miss resets the size to 0.
        int size = 77;
        EXPECT_EQ (EmbeddedResources::getNamedResource (miss.c_str(), size), nullptr);
        EXPECT_EQ (size, 0);
        EXPECT_EQ (EmbeddedResources::getNamedResourceOriginalFilename (miss.c_str()), nullptr);
    }

    int size = 77;
    // A null name must behave like any other miss.
    EXPECT_EQ (EmbeddedResources::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
    EXPECT_EQ (EmbeddedResources::getNamedResourceOriginalFilename (nullptr), nullptr);
}

TEST (EmbeddedResourcesTest, lookupsByResourceNameReturnTheFileNameAndTheBytes)
{
    EXPECT_STREQ (EmbeddedResources::getNamedResourceOriginalFilename ("NotoSansSCMedium_ttf"), "NotoSansSC-Medium.ttf");
    EXPECT_STREQ (EmbeddedResources::getNamedResourceOriginalFilename ("PresetTranslations_json"), "PresetTranslations.json");

    int size = 0;
    const char* font = EmbeddedResources::getNamedResource ("ArimoRegular_ttf", size);
    ASSERT_NE (font, nullptr);
    // Requires more bytes than the four compared below.
    ASSERT_GT (size, 12);
    // A TrueType file: sfnt version 1.0.
    EXPECT_EQ (std::memcmp (font, "\x00\x01\x00\x00", 4), 0);
}

TEST (EmbeddedResourcesTest, jsonTextsAreObjectsWithAVersionOrAFormat)
{
    for (int i = 0; i < EmbeddedResources::namedResourceListSize; ++i)
    {
        const juce::String fileName (fileNameAt (i));
        // Only .json and .lyrui texts are checked; fonts and other entries are skipped.
        if (! fileName.endsWith (".json") && ! fileName.endsWith (".lyrui"))
            continue;

        SCOPED_TRACE (fileName.toStdString());
        const auto json = parseResourceJson (EmbeddedResources::namedResourceList[i]);
        auto* object = json.getDynamicObject();
        ASSERT_NE (object, nullptr);
        ASSERT_GT (object->getProperties().size(), 0);

        // Properties keep the order juce::JSON stored them in, which is their order in the text,
        // so the version or format key must come first.
        const auto firstKey = object->getProperties().getName (0).toString();
        // A "schemaVersion" key passes only with the value 1; a "format" key passes with any
        // value.
        EXPECT_TRUE (firstKey == "format" || (firstKey == "schemaVersion" && (int) json["schemaVersion"] == 1));
    }
}

TEST (EmbeddedResourcesTest, presetTranslationsHoldFourCategoriesAndElevenPresetsInThreeLanguages)
{
    const auto root = parseResourceJson ("PresetTranslations_json");
    ASSERT_TRUE (root.isObject());

    const auto* categories = root["categories"].getArray();
    ASSERT_NE (categories, nullptr);

    struct Expected
    {
        const char* id;
        const char* artwork;
        std::vector<std::string> sourceNames;
    };
    // One row per category in the expected order: its id, its artwork name and its presets' source
    // names in order.
    const Expected expected[] = {
        { "model-x", "Durid U", { "Classic Durid U", "Durid U Line Out", "Durid U 440Hz", "Durid U Pro", "Childhood Core", "Gorgeous X" } },
        { "model-x2", "Zodad U2", { "Zodad U2" } },
        { "model-b", "Rarod I", { "Rarod I Player", "Rarod I Line Out", "Rarod I Short Videos" } },
        { "other", "Dizazir Oraz Idada", { "Dizazir Oraz Idada J" } },
    };

    ASSERT_EQ (categories->size(), 4);
    std::set<juce::String> ids;

    for (int c = 0; c < 4; ++c)
    {
        const auto& category = categories->getReference (c);
        SCOPED_TRACE (expected[c].id);
        EXPECT_EQ (category["id"].toString(), expected[c].id);
        EXPECT_EQ (category["artwork"].toString(), expected[c].artwork);
        ASSERT_NE (category["names"].getArray(), nullptr);
        // Three names per category, one per language, the same count each preset's names and
        // descriptions must have below.
        EXPECT_EQ (category["names"].size(), 3);

        const auto* presets = category["presets"].getArray();
        ASSERT_NE (presets, nullptr);
        ASSERT_EQ ((size_t) presets->size(), expected[c].sourceNames.size());

        for (int p = 0; p < presets->size(); ++p)
        {
            const auto& preset = presets->getReference (p);
            EXPECT_EQ (preset["sourceName"].toString().toStdString(), expected[c].sourceNames[(size_t) p]);

            const auto id = preset["id"].toString();
            // "preset." is 7 characters, so a length of 39 leaves exactly 32 lowercase hex digits.
            EXPECT_TRUE (id.startsWith ("preset.") && id.length() == 39
                         && id.substring (7).containsOnly ("0123456789abcdef"))
                << id;
            // ids collects across all four categories, so a preset id repeated anywhere fails.
            EXPECT_TRUE (ids.insert (id).second) << id;

            for (const char* key : { "names", "descriptions" })
            {
                ASSERT_EQ (preset[key].size(), 3) << key;
                for (int language = 0; language < 3; ++language)
                    EXPECT_TRUE (preset[key][language].toString().trim().isNotEmpty()) << key << language;
            }
        }
    }

    // Spot checks that multibyte UTF-8 text survives the embedding and the parse: the first
    // category's second preset name in the second language, and the fourth category's name in the
    // third language.
    EXPECT_EQ (categories->getReference (0)["presets"][1]["names"][1].toString(), juce::String::fromUTF8 (u8"Durid U 线路输出"));
    EXPECT_EQ (categories->getReference (3)["names"][2].toString(), juce::String::fromUTF8 (u8"その他"));
}
