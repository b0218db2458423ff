/*
 * Tests lyr::PresetLibrary, which is built from a resident byte budget and a callback yielding
 * built-in project descriptors; it holds the silent initial preset and the built-in presets first,
 * then project programs in load order. Tests check summaries, index lookups and speaker IR lists,
 * then loading projects through the constructor, loadBuiltInProject and importProject, where every
 * refusal returns a text and leaves the programs and resident bytes as they were. Source
 * accounting is tested directly through accountSourceImage on hand-built entries.
 * OpenPresetLibrary from the fixtures injects exceptions at named steps through onStep.
 */
#include "presets/PresetLibrary.h"
#include "library/ProjectReader.h"
#include "presets/BuiltInPresets.h"
#include "presets/SilentInitialPreset.h"

#include "support/PresetLibraryFixtures.h"

#include <gtest/gtest.h>

#include <limits>
#include <new>
#include <stdexcept>

namespace
{
using lyr::test::LibraryImages;
using lyr::test::OpenPresetLibrary;

// Tests that pass this budget expect every load to succeed, so it must exceed the combined size of
// their fixture images; the budget tests use exact image sizes instead.
constexpr uint64_t budget = 536870912u;

// Program ids at library indices 0 to 3 in this order: the silent initial preset first, then the
// three built-ins.
const char* const builtInIds[] = { "builtin.init-silent", "builtin.classic-plastic", "builtin.entry-keyboard",
                                   "builtin.modern-online" };
// Preset ids of the standard fixture in catalog order; they appear at library indices 4 to 6 when
// that project is loaded alone.
const char* const fixtureIds[] = { "lyrp.preset.grand", "lyrp.preset.soft", "lyrp.preset.bell" };

juce::String fromUtf16 (const char16_t* text)
{
    // The cast only changes the pointer type to the one CharPointer_UTF16 expects. The UTF-16 code
    // units themselves are read unchanged, so non-ASCII names can be written as u"" literals.
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}

// A source with no descriptors, so the library holds only the silent preset and the built-ins, and
// no resident bytes are counted.
lyr::PresetLibrary::BuiltInProjectSource noProjects()
{
    return [] { return std::vector<lyr::BuiltInResourceDescriptor>(); };
}

// Returned by reference because tests take descriptors whose data pointers point into this image's
// bytes, and those bytes must stay alive while the library uses them.
const LibraryImages::Image& standardProject() { return LibraryImages::fixture ("valid_v1.lyrproj"); }

// Snapshot of the program ids in index order. The refusal tests compare this snapshot before and
// after each failed load.
std::vector<juce::String> programIds (const lyr::PresetLibrary& library)
{
    std::vector<juce::String> ids;

    for (int i = 0; i < library.getNumPrograms(); ++i)
        ids.push_back (library.getProgramSummary (i).id);

    return ids;
}

// Fixture for tests that need generated project images. A failed ASSERT in SetUp is a fatal
// failure, so gtest skips the test body instead of running it against missing files.
class PresetLibraryFixtures : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (lyr::test::LyrpFixtures::get().isReady()) << "python3 or the LYRP fixture generator is missing";
    }
};

// ---------------------------------------------------------------------------------
// Construction and the programs without project

TEST (PresetLibrary, withoutProjectsHoldsTheSilentPresetAndTheThreeBuiltIns)
{
    // Built with no projects: four programs, the silent preset plus three built-ins.
    const lyr::PresetLibrary library (budget, noProjects());

    ASSERT_EQ (library.getNumPrograms(), 4);
    // Built-in presets carry no source image, so nothing counts against the budget yet.
    EXPECT_EQ (library.getResidentSourceBytes(), 0u);
    EXPECT_EQ (library.getResidentBudgetBytes(), budget);

    for (int i = 0; i < 4; ++i)
    {
        const auto summary = library.getProgramSummary (i);
        EXPECT_EQ (summary.id, builtInIds[i]);
        EXPECT_EQ (summary.origin, lyr::Preset::originBuiltIn);
        EXPECT_TRUE (summary.projectId.isEmpty());
        EXPECT_TRUE (summary.sourceName.isEmpty());
        EXPECT_EQ (summary.sourceRevision, 0);
        EXPECT_EQ (library.findProgramIndex (builtInIds[i]), i);
        EXPECT_EQ (library.findSpeakerIrIndex (i, "identity"), -1) << "no project, no speaker list";
        EXPECT_TRUE (library.getProgramSpeakerIrId (i, 0).isEmpty());
    }

    const auto builtIns = lyr::makeBuiltInPresets();

    // Library index i matches makeBuiltInPresets()[i - 1], because index 0 is taken by the silent
    // preset; for example, library index 1 pairs with builtIns[0].
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ (library.getProgramSummary (i).displayName, builtIns[(size_t) i - 1].displayName);
}

