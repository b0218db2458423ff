// The factory project is read and decoded once per process and shared by every
// instance: what an instance gets from the shared decode must be exactly what it would
// get from decoding the project itself, however many instances ask and from however
// many threads.

#include "presets/SharedBuiltInProject.h"
#include "library/EmbeddedResources.h"
#include "presets/PresetLibrary.h"

#include "support/PresetLibraryFixtures.h"
#include "support/ProjectDocumentComparison.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
// The same budget goes to every library, so libraries differ only in where they get the project.
constexpr uint64_t budget = 536870912u;

// Returns the one built-in project resource. With none or several, it returns a default descriptor
// whose null data the tests assert against.
lyr::BuiltInResourceDescriptor factoryDescriptor()
{
    const auto resources = lyr::getBuiltInProjectResources();
    return resources.size() == 1 ? resources.front() : lyr::BuiltInResourceDescriptor {};
}

::testing::AssertionResult sameActivation (const lyr::PresetActivation& a, const lyr::PresetActivation& b)
{
    // Compares the activations' preset, project id, revision, reuse flag and whether each has a
    // document. A null document on both sides counts as equal.
    if (! (a.preset == b.preset) || a.projectId != b.projectId || a.sourceRevision != b.sourceRevision
        || a.reusesActiveProject != b.reusesActiveProject || (a.document == nullptr) != (b.document == nullptr))
        return ::testing::AssertionFailure() << "preset, project or reuse differ";

    if (a.document == nullptr)
        return ::testing::AssertionSuccess();

    // Documents are compared by the shared comparison helper first, then the prepared banks are
    // compared field by field below.
    if (auto same = lyr::test::ProjectDocumentComparison::same (*a.document, *b.document); ! same)
        return same;

    const auto* x = a.document->combo.sampleBank.get();
    const auto* y = b.document->combo.sampleBank.get();

    if (x->regionTable != y->regionTable || x->preparedForRealtime != y->preparedForRealtime
        || x->tailSeconds != y->tailSeconds)
        return ::testing::AssertionFailure() << "the prepared banks differ";

    return ::testing::AssertionSuccess();
}
} // namespace

// The shared decode and a library decoding the same image itself must yield the same 15 programs
// and activations. Each must decode exactly once.
TEST (SharedBuiltInProject, everyProgramFromTheSharedDecodeEqualsOneFromALibrarysOwnDecode)
{
    const auto descriptor = factoryDescriptor();
    ASSERT_NE (descriptor.data, nullptr) << "the factory project is not compiled into the module";

    // The module's library shares the process's decode; the other one is handed the same
    // image as a project of its own and decodes and checks it itself.
    lyr::PresetLibrary shared (budget);
    // The lambda supplies the descriptor as a one-item resource list, so this library decodes the
    // image on its own.
    lyr::PresetLibrary own (budget, [descriptor] { return std::vector<lyr::BuiltInResourceDescriptor> { descriptor }; });
    ASSERT_EQ (shared.getNumPrograms(), own.getNumPrograms());
    ASSERT_EQ (shared.getNumPrograms(), 15);

    // A second pass asks again for every program. The decode counts below must still read 1, so
    // repeat activations reuse the first decode.
    for (int pass = 0; pass < 2; ++pass)
        for (int program = 0; program < shared.getNumPrograms(); ++program)
        {
            EXPECT_EQ (shared.getProgramSummary (program).id, own.getProgramSummary (program).id);
            EXPECT_EQ (shared.getProgramSummary (program).sourceRevision, own.getProgramSummary (program).sourceRevision);

            lyr::PresetActivation fromShared, fromOwn;
            ASSERT_EQ (shared.createProgramActivation (program, fromShared), "");
            ASSERT_EQ (own.createProgramActivation (program, fromOwn), "");
            EXPECT_TRUE (sameActivation (fromShared, fromOwn)) << "program " << program << ", pass " << pass;

            // The build checked every factory program; a library's own decode knows nothing of that.
            EXPECT_EQ (fromShared.documentChecked, fromShared.document != nullptr) << program;
            // The library decoding the image itself never reports a document as checked.
            EXPECT_FALSE (fromOwn.documentChecked);
        }

    // One decode each, despite 15 programs activated twice.
    EXPECT_EQ (shared.getProjectDecodeCount(), 1u);
    EXPECT_EQ (own.getProjectDecodeCount(), 1u);
    EXPECT_EQ (lyr::SharedBuiltInProject::forResource (descriptor)->getDecodeCount(), 1u);
    // The factory resource is vouched for by its index, which is why the shared activations above
    // report their documents checked.
    EXPECT_TRUE (lyr::SharedBuiltInProject::forResource (descriptor)->isVouchedForByIndex());
}

