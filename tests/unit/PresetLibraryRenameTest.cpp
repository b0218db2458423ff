/*
 * Tests PresetLibrary::renameProgram: the order in which it refuses, and its user-project path,
 * which decodes the stored project, writes a new image holding the new name and commits it for all
 * the project's programs under the next revision. Most tests start from userLibrary(), which turns
 * the fixture project into a stored user project. Refusals are checked by comparing summary
 * snapshots taken before and after. OpenPresetLibrary's onStep hook fires at the renameWritten
 * step, between writing the new image and committing it. There the tests change the entries or
 * throw, to show that concurrent changes and exceptions turn into texts and use no revision.
 */
#include "library/ProjectDecoder.h"
#include "presets/PresetLibrary.h"

#include "support/PresetLibraryFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <new>
#include <stdexcept>

namespace
{
using lyr::test::LibraryImages;
using lyr::test::OpenPresetLibrary;
using Step = OpenPresetLibrary::Step;

constexpr uint64_t budget = 536870912u;
constexpr int grand = 4, soft = 5, bell = 6; // the fixture project's programs
const juce::String projectId = "lyrp.fixture.project";

const LibraryImages::Image& standardProject() { return LibraryImages::fixture ("valid_v1.lyrproj"); }

// A library whose fixture project is a stored user project (revision 50).
std::unique_ptr<OpenPresetLibrary> userLibrary (uint64_t budgetBytes = budget,
                                                const LibraryImages::Image& image = standardProject())
{
    // Loads the fixture image as programs 4..6, then stores the same bytes as a user project.
    // EXPECT is used because gtest's ASSERT cannot appear in a function that returns a value; on
    // failure the library is still returned.
    auto library = std::make_unique<OpenPresetLibrary> (budgetBytes, LibraryImages::sourceOf ({ &image }));
    EXPECT_EQ (library->getNumPrograms(), 7);
    // The stored revision 50 does not seed renames: the first rename yields revision 1, drawn from
    // the library's own next-user-revision counter.
    EXPECT_TRUE (library->makeUserProject (projectId, image.bytes, 50).isEmpty());
    return library;
}

// Snapshot of every program's summary, used to prove that a refused call changed nothing.
std::vector<lyr::PresetSummary> summaries (const lyr::PresetLibrary& library)
{
    std::vector<lyr::PresetSummary> list;

    for (int i = 0; i < library.getNumPrograms(); ++i)
        list.push_back (library.getProgramSummary (i));

    return list;
}

// Equal only if both lists have the same length and every program matches in all six compared
// fields.
bool sameSummaries (const std::vector<lyr::PresetSummary>& a, const std::vector<lyr::PresetSummary>& b)
{
    if (a.size() != b.size())
        return false;

    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].id != b[i].id || a[i].displayName != b[i].displayName || a[i].origin != b[i].origin
            || a[i].projectId != b[i].projectId || a[i].sourceName != b[i].sourceName
            || a[i].sourceRevision != b[i].sourceRevision)
            return false;

    return true;
}

class PresetLibraryRename : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (lyr::test::LyrpFixtures::get().isReady()) << "python3 or the LYRP fixture generator is missing";
    }
};

// ---------------------------------------------------------------------------------
// What every program of this system gets: refusals, in the order of the checks.