TEST (PresetLibrary, silentInitialPresetIsValidAndEmpty)
{
    const auto preset = lyr::makeSilentInitialPreset();

    // validate returns an empty text when the preset is valid; streaming it prints the reason if
    // the check fails.
    EXPECT_TRUE (preset.validate().isEmpty()) << preset.validate();
    EXPECT_EQ (preset.id, "builtin.init-silent");
    // The same name is checked twice: once built from UTF-16 code units and once as UTF-8 bytes
    // through toStdString. Both the conversion and the stored text must agree.
    EXPECT_EQ (preset.displayName, fromUtf16 (u"\u521d\u59cb / \u9759\u97f3"));
    EXPECT_EQ (preset.displayName.toStdString(), "\xe5\x88\x9d\xe5\xa7\x8b / \xe9\x9d\x99\xe9\x9f\xb3");
    EXPECT_EQ (preset.origin, lyr::Preset::originBuiltIn);
    EXPECT_EQ (preset.speakerIrId, "identity");
    EXPECT_EQ (preset.farSpeakerIrId, "identity");
    EXPECT_EQ (preset.sampleMapping.encryptedBankId, "unassigned.silent");
    EXPECT_TRUE (preset.sampleMapping.regions.empty());
    // The tone values must equal a default-constructed ToneParameters, as compared by
    // sameToneValues.
    EXPECT_TRUE (lyr::sameToneValues (preset.audio, lyr::ToneParameters {}));
    EXPECT_FALSE (preset.reducerSampleRateFollowsHost);
}

TEST (PresetLibrary, summariesAndSpeakerIdsOutOfRange)
{
    const lyr::PresetLibrary library (budget, noProjects());

    // Covers -1, one past the last index (4), and both ends of int; each must give the empty
    // summary and no speaker entries.
    for (const int index : { -1, 4, std::numeric_limits<int>::min(), std::numeric_limits<int>::max() })
    {
        const auto summary = library.getProgramSummary (index);
        EXPECT_TRUE (summary.id.isEmpty());
        EXPECT_TRUE (summary.displayName.isEmpty());
        EXPECT_TRUE (summary.projectId.isEmpty());
        EXPECT_TRUE (summary.sourceName.isEmpty());
        // An out-of-range summary reports originUser, not originBuiltIn, so callers cannot mistake
        // it for a real built-in entry.
        EXPECT_EQ (summary.origin, lyr::Preset::originUser);
        EXPECT_EQ (summary.sourceRevision, 0);
        EXPECT_EQ (library.findSpeakerIrIndex (index, "identity"), -1);
        EXPECT_TRUE (library.getProgramSpeakerIrId (index, 0).isEmpty());
    }

    EXPECT_EQ (library.findProgramIndex ("builtin.unknown"), -1);
    EXPECT_EQ (library.findProgramIndex (""), -1);
}

TEST (PresetLibrary, exceptionWhileBuildingLeavesAnEmptyLibrary)
{
    // An allocation failure thrown by the source callback is absorbed by the constructor. The
    // result has zero programs, not even the built-ins.
    const lyr::PresetLibrary outOfMemory (budget, []() -> std::vector<lyr::BuiltInResourceDescriptor> {
        throw std::bad_alloc();
    });
    EXPECT_EQ (outOfMemory.getNumPrograms(), 0);
    EXPECT_EQ (outOfMemory.getResidentSourceBytes(), 0u);
    EXPECT_TRUE (outOfMemory.getProgramSummary (0).id.isEmpty());

    // Any other std::exception from the source leaves the library empty in the same way.
    const lyr::PresetLibrary failed (budget, []() -> std::vector<lyr::BuiltInResourceDescriptor> {
        throw std::runtime_error ("resource table unreadable");
    });
    EXPECT_EQ (failed.getNumPrograms(), 0);
}

// ---------------------------------------------------------------------------------
// Loading projects