// A generated image with no index is decoded once. A preset is reported checked only after
// noteChecked has been called for it.
TEST (SharedBuiltInProject, withoutAnIndexTheProjectIsCheckedOnceAndTrustedAfterTheFirstActivationChecksIt)
{
    // A resource the build made no index of: read and decoded with every check, once.
    ASSERT_TRUE (lyr::test::LyrpFixtures::get().isReady()) << "python3 or the LYRP fixture generator is missing";
    const auto& image = lyr::test::LibraryImages::renamedProject ("shared.");
    const auto project = lyr::SharedBuiltInProject::forResource (image.descriptor());
    // The same descriptor must give back the same shared object, so both calls share one decode.
    EXPECT_EQ (project, lyr::SharedBuiltInProject::forResource (image.descriptor()));

    std::shared_ptr<const lyr::ProjectCatalog> catalog;
    ASSERT_EQ (project->getCatalog (lyr::PresetLibrary::readLimits(), catalog), "");
    ASSERT_FALSE (catalog->presets.empty());
    EXPECT_FALSE (project->isVouchedForByIndex());

    const auto presetId = catalog->presets.front().id;
    const auto otherId = catalog->presets.back().id;

    for (int round = 0; round < 2; ++round)
    {
        std::unique_ptr<lyr::ProjectDocument> copy;
        // Both flags start true so the assertions show that copyForPreset sets them.
        bool mapped = true, checked = true;
        ASSERT_EQ (project->copyForPreset (lyr::PresetLibrary::readLimits(), presetId, copy, mapped, checked), "");
        ASSERT_NE (copy, nullptr);
        EXPECT_FALSE (mapped);
        // Round 0 copies before any noteChecked, so checked is false. Round 1 follows noteChecked
        // for this preset, so it is true.
        EXPECT_EQ (checked, round == 1);
        project->noteChecked (presetId);
    }

    // A preset never passed to noteChecked still copies as unchecked, and the project is not
    // decoded again.
    std::unique_ptr<lyr::ProjectDocument> other;
    bool mapped = true, checked = true;
    ASSERT_EQ (project->copyForPreset (lyr::PresetLibrary::readLimits(), otherId, other, mapped, checked), "");
    EXPECT_FALSE (checked) << "a check holds for its own preset only";
    EXPECT_EQ (project->getDecodeCount(), 1u);
}

