// The preset library under concurrent use: readers of summaries and speaker ids,
// activations that reuse the active project and activations that decode, while
// another thread rewrites the project's source (turning it into a stored user project
// under a new revision, and renaming its programs). Built to run under ThreadSanitizer.

#include "presets/PresetLibrary.h"

#include "support/PresetLibraryFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace
{
using lyr::test::LibraryImages;
using lyr::test::OpenPresetLibrary;

// Byte budget for resident source images; the factory tests give the processor's library the same
// value.
constexpr uint64_t budget = 536870912u;
const juce::String projectId = "lyrp.fixture.project";
// Exact text that createProgramActivationForProject returns when the source changes during an
// activation. Only a full match counts as a retry; any other non-empty error is recorded as a
// problem.
const juce::String activationRetry =
    "Preset library: project source changed concurrently while creating the activation; retry the operation";
// Rename's retry text. The writer tolerates this result; every other non-empty rename error is
// recorded.
const juce::String renameRetry =
    "Preset library: project changed concurrently while renaming the program; retry the operation";

// Failures seen on worker threads, reported on the test's thread.
class Problems
{
public:
    // Several worker threads call this, so it takes the lock. It keeps only the first 20 texts, so
    // a fault repeated every round cannot grow the list without limit; later texts are dropped.
    void add (const juce::String& text)
    {
        const std::lock_guard<std::mutex> guard (mutex);

        if (texts.size() < 20)
            texts.push_back (text);
    }

    // Returns a copy taken under the lock. The test thread calls it only after every worker has
    // joined.
    std::vector<juce::String> get() const
    {
        const std::lock_guard<std::mutex> guard (mutex);
        return texts;
    }

private:
    // Mutable so that the const get() can lock it.
    mutable std::mutex mutex;
    std::vector<juce::String> texts;
};

TEST (PresetLibraryConcurrency, readersAndActivationsWhileTheSourceIsRewritten)
{
    ASSERT_TRUE (lyr::test::LyrpFixtures::get().isReady()) << "python3 or the LYRP fixture generator is missing";
    const auto& image = LibraryImages::fixture ("valid_v1.lyrproj");
    OpenPresetLibrary library (budget, LibraryImages::sourceOf ({ &image }));
    // Seven programs: four without a project at 0..3, then the fixture project's three presets at
    // 4..6.
    ASSERT_EQ (library.getNumPrograms(), 7);

    // Renames change display names, never ids, so this set stays valid at indexes 0..6 for the
    // whole run.
    const std::set<juce::String> knownIds { "builtin.init-silent", "builtin.classic-plastic", "builtin.entry-keyboard",
                                            "builtin.modern-online", "lyrp.preset.grand", "lyrp.preset.soft",
                                            "lyrp.preset.bell" };
    Problems problems;
    std::atomic<bool> writerDone { false };
    // Each counter is shared between threads, hence atomic; the totals are checked after the
    // joins.
    std::atomic<int> decoded { 0 }, reused { 0 }, retried { 0 }, rewrites { 0 }, renames { 0 };

    // Summaries, lookups and speaker ids, over and over.
    const auto reader = [&] {
        int rounds = 0;

        // A reader runs until the writer is done and for at least 50 rounds, so it still does work
        // if the writer finishes first.
        while (! writerDone.load() || rounds < 50)
        {
            ++rounds;

            // The range -1..7 includes one index below and one above 0..6. Each of those must
            // yield an id outside the known set.
            for (int program = -1; program <= 7; ++program)
            {
                const auto summary = library.getProgramSummary (program);
                const bool inRange = program >= 0 && program < 7;

                // An in-range index must give exactly one known id, and an out-of-range one none.
                // For example, program 7 must not report "lyrp.preset.bell".
                if (inRange != (knownIds.count (summary.id) == 1))
                    problems.add ("summary " + juce::String (program) + ": " + summary.id);

                // Programs 4..6 must keep their project id and a non-zero revision even while the
                // writer swaps the source.
                if (inRange && program >= 4 && (summary.projectId != projectId || summary.sourceRevision == 0))
                    problems.add ("project summary " + juce::String (program) + " lost its source");

                // Round trip from id back to index: a rewrite must never reorder the programs.
                if (inRange && library.findProgramIndex (summary.id) != program)
                    problems.add ("index of " + summary.id);

                // The writer stores the same fixture bytes each time, so speaker slot 2 of every
                // project program stays "ir.room.far" and maps back to 2.
                const auto speaker = library.getProgramSpeakerIrId (program, 2);

                if (program >= 4 && program < 7 && (speaker != "ir.room.far" || library.findSpeakerIrIndex (program, speaker) != 2))
                    problems.add ("speaker ids of " + juce::String (program));
            }

            if (library.getNumPrograms() != 7)
                problems.add ("program count changed");
        }
    };

    // Activations that decode the project, or reuse it when the revision is known.
    const auto activator = [&] (int firstProgram) {
        // 0 means no active project. After each successful round it holds the revision the library
        // last returned.
        int64_t knownRevision = 0;

        for (int i = 0; i < 24; ++i)
        {
            // With firstProgram 4 this cycles 4, 5, 6: the three project programs.
            const int program = firstProgram + i % 3;
            lyr::PresetActivation activation;
            // Every other round forgets the active project, so half the rounds decode.
            const auto active = i % 2 == 0 ? int64_t { 0 } : knownRevision;
            const auto error = library.createProgramActivationForProject (program, projectId, active, activation);

            // A retry skips the update at the end of the loop, so knownRevision keeps its earlier
            // value.
            if (error == activationRetry)
            {
                retried.fetch_add (1);
                continue;
            }

            if (error.isNotEmpty())
            {
                problems.add (error);
                continue;
            }

            // A reused activation carries no document to inspect. A decoded one must carry a bank
            // prepared for realtime.
            if (activation.reusesActiveProject)
                reused.fetch_add (1);
            else if (activation.document == nullptr || activation.document->combo.sampleBank == nullptr
                     || ! activation.document->combo.sampleBank->preparedForRealtime)
                problems.add ("decoded activation without a prepared bank");
            else
                decoded.fetch_add (1);

            knownRevision = activation.sourceRevision;
        }
    };

    // Programs without project: no decode, always current.
    const auto builtInActivator = [&] {
        // Cycles programs 0..3, which have no source, so rewriting the project must never make
        // their activations stale.
        for (int i = 0; i < 400; ++i)
        {
            lyr::PresetActivation activation;

            if (const auto error = library.createProgramActivation (i % 4, activation); error.isNotEmpty())
                problems.add (error);
            else if (! library.isActivationCurrent (activation) || activation.document != nullptr)
                problems.add ("built-in activation not current");
        }
    };

    // The project's source is rewritten: a stored copy under a new revision, then renames.
    const auto writer = [&] {
        for (int i = 0; i < 6; ++i)
        {
            // Same fixture bytes each time, under fresh revisions 1000..1005. An activator holding
            // an older revision can then no longer reuse.
            if (const auto error = library.makeUserProject (projectId, image.bytes, 1000 + i); error.isNotEmpty())
                problems.add (error);
            else
                rewrites.fetch_add (1);

            const auto error = library.renameProgram ("lyrp.preset.bell", "Bell " + juce::String (i));

            if (error.isEmpty())
                renames.fetch_add (1);
            else if (error != renameRetry)
                problems.add (error);
        }

        writerDone.store (true);
    };

    std::vector<std::thread> threads;
    threads.emplace_back (reader);
    threads.emplace_back (reader);
    // Both activators start at 4, so they race on the same three programs.
    threads.emplace_back (activator, 4);
    threads.emplace_back (activator, 4);
    threads.emplace_back (builtInActivator);
    threads.emplace_back (writer);

    for (auto& thread : threads)
        thread.join();

    for (const auto& problem : problems.get())
        ADD_FAILURE() << problem;

    // How activations split between decoded, reused and retried depends on timing, so these counts
    // are only recorded. Only their sum is asserted.
    RecordProperty ("decoded", decoded.load());
    RecordProperty ("reused", reused.load());
    RecordProperty ("retried", retried.load());
    RecordProperty ("renames", renames.load());

    // Nothing else makes user projects, so all six rewrites must succeed.
    EXPECT_EQ (rewrites.load(), 6);
    EXPECT_GT (decoded.load(), 0);
    EXPECT_GT (renames.load(), 0);
    // 48 = 2 activators × 24 rounds. A round adds to a counter only if it recorded no problem, so
    // this total also shows that no round failed.
    EXPECT_EQ (decoded.load() + reused.load() + retried.load(), 48);

    // Whatever interleaving happened, the library ends consistent.
    const auto entries = library.copyEntries();
    ASSERT_EQ (entries.size(), 7u);

    // All three project programs share one image pointer and one revision, because a rewrite swaps
    // them together.
    for (size_t i = 4; i < 7; ++i)
    {
        EXPECT_EQ (entries[i].sourceImage, entries[4].sourceImage);
        EXPECT_EQ (entries[i].sourceRevision, entries[4].sourceRevision);
    }

    // Only one image is counted as resident, so replaced images no longer add to the total.
    EXPECT_EQ (library.getResidentSourceBytes(), entries[4].sourceImage->getSize());

    lyr::PresetActivation last;
    // Program 6, renamed up to six times, still activates and is current once the writer has
    // finished.
    ASSERT_TRUE (library.createProgramActivation (6, last).isEmpty());
    EXPECT_TRUE (library.isActivationCurrent (last));
}
} // namespace