TEST_F (PresetLibraryFixtures, projectProgramsFollowTheBuiltInsInCatalogOrder)
{
    const auto& image = standardProject();
    // sourceOf wraps the listed images in a source callback yielding their descriptors in the
    // order given.
    const lyr::PresetLibrary library (budget, LibraryImages::sourceOf ({ &image }));

    // Seven programs: the four without a project, then the fixture's three presets.
    ASSERT_EQ (library.getNumPrograms(), 7);
    // Three programs share one image, and its bytes are counted once.
    EXPECT_EQ (library.getResidentSourceBytes(), image.bytes.size());

    for (int i = 0; i < 3; ++i)
    {
        const auto summary = library.getProgramSummary (4 + i);
        EXPECT_EQ (summary.id, fixtureIds[i]);
        // Everything the library loads is built in, whatever the catalog says.
        EXPECT_EQ (summary.origin, lyr::Preset::originBuiltIn);
        EXPECT_EQ (summary.projectId, "lyrp.fixture.project");
        EXPECT_EQ (summary.sourceName, image.name);
        // Each program records the fingerprint of its source image as sourceRevision, and it must
        // be nonzero; accountSourceImage below rejects a source whose revision is 0.
        EXPECT_EQ (summary.sourceRevision, image.fingerprint());
        EXPECT_NE (summary.sourceRevision, 0);
    }

    EXPECT_EQ (library.getProgramSummary (4).displayName, fromUtf16 (u"Grand \u00e9\u97f3"));
    EXPECT_EQ (library.getProgramSummary (6).displayName, "Bell");
}

TEST_F (PresetLibraryFixtures, speakerIdsOfAProjectProgram)
{
    const auto& image = standardProject();
    const lyr::PresetLibrary library (budget, LibraryImages::sourceOf ({ &image }));

    // Position-to-id table for program 5. Positions below 0 resolve to the first entry and
    // positions past the end to the last: -5 gives identity, while 3 and INT_MAX give ir.room.far.
    const struct
    {
        int position;
        const char* id;
    } positions[] = { { -5, "identity" }, { -1, "identity" }, { 0, "identity" }, { 1, "ir.cabinet.near" }, { 2, "ir.room.far" }, { 3, "ir.room.far" }, { std::numeric_limits<int>::max(), "ir.room.far" } };

    for (const auto& p : positions)
        EXPECT_EQ (library.getProgramSpeakerIrId (5, p.position), p.id) << p.position;

    EXPECT_EQ (library.findSpeakerIrIndex (5, "identity"), 0);
    EXPECT_EQ (library.findSpeakerIrIndex (5, "ir.cabinet.near"), 1);
    EXPECT_EQ (library.findSpeakerIrIndex (5, "ir.room.far"), 2);
    // Lookup is exact and case-sensitive, so a different capital or an empty id finds nothing.
    EXPECT_EQ (library.findSpeakerIrIndex (5, "ir.Room.far"), -1);
    EXPECT_EQ (library.findSpeakerIrIndex (5, ""), -1);
}

TEST_F (PresetLibraryFixtures, twoProjectsShareNoIdsAndAreCountedOnceEach)
{
    const auto& first = standardProject();
    // Copy of the standard project with every id prefixed, so its project id and preset ids do not
    // clash with the first project.
    const auto& second = LibraryImages::renamedProject ("second.");
    const lyr::PresetLibrary library (budget, LibraryImages::sourceOf ({ &first, &second }));

    // 4 + 3 + 3 programs; index 7 is the first preset of the second project.
    ASSERT_EQ (library.getNumPrograms(), 10);
    EXPECT_EQ (library.getResidentSourceBytes(), first.bytes.size() + second.bytes.size());
    EXPECT_EQ (library.getProgramSummary (7).id, "second.lyrp.preset.grand");
    EXPECT_EQ (library.getProgramSummary (9).projectId, "second.lyrp.fixture.project");
    EXPECT_EQ (library.getProgramSummary (9).sourceRevision, second.fingerprint());
    // Different fingerprints let sourceRevision tell the two sources apart.
    EXPECT_NE (first.fingerprint(), second.fingerprint());
}