TEST_F (PresetLibraryRename, refusalsComeInTheOrderOfTheChecks)
{
    OpenPresetLibrary library (budget, LibraryImages::sourceOf ({ &standardProject() }));
    // Program 2 is marked user but has no image, so it must stay immutable.
    ASSERT_TRUE (library.replaceEntries ([] (auto& entries) {
                            // Origin user alone, or an image alone, does not make a program mutable.
                            entries[2].preset.origin = lyr::Preset::originUser;
                        })
                     .isEmpty());
    const auto before = summaries (library);

    // 1024 characters before trimming, 1023 after. It passes the length check either way, so the
    // case falls through to the existence check.
    const juce::String name1024 = " " + juce::String::repeatedString ("a", 1023);
    const juce::String name1025 = juce::String::repeatedString ("a", 1025);
    const auto eAcute = juce::String::charToString ((juce::juce_wchar) 0xe9); // two UTF-8 bytes
    // 513 characters but 1026 UTF-8 bytes, so the limit counts bytes. The 512-character substring
    // below is 1024 bytes and passes the length check.
    const auto wide513 = juce::String::repeatedString (eAcute, 513);          // 1026 bytes

    const struct
    {
        juce::String id, name;
        juce::String message;
    } cases[] = {
        { "lyrp.preset.none", "", "Preset library: new program name is empty or too long" },
        { "lyrp.preset.none", " \t\r\n", "Preset library: new program name is empty or too long" },
        { "lyrp.preset.none", name1025, "Preset library: new program name is empty or too long" },
        { "lyrp.preset.none", wide513, "Preset library: new program name is empty or too long" },
        { "builtin.init-silent", "", "Preset library: new program name is empty or too long" },
        { "lyrp.preset.none", name1024, "Preset library: program does not exist: lyrp.preset.none" },
        { "", "Name", "Preset library: program does not exist: " },
        { "builtin.init-silent", "Name", "Preset library: built-in programs are immutable" },
        { "builtin.classic-plastic", "Name", "Preset library: built-in programs are immutable" },
        { "builtin.entry-keyboard", "Name", "Preset library: built-in programs are immutable" },
        { "builtin.modern-online", "Name", "Preset library: built-in programs are immutable" },
        { "lyrp.preset.grand", "Name", "Preset library: built-in programs are immutable" },
        { "lyrp.preset.bell", wide513.substring (0, 512), "Preset library: built-in programs are immutable" },
    };

    // Checks come in order: name first (even an existing built-in id with an empty name gets the
    // name message), then existence, then immutability.
    for (const auto& c : cases)
    {
        EXPECT_EQ (library.renameProgram (c.id, c.name), c.message) << c.id << " / " << c.name.length();
        EXPECT_TRUE (sameSummaries (summaries (library), before));
    }

    // A stored image with a built-in origin is still immutable.
    ASSERT_TRUE (library.makeUserProject (projectId, standardProject().bytes, 9).isEmpty());
    // After makeUserProject, grand has a stored image; forcing its origin back to built-in must
    // still refuse the rename.
    ASSERT_TRUE (library.replaceEntries ([] (auto& entries) { entries[grand].preset.origin = lyr::Preset::originBuiltIn; })
                     .isEmpty());
    EXPECT_EQ (library.renameProgram ("lyrp.preset.grand", "Name"), "Preset library: built-in programs are immutable");
}

// ---------------------------------------------------------------------------------
// The user-project branch

TEST_F (PresetLibraryRename, renameRewritesTheWholeProjectUnderANewRevision)
{
    auto library = userLibrary();
    // Captured to show that the rename installs a new image object.
    const auto oldImage = library->copyEntries()[grand].sourceImage;

    lyr::PresetActivation before;
    // Taken before the rename, to show that it becomes stale afterwards.
    ASSERT_TRUE (library->createProgramActivation (soft, before).isEmpty());

    // Surrounding spaces and the tab are trimmed, and the multi-byte character in the middle is
    // kept intact.
    ASSERT_TRUE (library->renameProgram ("lyrp.preset.soft", juce::String::fromUTF8 ("  Soft \xe2\x80\x94 renamed\t")).isEmpty());

    const auto entries = library->copyEntries();
    const auto newImage = entries[grand].sourceImage;
    ASSERT_NE (newImage, nullptr);
    EXPECT_NE (newImage, oldImage);
    // Only the new image counts as resident.
    EXPECT_EQ (library->getResidentSourceBytes(), newImage->getSize());

    for (const int program : { grand, soft, bell })
    {
        const auto summary = library->getProgramSummary (program);
        EXPECT_EQ (summary.origin, lyr::Preset::originUser) << program;
        // Revision 1, not 51: the rename takes the library's next user revision.
        EXPECT_EQ (summary.sourceRevision, 1) << program;
        EXPECT_EQ (summary.projectId, projectId) << program;
        EXPECT_EQ (entries[(size_t) program].sourceImage, newImage) << "one source for the whole project";
    }

    EXPECT_EQ (library->getProgramSummary (soft).displayName, juce::String::fromUTF8 ("Soft \xe2\x80\x94 renamed"));
    EXPECT_EQ (library->getProgramSummary (bell).displayName, "Bell");
    EXPECT_EQ (library->getProgramSummary (1).sourceRevision, 0) << "programs without project are untouched";
    EXPECT_FALSE (library->isActivationCurrent (before));

    // The new image is a complete project holding the new name.
    lyr::ProjectDocument document;
    // Reads the written image back with the library's own limits, to prove it is a complete
    // project.
    ASSERT_TRUE (lyr::readProject (*newImage, document, lyr::PresetLibrary::readLimits()).isEmpty());
    ASSERT_EQ (document.presets.size(), 3u);
    EXPECT_EQ (document.presets[1].displayName, juce::String::fromUTF8 ("Soft \xe2\x80\x94 renamed"));
    // The rewrite keeps the project's current preset as grand.
    EXPECT_EQ (document.currentPresetId, "lyrp.preset.grand");

    lyr::PresetActivation after;
    ASSERT_TRUE (library->createProgramActivation (soft, after).isEmpty());
    EXPECT_EQ (after.preset.displayName, juce::String::fromUTF8 ("Soft \xe2\x80\x94 renamed"));
    EXPECT_EQ (after.preset.origin, lyr::Preset::originUser);
    EXPECT_EQ (after.sourceRevision, 1);

    // Each rename takes the next revision.
    ASSERT_TRUE (library->renameProgram ("lyrp.preset.bell", "Glass").isEmpty());
    // Revision 2 covers the whole project, so it is checked on grand although bell was renamed.
    EXPECT_EQ (library->getProgramSummary (grand).sourceRevision, 2);
    EXPECT_EQ (library->getProgramSummary (bell).displayName, "Glass");
    EXPECT_EQ (library->getProgramSummary (soft).displayName, juce::String::fromUTF8 ("Soft \xe2\x80\x94 renamed"));
}

