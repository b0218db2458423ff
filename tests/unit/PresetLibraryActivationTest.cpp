/*
 * Tests how PresetLibrary turns a program index into a PresetActivation. The library is opened on
 * a fixture project that yields seven programs: indices 0 to 3 carry no project, and grand, soft
 * and bell come from the project. A project program is decoded into a document whose sample bank
 * is rebuilt for that preset's mapping, unless the caller's active project can be reused. Reuse
 * needs the same project id, the same revision and, when a mapping is staged, an equal mapping.
 * The onStep hook and replaceEntries simulate sources changing during a decode and failures thrown
 * mid-build. Every refused activation must leave the caller's activation untouched.
 */
#include "library/ProjectBankMapping.h"
#include "library/ProjectDecoder.h"
#include "presets/PresetLibrary.h"
#include "presets/SilentInitialPreset.h"

#include "support/PresetLibraryFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <new>
#include <optional>

namespace
{
using lyr::test::LibraryImages;
using lyr::test::OpenPresetLibrary;
using Step = OpenPresetLibrary::Step;

constexpr uint64_t budget = 536870912u;
constexpr int grand = 4, soft = 5, bell = 6; // the fixture project's programs

const LibraryImages::Image& standardProject() { return LibraryImages::fixture ("valid_v1.lyrproj"); }

class PresetLibraryActivation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (lyr::test::LyrpFixtures::get().isReady()) << "python3 or the LYRP fixture generator is missing";
        // Each test gets a fresh library on the standard project, so a change made through
        // replaceEntries or makeUserProject stays within that test.
        library = std::make_unique<OpenPresetLibrary> (budget, LibraryImages::sourceOf ({ &standardProject() }));
        ASSERT_EQ (library->getNumPrograms(), 7);
    }

    lyr::Preset catalogPreset (int program) const
    {
        // Copies the entries on every call and indexes them without a check, so program must be in
        // range.
        return library->copyEntries()[(size_t) program].preset;
    }

    std::unique_ptr<OpenPresetLibrary> library;
};

// ---------------------------------------------------------------------------------
// Programs without project

TEST_F (PresetLibraryActivation, programsWithoutProjectCarryJustThePreset)
{
    // Programs 0 to 3 have no project: no document, no project id, revision 0. They still count as
    // current.
    for (int program = 0; program < 4; ++program)
    {
        lyr::PresetActivation activation;
        ASSERT_TRUE (library->createProgramActivation (program, activation).isEmpty()) << program;

        EXPECT_EQ (activation.preset.id, library->getProgramSummary (program).id);
        EXPECT_EQ (activation.preset.origin, lyr::Preset::originBuiltIn);
        EXPECT_TRUE (activation.projectId.isEmpty());
        EXPECT_FALSE (activation.reusesActiveProject);
        EXPECT_EQ (activation.document, nullptr);
        EXPECT_EQ (activation.sourceRevision, 0);
        EXPECT_TRUE (library->isActivationCurrent (activation));
    }

    lyr::PresetActivation silent;
    ASSERT_TRUE (library->createProgramActivation (0, silent).isEmpty());
    // Program 0 is the silent initial preset.
    EXPECT_EQ (silent.preset, lyr::makeSilentInitialPreset());

    // An empty active project with revision 0 is no project: nothing to reuse.
    lyr::PresetActivation again;
    // An empty project id with revision 0 counts as no active project, so even the program's own
    // catalog mapping cannot be reused.
    ASSERT_TRUE (library->createProgramActivationWithMapping (1, {}, 0, catalogPreset (1).sampleMapping, again).isEmpty());
    EXPECT_FALSE (again.reusesActiveProject);
}

TEST_F (PresetLibraryActivation, indexOutOfRange)
{
    // Covers both ends next to the valid range and both int extremes. A refused index leaves the
    // activation unchanged.
    for (const int program : { -1, 7, std::numeric_limits<int>::max(), std::numeric_limits<int>::min() })
    {
        lyr::PresetActivation activation;
        activation.projectId = "untouched";
        EXPECT_EQ (library->createProgramActivation (program, activation), "Preset library: program index is out of range");
        EXPECT_EQ (activation.projectId, "untouched");
    }
}

// ---------------------------------------------------------------------------------
// Project programs