// A project that cannot be loaded is left out, and the library stays as it was.
TEST_F (PresetLibraryFixtures, refusedProjectsLeaveTheLibraryUnchanged)
{
    const auto& valid = standardProject();
    // Prefixes every id, then gives preset 1 the silent preset's id and updates the sample group's
    // entry to match. The catalog stays consistent, so the only reason for refusal is the id
    // collision.
    const auto& colliding = LibraryImages::variant ("collides-with-silent", [] (juce::var& catalog) {
        LibraryImages::prefixIds (catalog, "other.");
        catalog["presets"][1].getDynamicObject()->setProperty ("id", "builtin.init-silent");
        auto& ids = *catalog["sampleGroups"][0]["presetIds"].getArray();
        ids.set (1, "builtin.init-silent");
    });
    // Only the project id changes; the preset ids stay equal to the loaded project's. The
    // collision is therefore reported for the first preset, lyrp.preset.grand.
    const auto& collidingWithProject = LibraryImages::variant ("collides-with-project", [] (juce::var& catalog) {
        catalog["model"].getDynamicObject()->setProperty ("projectId", "third.project");
    });
    const auto& damaged = LibraryImages::fixture ("catalog_crc.lyrproj");
    // An older fixture that reuses the standard project id with other presets; it is refused on
    // its project id before any preset is compared.
    const auto& sameProjectId = LibraryImages::fixture ("valid_v0.lyrproj");

    const auto& goodImage = valid.bytes;

    // Descriptor checks come first (null, empty or whitespace-only name, null data, zero size).
    // One byte short fails in the reader's section layout, and a damaged catalog fails its CRC;
    // both messages gain the library's prefix.
    const struct
    {
        const char* what;
        lyr::BuiltInResourceDescriptor descriptor;
        juce::String message;
    } cases[] = {
        { "null name", { nullptr, goodImage.data(), goodImage.size() }, "Preset library: built-in resource descriptor is incomplete" },
        { "empty name", { "", goodImage.data(), goodImage.size() }, "Preset library: built-in resource descriptor is incomplete" },
        { "blank name", { " \t\n", goodImage.data(), goodImage.size() }, "Preset library: built-in resource descriptor is incomplete" },
        { "null data", { "name", nullptr, goodImage.size() }, "Preset library: built-in resource descriptor is incomplete" },
        { "no bytes", { "name", goodImage.data(), 0 }, "Preset library: built-in resource descriptor is incomplete" },
        { "short", { "name", goodImage.data(), goodImage.size() - 1 }, "Preset library: LYR project: section layout is invalid or exceeds a configured limit" },
        { "damaged catalog", damaged.descriptor(), "Preset library: LYR project: catalog CRC32 mismatch" },
        { "same project again", valid.descriptor(),
          "Preset library: project id already belongs to an immutable or non-replaceable project: lyrp.fixture.project" },
        { "same project id, other presets", sameProjectId.descriptor(),
          "Preset library: project id already belongs to an immutable or non-replaceable project: lyrp.fixture.project" },
        { "silent preset's id", colliding.descriptor(),
          "Preset library: program id collides with another library entry: builtin.init-silent" },
        { "another project's preset id", collidingWithProject.descriptor(),
          "Preset library: program id collides with another library entry: lyrp.preset.grand" },
    };

    // Not const, because loadBuiltInProject adds programs on success.
    lyr::PresetLibrary library (budget, LibraryImages::sourceOf ({ &valid }));
    ASSERT_EQ (library.getNumPrograms(), 7);
    const auto before = programIds (library);

    for (const auto& c : cases)
    {
        // loadBuiltInProject returns an empty text on success and the refusal text otherwise.
        EXPECT_EQ (library.loadBuiltInProject (c.descriptor), c.message) << c.what;
        // After each refusal, neither the program list nor the resident byte count may change.
        EXPECT_EQ (programIds (library), before) << c.what;
        EXPECT_EQ (library.getResidentSourceBytes(), valid.bytes.size()) << c.what;
    }

    // The same refusals at construction: the failing project is simply absent.
    const lyr::PresetLibrary built (budget, LibraryImages::sourceOf ({ &valid, &damaged, &colliding, &sameProjectId }));
    // The same images passed to the constructor are each skipped on their own refusal, while the
    // valid project still loads, giving the same id list as before.
    EXPECT_EQ (programIds (built), before);
}

