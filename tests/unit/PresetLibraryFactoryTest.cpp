// The preset library as the processor builds it: the silent preset, the three
// built-ins and the factory project compiled into the module.

#include "library/EmbeddedResources.h"
#include "library/ProjectBankMapping.h"
#include "library/ProjectFormat.h"
#include "library/ProjectReader.h"
#include "presets/PresetLibrary.h"

#include <gtest/gtest.h>

#include <limits>
#include <tuple>

namespace
{
// Same byte budget as the processor passes to its library.
constexpr uint64_t processorBudget = 536870912u;

// Reference data for the assertions: the descriptor of the single compiled-in project and the
// catalog read from it.
struct Factory
{
    lyr::BuiltInResourceDescriptor descriptor;
    lyr::ProjectCatalog catalog;
};

const Factory& factory()
{
    // Built once, on first use. If the module does not hold exactly one built-in project, the
    // descriptor stays default and SetUp fails every test. The read result is ignored; a failed
    // read shows up as the catalog's preset-count check.
    static const Factory instance = [] {
        Factory f;
        const auto resources = lyr::getBuiltInProjectResources();

        if (resources.size() == 1)
        {
            f.descriptor = resources.front();
            std::ignore = lyr::readProjectCatalog (f.descriptor.data, f.descriptor.size, f.catalog,
                                                   lyr::PresetLibrary::readLimits());
        }

        return f;
    }();
    return instance;
}

class PresetLibraryFactory : public ::testing::Test
{
protected:
    // One library is shared by the whole suite. Built from a budget alone, it holds the built-ins
    // and the factory project, so no test may leave it changed.
    static void SetUpTestSuite() { library = new lyr::PresetLibrary (processorBudget); }
    static void TearDownTestSuite()
    {
        delete library;
        library = nullptr;
    }

    void SetUp() override
    {
        // Every test relies on this: 4 programs without project + 11 factory presets = 15.
        ASSERT_NE (factory().descriptor.data, nullptr) << "the factory project is not compiled into the module";
        ASSERT_EQ (factory().catalog.presets.size(), 11u);
    }