TEST_F (PresetLibraryActivation, projectProgramComesWithItsMappedPreparedBank)
{
    // Decoding bell yields a document whose source revision is the image's fingerprint and whose
    // tone matches the handed-out preset's audio settings.
    const auto& image = standardProject();
    lyr::PresetActivation activation;
    ASSERT_TRUE (library->createProgramActivation (bell, activation).isEmpty());

    EXPECT_EQ (activation.preset.id, "lyrp.preset.bell");
    EXPECT_EQ (activation.preset.origin, lyr::Preset::originBuiltIn);
    EXPECT_EQ (activation.projectId, "lyrp.fixture.project");
    EXPECT_EQ (activation.sourceRevision, image.fingerprint());
    EXPECT_FALSE (activation.reusesActiveProject);
    ASSERT_NE (activation.document, nullptr);

    auto& document = *activation.document;
    EXPECT_EQ (document.currentPresetId, "lyrp.preset.bell");
    EXPECT_TRUE (lyr::sameToneValues (document.combo.tone, activation.preset.audio));
    EXPECT_EQ (activation.preset.audio.polyphony, 8);
    EXPECT_EQ (document.impulseResponses.size(), 2u);

    // The container holds the current preset's (two-region) projection; the activation
    // rebuilt it for the bell's single region.
    ASSERT_NE (document.combo.sampleBank, nullptr);
    const auto& bank = *document.combo.sampleBank;
    EXPECT_TRUE (bank.preparedForRealtime);
    ASSERT_EQ (bank.regions.size(), 1u);
    EXPECT_TRUE (lyr::mappingMatchesBank (activation.preset.sampleMapping, bank));
    EXPECT_FLOAT_EQ (bank.regions[0].gainDb, -6.0f);

    // With one region, the table cells for keys 0, 60 and 127 (second argument 100) all point at
    // region 0.
    for (const int key : { 0, 60, 127 })
        EXPECT_EQ (bank.regionTable[(size_t) lyr::SampleBank::regionTableCell (key, 100)], 0) << key;

    // The document's preset is the one handed out, its origin the library's.
    bool found = false;

    // The document's own preset list must hold exactly the preset handed out.
    for (const auto& preset : document.presets)
        if (preset.id == activation.preset.id)
        {
            found = true;
            EXPECT_EQ (preset, activation.preset);
        }

    EXPECT_TRUE (found);
    EXPECT_TRUE (library->isActivationCurrent (activation));
}

TEST_F (PresetLibraryActivation, everyProjectProgramActivates)
{
    // For each project program, the rebuilt bank has as many regions as the preset's mapping and
    // matches it.
    for (const int program : { grand, soft, bell })
    {
        lyr::PresetActivation activation;
        ASSERT_TRUE (library->createProgramActivation (program, activation).isEmpty()) << program;
        ASSERT_NE (activation.document, nullptr);
        EXPECT_EQ (activation.preset.id, library->getProgramSummary (program).id);
        EXPECT_EQ (activation.document->combo.sampleBank->regions.size(), activation.preset.sampleMapping.regions.size());
        EXPECT_TRUE (lyr::mappingMatchesBank (activation.preset.sampleMapping, *activation.document->combo.sampleBank));
    }
}

// ---------------------------------------------------------------------------------
// The reuse rule: same project id, same revision and, when staged, the same mapping.

