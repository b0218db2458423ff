// Start-up and teardown in fresh processes, many at a time: each creates an instance,
// perhaps asks for a program and plays a moment, and destroys it, some at once after
// creation. Fresh processes catch what one long-lived process hides (the plug-in's
// module-wide threads start and stop with each of them), and a loaded machine widens
// every window in which two threads could meet.
//
// LYR_STARTUP_STRESS_CYCLES sets the number of processes (200 unless set).

#include "e2e/HostedSession.h"
#include "support/ChildRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
int stressCycles()
{
    if (const char* text = std::getenv ("LYR_STARTUP_STRESS_CYCLES"))
        return juce::jlimit (1, 100000, juce::String (text).getIntValue());

    return 200;
}

// One child's command line: cycles differ in program, block size, how long the host
// waits and whether anything is played before the instance goes.
juce::StringArray commandFor (int cycle)
{
    juce::StringArray args { LYR_HOST_TOOL, "--plugin", lyr::e2e::bundle().getFullPathName(),
                             "--settle", juce::String ((cycle * 7) % 23), "--block", juce::String (32 << (cycle % 5)) };

    if (cycle % 3 != 0)
        args.addArray ({ "--program", juce::String ((cycle * 5) % 11) });

    if (cycle % 4 == 0)
        args.add ("--info"); // created and destroyed without a single block
    else
        args.addArray ({ "--play", "--seconds", "0.05" });

    return args;
}
} // namespace

TEST (HostedStartUp, hundredsOfFreshProcessesEightAtATimeNeitherCrashNorHang)
{
    constexpr int parallel = 8;
    constexpr int hangLimitMs = 60000;
    const int cycles = stressCycles();
    int failures = 0;

    for (int first = 0; first < cycles && failures < 5; first += parallel)
    {
        std::vector<std::unique_ptr<lyr::test::ChildRun>> children;

        for (int cycle = first; cycle < juce::jmin (cycles, first + parallel); ++cycle)
        {
            children.push_back (std::make_unique<lyr::test::ChildRun> (commandFor (cycle)));
            ASSERT_TRUE (children.back()->started()) << "cycle " << cycle;
        }

        for (size_t i = 0; i < children.size(); ++i)
        {
            const int cycle = first + (int) i;
            const auto outcome = children[i]->wait (hangLimitMs);

            if (! outcome.succeeded())
            {
                ADD_FAILURE() << "cycle " << cycle << ": " << outcome.describe() << "\n"
                              << commandFor (cycle).joinIntoString (" ") << "\n"
                              << outcome.output;
                ++failures;
            }
        }
    }

    RecordProperty ("cycles", cycles);
}