TEST_F (PresetLibraryRename, theLastRevisionIsNeverHandedOut)
{
    auto library = userLibrary();
    // The next rename receives uint64 max − 1, and the one after that would need max itself.
    library->setNextUserRevision (std::numeric_limits<uint64_t>::max() - 1);

    ASSERT_TRUE (library->renameProgram ("lyrp.preset.grand", "Penultimate").isEmpty());
    EXPECT_EQ (library->getProgramSummary (grand).sourceRevision, (int64_t) (std::numeric_limits<uint64_t>::max() - 1));

    const auto before = summaries (*library);
    // Max is never handed out, so this rename is refused and every summary stays as it was.
    EXPECT_EQ (library->renameProgram ("lyrp.preset.grand", "Last"),
               "Preset library: user project source revision space is exhausted");
    EXPECT_TRUE (sameSummaries (summaries (*library), before));
}

TEST_F (PresetLibraryRename, residentBudgetHoldsForTheRewrittenImage)
{
    const auto oldSize = (uint64_t) standardProject().bytes.size();

    auto measuring = userLibrary();
    ASSERT_TRUE (measuring->renameProgram ("lyrp.preset.grand", "Measured").isEmpty());
    // A first library measures the exact size of the rewritten image; the budget cases below are
    // built from it.
    const auto newSize = measuring->getResidentSourceBytes();
    // The writer lays the catalog out over many lines; the fixture's is on one.
    ASSERT_GT (newSize, oldSize);

    // A budget equal to the new size is accepted. That is less than old + new, so the check counts
    // only the image that will stay resident.
    auto exact = userLibrary (newSize);
    EXPECT_TRUE (exact->renameProgram ("lyrp.preset.grand", "Measured").isEmpty());
    EXPECT_EQ (exact->getResidentSourceBytes(), newSize);

    // One byte short: refused, and the old image stays resident.
    auto tight = userLibrary (newSize - 1);
    const auto before = summaries (*tight);
    EXPECT_EQ (tight->renameProgram ("lyrp.preset.grand", "Measured"), "Preset library: resident source image budget exceeded");
    EXPECT_TRUE (sameSummaries (summaries (*tight), before));
    EXPECT_EQ (tight->getResidentSourceBytes(), oldSize);

    // The failed rename used no revision.
    tight = userLibrary (budget);
    ASSERT_TRUE (tight->renameProgram ("lyrp.preset.grand", "Measured").isEmpty());
    EXPECT_EQ (tight->getProgramSummary (grand).sourceRevision, 1);
}