TEST_F (PresetLibraryActivation, reuseNeedsTheSameProjectRevisionAndMapping)
{
    // Every case activates soft. Only the exact project id (case-sensitive), the same revision
    // and, when staged, an equal mapping lead to reuse. The grand's mapping equals soft's, so
    // staging it still reuses the project. NaN compares unequal to any value, so a NaN field can
    // never match.
    const auto revision = standardProject().fingerprint();
    const auto mapping = catalogPreset (soft).sampleMapping;
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    const auto edited = [&] (auto edit) {
        auto m = mapping;
        edit (m);
        return m;
    };

    const struct
    {
        const char* what;
        juce::String projectId;
        int64_t revision;
        std::optional<lyr::SampleMapping> staged;
        bool reuses;
    } cases[] = {
        { "same project, no staged mapping", "lyrp.fixture.project", revision, std::nullopt, true },
        { "same project, equal mapping", "lyrp.fixture.project", revision, mapping, true },
        { "same project, the grand's equal mapping", "lyrp.fixture.project", revision, catalogPreset (grand).sampleMapping, true },
        { "other project id", "lyrp.other.project", revision, std::nullopt, false },
        { "project id differs in case", "LYRP.fixture.project", revision, mapping, false },
        { "no active project", "", 0, std::nullopt, false },
        { "other revision", "lyrp.fixture.project", revision + 1, mapping, false },
        { "the bell's mapping staged", "lyrp.fixture.project", revision, catalogPreset (bell).sampleMapping, false },
        { "other bank id", "lyrp.fixture.project", revision, edited ([] (auto& m) { m.encryptedBankId = "other.bank"; }), false },
        { "one region fewer", "lyrp.fixture.project", revision, edited ([] (auto& m) { m.regions.pop_back(); }), false },
        { "tune differs", "lyrp.fixture.project", revision, edited ([] (auto& m) { m.regions[0].tuneCents += 0.5f; }), false },
        { "loop frames differ", "lyrp.fixture.project", revision, edited ([] (auto& m) { m.regions[1].loopEndFrame -= 1; }), false },
        { "NaN gain", "lyrp.fixture.project", revision, edited ([&] (auto& m) { m.regions[0].gainDb = nan; }), false },
        { "NaN multiplier", "lyrp.fixture.project", revision,
          edited ([&] (auto& m) { m.regions[1].filterEnvelopeReleaseMultiplier = nan; }), false },
    };

    for (const auto& c : cases)
    {
        lyr::PresetActivation activation;
        // A staged mapping uses the WithMapping call; otherwise the ForProject call compares only
        // the project id and revision.
        const auto error = c.staged.has_value()
            ? library->createProgramActivationWithMapping (soft, c.projectId, c.revision, *c.staged, activation)
            : library->createProgramActivationForProject (soft, c.projectId, c.revision, activation);

        ASSERT_TRUE (error.isEmpty()) << c.what << ": " << error;
        EXPECT_EQ (activation.reusesActiveProject, c.reuses) << c.what;
        // A document exists exactly when nothing is reused. The project id and revision always
        // come from the library's entry, so even the revision + 1 case reports the real revision.
        EXPECT_EQ (activation.document == nullptr, c.reuses) << c.what;
        EXPECT_EQ (activation.preset.id, "lyrp.preset.soft") << c.what;
        EXPECT_EQ (activation.projectId, "lyrp.fixture.project") << c.what;
        EXPECT_EQ (activation.sourceRevision, revision) << c.what;
    }
}

// ---------------------------------------------------------------------------------
// Concurrent changes: the program's source changes while the library decodes unlocked.

TEST_F (PresetLibraryActivation, sourceChangedDuringTheDecodeAsksForARetry)
{
    // Each case changes the entries at the activationBuilt step, once a decode has finished. The
    // library must notice that bell's source no longer matches and refuse with the retry text
    // instead of handing out a stale activation.
    const auto& image = standardProject();

    const struct
    {
        const char* what;
        std::function<void (std::vector<lyr::PresetLibraryEntry>&)> change;
    } cases[] = {
        { "project rewritten", [&] (auto& entries) {
             const auto rewritten = std::make_shared<const lyr::ProjectSourceImage> (image.bytes.data(), image.bytes.size());
             // Points every project program at a new image object with revision 77 and clears its
             // built-in data.
             for (size_t i = 4; i < entries.size(); ++i)
             {
                 entries[i].builtInData = nullptr;
                 entries[i].builtInSize = 0;
                 entries[i].sourceImage = rewritten;
                 entries[i].sourceRevision = 77;
             }
         } },
        { "program removed", [] (auto& entries) { entries.erase (entries.begin() + bell); } },
        { "program moved to another project", [] (auto& entries) { entries[bell].projectId = "moved.project"; } },
    };

    for (const auto& c : cases)
    {
        // A separate library per case keeps one case's changes from reaching the next.
        OpenPresetLibrary changing (budget, LibraryImages::sourceOf ({ &image }));
        bool changed = false;

        changing.onStep = [&] (Step step) {
            // The changed flag makes the change happen only once, even if the step is reached
            // again.
            if (step == Step::activationBuilt && ! changed)
            {
                changed = true;
                ASSERT_TRUE (changing.replaceEntries (c.change).isEmpty()) << c.what;
            }
        };

        lyr::PresetActivation activation;
        activation.projectId = "untouched";
        EXPECT_EQ (changing.createProgramActivation (bell, activation),
                   "Preset library: project source changed concurrently while creating the activation; retry the operation")
            << c.what;
        EXPECT_TRUE (changed);
        EXPECT_EQ (activation.projectId, "untouched") << c.what;
    }
}

