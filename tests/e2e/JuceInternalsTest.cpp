// The private details of JUCE 7.0.5 that the built bundle looks up while it runs
// (processor/JuceInternals.h, README "JUCE's private details") are each found there: in
// the bundle as a host loads it, with its editor opened in an X window and closed again.
// A lookup that fails leaves the plug-in working but costs what its detail saved (an
// idle thread, a fast repaint timer, page faults), which no other test would notice.
//
// The bundle writes each lookup's outcome to the file LYR_JUCE_INTERNALS_REPORT names.
// The test needs an X display (scripts/test.sh runs it on Xvfb).
//
// Threads: the test's main thread is the host's UI thread.

#include "support/StrictVst3Host.h"
#include "support/TempNames.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>

namespace
{
using lyr::test::HostPersonality;
using lyr::test::StrictVst3Bundle;
using lyr::test::StrictVst3Host;

// Every detail processor/JuceInternals.h names, and where it is looked up.
constexpr const char* lookups[][2] = {
    { "timerThread", "JUCE's timer thread, deleted once the editor has gone" },
    { "timerQueuePosition", "JUCE's timer queue, counted once the editor has gone" },
    { "windowRefreshTimer", "the editor window's refresh timer, slowed while nothing changes" },
    { "sharedImageAttach", "the editor window's shared image, paged in at once" },
};

std::map<std::string, std::string> readReport (const juce::File& file)
{
    std::map<std::string, std::string> outcomes;
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());

    for (const auto& line : lines)
        if (line.isNotEmpty())
            outcomes[line.upToFirstOccurrenceOf (" ", false, false).toStdString()] =
                line.fromFirstOccurrenceOf (" ", false, false).toStdString();

    return outcomes;
}

TEST (JuceInternals, everyLookupFindsItsDetailInTheHostedBundle)
{
    const auto report = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile (lyr::test::uniqueTempName ("lyr-juce-internals") + ".txt");
    ASSERT_EQ (::setenv ("LYR_JUCE_INTERNALS_REPORT", report.getFullPathName().toRawUTF8(), 1), 0);

    {
        std::string why;
        auto bundle = StrictVst3Bundle::load (LYR_TEST_BUNDLE, why);
        ASSERT_NE (bundle, nullptr) << why;

        StrictVst3Host host (bundle, HostPersonality::locking);
        ASSERT_TRUE (host.error().empty()) << host.error();
        ASSERT_TRUE (host.openEditor()) << host.error();

        // The window's frames find its timer, its first paint attaches its image; once
        // it has gone, the instance lets JUCE's idle timer thread go.
        host.settle (4);
        host.pumpFor (1500);
        host.closeEditor();

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);

        while (readReport (report).size() < std::size (lookups) && std::chrono::steady_clock::now() < deadline)
            host.pumpFor (50);

        host.shutDown();
    }

    const auto outcomes = readReport (report);
    report.deleteFile();

    for (const auto& [name, where] : lookups)
    {
        const auto found = outcomes.find (name);
        EXPECT_TRUE (found != outcomes.end() && found->second == "found")
            << name << " (" << where << "): "
            << (found == outcomes.end() ? std::string ("never looked up") : found->second);
    }

    EXPECT_EQ (outcomes.size(), std::size (lookups)) << "a lookup the test does not know of reported";
}
} // namespace