TEST_F (PresetLibraryFixtures, importRefusesIncompleteCatalogsAndDuplicateProgramIds)
{
    const auto& image = standardProject();
    lyr::PresetLibrary library (budget, noProjects());

    lyr::ProjectCatalog read;
    // Reads the catalog with the library's own readLimits, so only the edits below decide whether
    // importProject refuses.
    ASSERT_TRUE (lyr::readProjectCatalog (image.bytes.data(), image.bytes.size(), read, lyr::PresetLibrary::readLimits())
                     .isEmpty());

    // Blank project id, no presets, a file size that differs from the descriptor, and a zero
    // header fingerprint all count as an incomplete catalog. In the last two cases, the expected
    // text follows the first offending preset in catalog order: a duplicate at index 1 wins over a
    // collision at index 2, and a collision at index 0 wins over a duplicate at index 2.
    const struct
    {
        const char* what;
        std::function<void (lyr::ProjectCatalog&)> edit;
        const char* message;
    } cases[] = {
        { "blank project id", [] (auto& c) { c.model.projectId = "  "; },
          "Preset library: built-in project catalog is incomplete" },
        { "no presets", [] (auto& c) { c.presets.clear(); }, "Preset library: built-in project catalog is incomplete" },
        { "file size differs", [] (auto& c) { c.fileSize += 1; },
          "Preset library: built-in project catalog is incomplete" },
        { "no fingerprint", [] (auto& c) { c.headerFingerprint = 0; },
          "Preset library: built-in project catalog is incomplete" },
        { "duplicate ids", [] (auto& c) { c.presets[2].id = c.presets[0].id; },
          "Preset library: project contains duplicate program ids" },
        { "duplicate before collision", [] (auto& c) { c.presets[1].id = c.presets[0].id; c.presets[2].id = "builtin.modern-online"; },
          "Preset library: project contains duplicate program ids" },
        { "collision before duplicate", [] (auto& c) { c.presets[0].id = "builtin.modern-online"; c.presets[2].id = c.presets[1].id; },
          "Preset library: program id collides with another library entry: builtin.modern-online" },
    };

    for (const auto& c : cases)
    {
        // importProject consumes its catalog, so each case edits a fresh copy of the one read
        // above.
        auto catalog = read;
        c.edit (catalog);
        EXPECT_EQ (library.importProject (std::move (catalog), image.descriptor()), c.message) << c.what;
        // A refused import leaves the four programs without a project and counts no bytes.
        EXPECT_EQ (library.getNumPrograms(), 4) << c.what;
        EXPECT_EQ (library.getResidentSourceBytes(), 0u) << c.what;
    }

    auto catalog = read;
    // The unedited catalog imports, which shows that each refusal above came from its edit.
    EXPECT_TRUE (library.importProject (std::move (catalog), image.descriptor()).isEmpty());
    EXPECT_EQ (library.getNumPrograms(), 7);
}

// ---------------------------------------------------------------------------------
// Source accounting and the resident budget

TEST_F (PresetLibraryFixtures, budgetEqualToTheSourcesPassesAndOneByteLessRefuses)
{
    const auto& first = standardProject();
    const auto& second = LibraryImages::renamedProject ("budget.");
    const auto both = first.bytes.size() + second.bytes.size();

    // A budget equal to the image size is accepted; the limit includes its last byte.
    const lyr::PresetLibrary exact (first.bytes.size(), LibraryImages::sourceOf ({ &first }));
    EXPECT_EQ (exact.getNumPrograms(), 7);
    EXPECT_EQ (exact.getResidentSourceBytes(), first.bytes.size());

    // One byte under the image size refuses the load and leaves the library as built.
    lyr::PresetLibrary tight (first.bytes.size() - 1, noProjects());
    EXPECT_EQ (tight.loadBuiltInProject (first.descriptor()), "Preset library: resident source image budget exceeded");
    EXPECT_EQ (tight.getNumPrograms(), 4);
    EXPECT_EQ (tight.getResidentSourceBytes(), 0u);

    const lyr::PresetLibrary twoExact (both, LibraryImages::sourceOf ({ &first, &second }));
    EXPECT_EQ (twoExact.getNumPrograms(), 10);
    EXPECT_EQ (twoExact.getResidentSourceBytes(), both);

    // With the first project loaded, the second exceeds the remaining budget by exactly one byte
    // and is refused whole.
    lyr::PresetLibrary twoTight (both - 1, LibraryImages::sourceOf ({ &first }));
    EXPECT_EQ (twoTight.loadBuiltInProject (second.descriptor()), "Preset library: resident source image budget exceeded");
    EXPECT_EQ (twoTight.getNumPrograms(), 7);
    EXPECT_EQ (twoTight.getResidentSourceBytes(), first.bytes.size());
}