TEST_F (PresetLibraryActivation, activationStopsBeingCurrentWhenItsSourceChanges)
{
    lyr::PresetActivation activation;
    ASSERT_TRUE (library->createProgramActivation (grand, activation).isEmpty());
    ASSERT_TRUE (library->isActivationCurrent (activation));

    // Storing the same project as a user project with revision 5 replaces the source, so the
    // earlier activation stops being current.
    ASSERT_TRUE (library->makeUserProject ("lyrp.fixture.project", standardProject().bytes, 5).isEmpty());
    EXPECT_FALSE (library->isActivationCurrent (activation));

    lyr::PresetActivation fresh;
    ASSERT_TRUE (library->createProgramActivation (grand, fresh).isEmpty());
    // The new activation comes from the user project: revision 5 and user origin.
    EXPECT_EQ (fresh.sourceRevision, 5);
    EXPECT_EQ (fresh.preset.origin, lyr::Preset::originUser);
    ASSERT_NE (fresh.document, nullptr);
    EXPECT_TRUE (library->isActivationCurrent (fresh));

    // A program whose id no entry has is never current.
    auto stray = std::move (fresh);
    // With a preset id that no entry holds, the activation can never be current.
    stray.preset.id = "lyrp.preset.none";
    EXPECT_FALSE (library->isActivationCurrent (stray));
}

// ---------------------------------------------------------------------------------
// Sources that no longer decode, or no longer hold the program

TEST_F (PresetLibraryActivation, undecodableSourcesAndMissingProgramsAreRefused)
{
    // The container's CRC is checked only by a decode, so the catalog indexes.
    const auto& damaged = LibraryImages::fixture ("combo_crc_only.lyrproj");
    // The catalog lists all seven programs because building it does not check the CRC. The
    // mismatch shows up only when grand is decoded, and the decoder's message is passed through
    // behind the library's prefix.
    lyr::PresetLibrary withDamaged (budget, LibraryImages::sourceOf ({ &damaged }));
    ASSERT_EQ (withDamaged.getNumPrograms(), 7);

    lyr::PresetActivation activation;
    EXPECT_EQ (withDamaged.createProgramActivation (grand, activation),
               "Preset library: stored project failed validation: LYR project: Combo or IR payload CRC32 mismatch");
    EXPECT_EQ (activation.document, nullptr);

    // A program the source does not hold.
    ASSERT_TRUE (library->replaceEntries ([] (auto& entries) { entries[bell].preset.id = "lyrp.preset.ghost"; }).isEmpty());
    EXPECT_EQ (library->createProgramActivation (bell, activation),
               "Preset library: stored project no longer contains the selected preset");

    // ... unless the active project is reused, when nothing is decoded.
    EXPECT_TRUE (library->createProgramActivationForProject (bell, "lyrp.fixture.project", standardProject().fingerprint(),
                                                             activation)
                     .isEmpty());
    EXPECT_TRUE (activation.reusesActiveProject);
}

TEST_F (PresetLibraryActivation, injectedFailuresBecomeTexts)
{
    const struct
    {
        bool outOfMemory;
        const char* message;
    } cases[] = {
        { true, "Preset library: out of memory while creating a program activation" },
        { false, "Preset library: unexpected exception while creating a program activation" },
    };

    for (const auto& c : cases)
    {
        // The hook throws at activationBuilt. std::bad_alloc and any other exception each turn
        // into their own fixed message.
        library->onStep = [&] (Step step) {
            if (step != Step::activationBuilt)
                return;

            if (c.outOfMemory)
                throw std::bad_alloc();

            throw std::logic_error ("injected");
        };

        // Program 0 has no project, yet it fails too, so the hook is reached for built-in programs
        // as well. In every case the activation stays empty.
        for (const int program : { 0, bell })
        {
            lyr::PresetActivation activation;
            EXPECT_EQ (library->createProgramActivation (program, activation), c.message);
            EXPECT_EQ (activation.document, nullptr);
            EXPECT_TRUE (activation.preset.id.isEmpty());
        }
    }

    // Clearing the hook lets bell activate again, so the failures left nothing broken in the
    // library.
    library->onStep = nullptr;
    lyr::PresetActivation activation;
    EXPECT_TRUE (library->createProgramActivation (bell, activation).isEmpty());
}
} // namespace