TEST_F (PresetLibraryRename, sourcesThatNoLongerServeAreRefused)
{
    // makeUserProject accepts this fixture, but rename validates the stored image first and
    // reports the CRC failure.
    auto damaged = userLibrary (budget, LibraryImages::fixture ("combo_crc_only.lyrproj"));
    EXPECT_EQ (damaged->renameProgram ("lyrp.preset.soft", "Name"),
               "Preset library: stored project failed validation: LYR project: Combo or IR payload CRC32 mismatch");

    auto ghost = userLibrary();
    // Bell's id is changed to one the stored image lacks, so the decoded project cannot find it.
    ASSERT_TRUE (ghost->replaceEntries ([] (auto& entries) { entries[bell].preset.id = "lyrp.preset.ghost"; }).isEmpty());
    EXPECT_EQ (ghost->renameProgram ("lyrp.preset.ghost", "Name"),
               "Preset library: stored project no longer contains the selected preset");
}

// ---------------------------------------------------------------------------------
// Changes made while the project is decoded and written unlocked

TEST_F (PresetLibraryRename, changesDuringTheRewriteAreRefused)
{
    const auto& image = standardProject();

    const struct
    {
        const char* what;
        std::function<void (std::vector<lyr::PresetLibraryEntry>&)> change;
        const char* message;
    } cases[] = {
        { "image replaced", [&] (auto& entries) {
             // Same bytes but a different image object: the rename's check compares image
             // identity, not content.
             const auto other = std::make_shared<const lyr::ProjectSourceImage> (image.bytes.data(), image.bytes.size());
             for (int program : { grand, soft, bell })
                 entries[(size_t) program].sourceImage = other;
         },
          "Preset library: project changed concurrently while renaming the program; retry the operation" },
        { "program removed", [] (auto& entries) { entries.erase (entries.begin() + soft); }, "Preset library: project changed concurrently while renaming the program; retry the operation" },
        { "program moved to another project", [] (auto& entries) { entries[soft].projectId = "moved.project"; }, "Preset library: project changed concurrently while renaming the program; retry the operation" },
        { "program added to the project", [] (auto& entries) {
             // Adding a program reports a different text from the three cases above, which get the
             // retry text.
             auto extra = entries[soft];
             extra.preset.id = "lyrp.preset.extra";
             entries.push_back (extra);
         },
          "Preset library: project program set changed during rename" },
    };

    for (const auto& c : cases)
    {
        auto library = userLibrary();
        bool changed = false;

        // The hook fires at every step; the change is made once, at renameWritten, after the new
        // image exists but before it is committed.
        library->onStep = [&] (Step step) {
            if (step == Step::renameWritten && ! changed)
            {
                changed = true;
                // An ASSERT here returns only from the lambda, so the test goes on to the rename's
                // result.
                ASSERT_TRUE (library->replaceEntries (c.change).isEmpty()) << c.what;
            }
        };

        EXPECT_EQ (library->renameProgram ("lyrp.preset.soft", "Name"), c.message) << c.what;
        EXPECT_TRUE (changed);

        // What the concurrent change left is kept, and no revision was used.
        const auto after = summaries (*library);

        // No program got the new name and none took revision 1, so the rename committed nothing.
        for (const auto& summary : after)
        {
            EXPECT_NE (summary.displayName, "Name") << c.what;
            EXPECT_NE (summary.sourceRevision, 1) << c.what;
        }

        // Cleared so the hook, which captures this loop's library, cannot fire again.
        library->onStep = nullptr;
    }
}

TEST_F (PresetLibraryRename, injectedFailuresBecomeTexts)
{
    const struct
    {
        bool outOfMemory;
        const char* message;
    } cases[] = {
        { true, "Preset library: out of memory while renaming a user program" },
        { false, "Preset library: unexpected exception while renaming a user program" },
    };

    for (const auto& c : cases)
    {
        auto library = userLibrary();
        const auto before = summaries (*library);

        // Throws from inside renameProgram at the point just before commit.
        library->onStep = [&] (Step step) {
            if (step != Step::renameWritten)
                return;

            if (c.outOfMemory)
                throw std::bad_alloc();

            throw std::runtime_error ("injected");
        };

        // Both exceptions become texts instead of escaping, and the summaries are unchanged.
        EXPECT_EQ (library->renameProgram ("lyrp.preset.soft", "Name"), c.message);
        EXPECT_TRUE (sameSummaries (summaries (*library), before));

        library->onStep = nullptr;
        // The same rename now succeeds and takes revision 1, so the failed attempt used no
        // revision.
        EXPECT_TRUE (library->renameProgram ("lyrp.preset.soft", "Name").isEmpty());
        EXPECT_EQ (library->getProgramSummary (soft).sourceRevision, 1);
    }
}
} // namespace