    static lyr::PresetLibrary* library;
};

lyr::PresetLibrary* PresetLibraryFactory::library = nullptr;

TEST_F (PresetLibraryFactory, holdsFifteenProgramsInOrder)
{
    const auto& f = factory();
    const char* const builtIns[] = { "builtin.init-silent", "builtin.classic-plastic", "builtin.entry-keyboard",
                                     "builtin.modern-online" };

    ASSERT_EQ (library->getNumPrograms(), 15);
    // Only the factory image is resident, so its size is the entire resident byte count.
    EXPECT_EQ (library->getResidentSourceBytes(), (uint64_t) f.descriptor.size);

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (library->getProgramSummary (i).id, builtIns[i]);

    // The factory programs' revision is the image header's fingerprint, converted to the signed
    // type of the summary field.
    const auto revision = (int64_t) lyr::headerFingerprint (f.descriptor.data);

    for (int i = 0; i < 11; ++i)
    {
        const auto summary = library->getProgramSummary (4 + i);
        const auto& preset = f.catalog.presets[(size_t) i];
        EXPECT_EQ (summary.id, preset.id);
        EXPECT_EQ (summary.displayName, preset.displayName);
        EXPECT_EQ (summary.origin, lyr::Preset::originBuiltIn);
        EXPECT_EQ (summary.projectId, f.catalog.model.projectId);
        EXPECT_EQ (summary.sourceName, "nolwe_first_release_lyrproj");
        EXPECT_EQ (summary.sourceRevision, revision);
        EXPECT_EQ (library->findProgramIndex (preset.id), 4 + i);
    }

    // Index 15 is one past the end and must give an empty id.
    EXPECT_TRUE (library->getProgramSummary (15).id.isEmpty());
}

TEST_F (PresetLibraryFactory, speakerIdsAreIdentityThenTheProjectsResponses)
{
    const auto& records = factory().catalog.impulseResponses;
    ASSERT_EQ (records.size(), 4u);

    for (int program = 4; program < 15; ++program)
    {
        // A negative index gives "identity", and any index above the four responses gives the last
        // one. For example, 5 gives records[3].id.
        EXPECT_EQ (library->getProgramSpeakerIrId (program, -5), "identity");
        EXPECT_EQ (library->getProgramSpeakerIrId (program, 5), records.back().id);
        // int max must also land on the last response rather than overflow into a wrong slot.
        EXPECT_EQ (library->getProgramSpeakerIrId (program, std::numeric_limits<int>::max()), records.back().id);

        for (size_t k = 0; k < records.size(); ++k)
        {
            EXPECT_EQ (library->getProgramSpeakerIrId (program, (int) k + 1), records[k].id);
            // Lookup is offset by one, matching getProgramSpeakerIrId: records[0] is found at 1.
            EXPECT_EQ (library->findSpeakerIrIndex (program, records[k].id), (int) k + 1);
        }
    }
}

TEST_F (PresetLibraryFactory, everyFactoryProgramActivatesWithAMappedPreparedBank)
{
    for (int program = 4; program < 15; ++program)
    {
        lyr::PresetActivation activation;
        // No active project is passed, so each program decodes fresh.
        const auto error = library->createProgramActivation (program, activation);
        ASSERT_TRUE (error.isEmpty()) << program << ": " << error;

        EXPECT_EQ (activation.preset.id, library->getProgramSummary (program).id);
        EXPECT_EQ (activation.preset.origin, lyr::Preset::originBuiltIn);
        EXPECT_FALSE (activation.reusesActiveProject);
        ASSERT_NE (activation.document, nullptr);

        const auto& document = *activation.document;
        EXPECT_EQ (document.currentPresetId, activation.preset.id);
        EXPECT_TRUE (lyr::sameToneValues (document.combo.tone, activation.preset.audio));
        EXPECT_EQ (document.impulseResponses.size(), 4u);
        ASSERT_NE (document.combo.sampleBank, nullptr);

        const auto& bank = *document.combo.sampleBank;
        EXPECT_TRUE (bank.preparedForRealtime);
        EXPECT_EQ (bank.regions.size(), activation.preset.sampleMapping.regions.size());
        // The decoded bank must follow the preset's own sample mapping, region for region.
        EXPECT_TRUE (lyr::mappingMatchesBank (activation.preset.sampleMapping, bank));

        // A factory program plays over the whole keyboard.
        EXPECT_GE (bank.regionTable[(size_t) lyr::SampleBank::regionTableCell (60, 100)], 0) << program;
        EXPECT_TRUE (library->isActivationCurrent (activation));
    }
}

TEST_F (PresetLibraryFactory, activeFactoryProjectIsReusedUnlessTheMappingDiffers)
{
    lyr::PresetActivation first;
    // Program 4 is decoded once; its project id and revision stand for the active project from
    // here on.
    ASSERT_TRUE (library->createProgramActivation (4, first).isEmpty());

    for (int program = 5; program < 15; ++program)
    {
        // Program p's catalog mapping is presets[p - 4]. With the same revision and an unchanged
        // mapping, the library must reuse and return no document.
        const auto& mapping = factory().catalog.presets[(size_t) program - 4].sampleMapping;

        lyr::PresetActivation reused;
        ASSERT_TRUE (library->createProgramActivationWithMapping (program, first.projectId, first.sourceRevision, mapping, reused)
                         .isEmpty());
        EXPECT_TRUE (reused.reusesActiveProject) << program;
        EXPECT_EQ (reused.document, nullptr);
        EXPECT_EQ (reused.sourceRevision, first.sourceRevision);
    }

    auto staged = factory().catalog.presets[1].sampleMapping;
    ASSERT_FALSE (staged.regions.empty());
    // NaN never compares equal, even to itself, so this mapping differs from program 5's stored
    // one and reuse must be refused.
    staged.regions.back().tuneCents = std::numeric_limits<float>::quiet_NaN();

    lyr::PresetActivation decoded;
    ASSERT_TRUE (library->createProgramActivationWithMapping (5, first.projectId, first.sourceRevision, staged, decoded).isEmpty());
    EXPECT_FALSE (decoded.reusesActiveProject);
    ASSERT_NE (decoded.document, nullptr);
    // The fresh bank follows the staged mapping, not the catalog's.
    EXPECT_TRUE (lyr::mappingMatchesBank (decoded.preset.sampleMapping, *decoded.document->combo.sampleBank));
}

TEST_F (PresetLibraryFactory, factoryProgramsAreImmutable)
{
    // All 15 are refused, including the four without project, so the shared library stays
    // unchanged for the other tests.
    for (int program = 0; program < 15; ++program)
        EXPECT_EQ (library->renameProgram (library->getProgramSummary (program).id, "Renamed"),
                   "Preset library: built-in programs are immutable");

    EXPECT_EQ (library->getProgramSummary (4).displayName, factory().catalog.presets[0].displayName);
}

TEST_F (PresetLibraryFactory, sameFactoryProjectCannotBeLoadedTwice)
{
    // A library built the same way already holds the factory project, so loading the descriptor
    // again is refused and the count stays 15.
    lyr::PresetLibrary second (processorBudget);
    EXPECT_EQ (second.loadBuiltInProject (factory().descriptor),
               "Preset library: project id already belongs to an immutable or non-replaceable project: "
                   + factory().catalog.model.projectId);
    EXPECT_EQ (second.getNumPrograms(), 15);

    // A budget below the factory image leaves only the programs without project.
    const lyr::PresetLibrary small ((uint64_t) factory().descriptor.size - 1);
    // One byte below the image size, so the factory project cannot be made resident.
    EXPECT_EQ (small.getNumPrograms(), 4);
    EXPECT_EQ (small.getResidentSourceBytes(), 0u);
}
} // namespace