// Four threads each build a library and activate programs 4 to 7 at the same moment. The shared
// project must still decode only once.
TEST (SharedBuiltInProjectConcurrency, instancesMadeOnSeveralThreadsAtOnceShareOneDecode)
{
    const auto descriptor = factoryDescriptor();
    ASSERT_NE (descriptor.data, nullptr);

    // Several hosts' threads create instances at the same moment: each library activates
    // the first factory program while the others may still be decoding.
    constexpr int threads = 4;
    std::vector<lyr::PresetActivation> activations (threads);
    std::vector<juce::String> errors (threads);
    std::atomic<int> ready { 0 };
    std::vector<std::thread> workers;

    for (int t = 0; t < threads; ++t)
        workers.emplace_back ([&, t] {
            // Each thread counts itself in, then spins until all four have, so the activations
            // start together and their decodes may overlap.
            ++ready;

            while (ready.load() < threads)
                std::this_thread::yield();

            lyr::PresetLibrary library (budget);
            errors[(size_t) t] = library.createProgramActivation (4 + t, activations[(size_t) t]);
        });

    for (auto& worker : workers)
        worker.join();

    // The reference decodes on its own after the threads finish and gives the activations to
    // compare against.
    lyr::PresetLibrary reference (budget, [descriptor] { return std::vector<lyr::BuiltInResourceDescriptor> { descriptor }; });

    for (int t = 0; t < threads; ++t)
    {
        ASSERT_EQ (errors[(size_t) t], "") << t;
        lyr::PresetActivation expected;
        ASSERT_EQ (reference.createProgramActivation (4 + t, expected), "");
        EXPECT_TRUE (sameActivation (activations[(size_t) t], expected)) << "program " << 4 + t;
    }

    EXPECT_EQ (lyr::SharedBuiltInProject::forResource (descriptor)->getDecodeCount(), 1u);
}

// Three libraries activate programs 4, 4 and 5. Every channel buffer is shared among them, yet
// changes to one bank stay in it.
TEST (SharedBuiltInProject, instancesShareThePcmButEachOwnsItsMappingAndItsChanges)
{
    const auto descriptor = factoryDescriptor();
    ASSERT_NE (descriptor.data, nullptr);

    // Two instances playing the first factory program, and a third playing another one.
    lyr::PresetLibrary first (budget), second (budget), third (budget);
    lyr::PresetActivation a, b, c;
    ASSERT_EQ (first.createProgramActivation (4, a), "");
    ASSERT_EQ (second.createProgramActivation (4, b), "");
    ASSERT_EQ (third.createProgramActivation (5, c), "");
    ASSERT_NE (a.document, nullptr);
    ASSERT_NE (b.document, nullptr);
    ASSERT_NE (c.document, nullptr);

    auto& x = *a.document->combo.sampleBank;
    const auto& y = *b.document->combo.sampleBank;
    const auto& z = *c.document->combo.sampleBank;
    ASSERT_FALSE (x.samples.empty());
    ASSERT_EQ (x.samples.size(), y.samples.size());
    ASSERT_EQ (x.samples.size(), z.samples.size());

    // Each channel of each sample must share its buffer across all three banks.
    for (size_t i = 0; i < x.samples.size(); ++i)
        for (size_t channel = 0; channel < (size_t) x.samples[i].numChannels; ++channel)
        {
            EXPECT_TRUE (x.samples[i].channelData[channel].sharesBufferWith (y.samples[i].channelData[channel])) << i;
            EXPECT_TRUE (x.samples[i].channelData[channel].sharesBufferWith (z.samples[i].channelData[channel])) << i;
        }

    // What one instance changes in its bank reaches no other instance.
    const auto before = y.samples[0].channelData[0].values();
    const auto root = y.samples[0].rootMidiNote;
    // Writing to x's channel must give x a buffer of its own, leaving y's values, root note and
    // regions as they were.
    x.samples[0].channelData[0].assign (x.samples[0].channelData[0].size(), 0.25f);
    x.samples[0].rootMidiNote = root + 1;
    x.regions.clear();
    EXPECT_FALSE (x.samples[0].channelData[0].sharesBufferWith (y.samples[0].channelData[0]));
    EXPECT_EQ (y.samples[0].channelData[0].values(), before);
    EXPECT_EQ (y.samples[0].rootMidiNote, root);
    EXPECT_FALSE (y.regions.empty());

    // A new activation from the first library must still match b, so x's changes never reached the
    // shared decode.
    lyr::PresetActivation d;
    ASSERT_EQ (first.createProgramActivation (4, d), "");
    EXPECT_TRUE (sameActivation (d, b));
}