// An entry whose source is embedded data (pointer and size), with no shared image.
lyr::PresetLibraryEntry builtInEntry (const uint8_t* data, uint64_t size, int64_t revision)
{
    lyr::PresetLibraryEntry entry;
    entry.builtInData = data;
    entry.builtInSize = size;
    entry.sourceRevision = revision;
    return entry;
}

// An entry whose source is a shared image, with no embedded data.
lyr::PresetLibraryEntry userEntry (std::shared_ptr<const lyr::ProjectSourceImage> image, int64_t revision)
{
    lyr::PresetLibraryEntry entry;
    entry.sourceImage = std::move (image);
    entry.sourceRevision = revision;
    return entry;
}

TEST (PresetLibraryAccounting, countsEachSourceOnceAndChecksTheEntries)
{
    // Zero-filled static bytes. a and b are distinct addresses 16 bytes apart; embedded sources
    // are told apart by address, so a listed twice counts once (16 + 16 = 32).
    static const uint8_t moduleBytes[64] {};
    const auto* a = moduleBytes;
    const auto* b = moduleBytes + 16;
    // The image sizes 1000 and 24 give the totals below; the mixed case is 1000 + 16 + 24 = 1040,
    // and a budget of 1039 refuses it.
    const auto image = std::make_shared<const lyr::ProjectSourceImage> (1000);
    const auto otherImage = std::make_shared<const lyr::ProjectSourceImage> (24);
    const auto emptyImage = std::make_shared<const lyr::ProjectSourceImage>();
    constexpr auto maxBytes = std::numeric_limits<uint64_t>::max();

    // Holds both an embedded pointer and a shared image, which the accounting rejects as two
    // sources.
    auto bothSources = builtInEntry (a, 16, 5);
    bothSources.sourceImage = image;

    // Revision rules: a source needs a nonzero revision, and a revision or a size needs a source.
    // In the overflow cases, (max/2 + 1) twice is max + 1, which wraps and is refused, while
    // (max/2 + 1) + max/2 is exactly max and passes.
    const struct
    {
        const char* what;
        uint64_t budget;
        std::vector<lyr::PresetLibraryEntry> entries;
        const char* message; // nullptr: passes
        uint64_t total;
    } cases[] = {
        { "nothing", 0, {}, nullptr, 0 },
        { "entries without source", 0, { lyr::PresetLibraryEntry {}, lyr::PresetLibraryEntry {} }, nullptr, 0 },
        { "one project, three programs", 1000, { userEntry (image, 3), userEntry (image, 3), userEntry (image, 3) }, nullptr, 1000 },
        { "embedded, counted by address", 32, { builtInEntry (a, 16, 1), builtInEntry (b, 16, 2), builtInEntry (a, 16, 1) }, nullptr, 32 },
        { "mixed, exactly the budget", 1040, { userEntry (image, 1), builtInEntry (a, 16, 1), userEntry (otherImage, 2) }, nullptr, 1040 },
        { "mixed, one byte over", 1039, { userEntry (image, 1), builtInEntry (a, 16, 1), userEntry (otherImage, 2) }, "Preset library: resident source image budget exceeded", 0 },
        { "empty user image counts nothing", 0, { userEntry (emptyImage, 1) }, nullptr, 0 },
        { "two sources", maxBytes, { bothSources }, "Preset library: a project record has two source images", 0 },
        { "source without revision", maxBytes, { userEntry (image, 0) }, "Preset library: a project record has inconsistent source revision metadata", 0 },
        { "embedded without revision", maxBytes, { builtInEntry (a, 16, 0) }, "Preset library: a project record has inconsistent source revision metadata", 0 },
        { "revision without source", maxBytes, { builtInEntry (nullptr, 0, 7) }, "Preset library: a project record has inconsistent source revision metadata", 0 },
        { "size without data", maxBytes, { builtInEntry (nullptr, 16, 0) }, "Preset library: a project record has inconsistent source revision metadata", 0 },
        { "empty embedded source", maxBytes, { builtInEntry (a, 0, 1) }, "Preset library: a built-in project source is empty", 0 },
        { "sum wraps", maxBytes, { builtInEntry (a, maxBytes / 2 + 1, 1), builtInEntry (b, maxBytes / 2 + 1, 1) }, "Preset library: resident source image accounting overflowed", 0 },
        { "largest sum", maxBytes, { builtInEntry (a, maxBytes / 2 + 1, 1), builtInEntry (b, maxBytes / 2, 1) }, nullptr, maxBytes },
        { "first failure wins", maxBytes, { userEntry (image, 0), bothSources }, "Preset library: a project record has inconsistent source revision metadata", 0 },
    };

    for (const auto& c : cases)
    {
        // Each case gets a fresh library whose budget is the case's; accountSourceImage checks the
        // entries it is given, not the library's own.
        lyr::PresetLibrary library (c.budget, noProjects());
        // A sentinel that no case produces, so any write to the total on failure, even 0, would
        // show.
        uint64_t total = 12345;
        const auto error = library.accountSourceImage (c.entries, total);

        if (c.message == nullptr)
        {
            EXPECT_TRUE (error.isEmpty()) << c.what << ": " << error;
            EXPECT_EQ (total, c.total) << c.what;
        }
        else
        {
            EXPECT_EQ (error, c.message) << c.what;
            EXPECT_EQ (total, 12345u) << c.what << ": the total is written only on success";
        }
    }
}

TEST (PresetLibraryAccounting, replacementIsAllOrNothing)
{
    // Budget 100 against a 101-byte image: the edit of entry 1 fails the budget by one byte.
    OpenPresetLibrary library (100, noProjects());
    const auto image = std::make_shared<const lyr::ProjectSourceImage> (101);

    const auto error = library.replaceEntries ([&] (std::vector<lyr::PresetLibraryEntry>& entries) {
        entries[1].sourceImage = image;
        entries[1].sourceRevision = 9;
        entries[1].projectId = "user.project";
    });

    // The test expects none of the edit to reach the library: the revision, the project id and the
    // resident bytes all keep their earlier values.
    EXPECT_EQ (error, "Preset library: resident source image budget exceeded");
    EXPECT_EQ (library.getProgramSummary (1).sourceRevision, 0);
    EXPECT_TRUE (library.getProgramSummary (1).projectId.isEmpty());
    EXPECT_EQ (library.getResidentSourceBytes(), 0u);
}

// ---------------------------------------------------------------------------------
// Failures injected inside the operations: allocation failures and other exceptions
// come back as texts and change nothing.

TEST_F (PresetLibraryFixtures, injectedFailuresBecomeTexts)
{
    using Step = OpenPresetLibrary::Step;
    const auto& image = standardProject();
    const auto& other = LibraryImages::renamedProject ("injected.");

    // Each of the three steps is tried with std::bad_alloc and with a non-standard exception, and
    // each combination must map to its own text.
    const struct
    {
        Step step;
        bool outOfMemory;
        const char* message;
    } cases[] = {
        { Step::indexingCatalog, true, "Preset library: out of memory while indexing a built-in project catalog" },
        { Step::indexingCatalog, false, "Preset library: unexpected exception while indexing a built-in project catalog" },
        { Step::stagingCatalog, true, "Preset library: out of memory while staging a built-in project catalog" },
        { Step::stagingCatalog, false, "Preset library: unexpected exception while staging a built-in project catalog" },
        { Step::accountingSources, true, "Preset library: out of memory while accounting resident project sources" },
        { Step::accountingSources, false,
          "Preset library: unexpected exception while accounting resident project sources" },
    };

    for (const auto& c : cases)
    {
        OpenPresetLibrary library (budget, LibraryImages::sourceOf ({ &image }));
        ASSERT_EQ (library.getNumPrograms(), 7);

        // onStep is called as the load passes each named step; it throws only at the step under
        // test.
        library.onStep = [&] (Step step) {
            if (step != c.step)
                return;

            if (c.outOfMemory)
                throw std::bad_alloc();

            throw 42; // not even a std::exception
        };

        EXPECT_EQ (library.loadBuiltInProject (other.descriptor()), c.message);
        EXPECT_EQ (library.getNumPrograms(), 7);
        EXPECT_EQ (library.getResidentSourceBytes(), image.bytes.size());

        // With the hook cleared, the same project loads, which shows the failed attempt left
        // nothing behind that would block it, such as a claimed project id.
        library.onStep = nullptr;
        EXPECT_TRUE (library.loadBuiltInProject (other.descriptor()).isEmpty());
        // 4 + 3 + 3 programs once the renamed project is in.
        EXPECT_EQ (library.getNumPrograms(), 10);
    }
}
} // namespace
