#pragma once

#include "support/TempNames.h"

#include <juce_core/juce_core.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace lyr::test
{
// A child process whose end is told exactly: an exit code, or the signal that killed
// it (juce::ChildProcess reports a crash as exit code 0), or that it was still running
// at the time limit. Its output goes to a temporary file, so a child that writes a lot
// never blocks on a full pipe. One thread owns each object.
class ChildRun
{
public:
    struct Outcome
    {
        bool finished = false;
        int exitCode = -1; // when it exited
        int signal = 0;    // when a signal ended it
        juce::String output;

        bool succeeded() const noexcept { return finished && signal == 0 && exitCode == 0; }

        juce::String describe() const
        {
            if (! finished)
                return "still running at the time limit";

            return signal != 0 ? "killed by signal " + juce::String (signal) : "exit code " + juce::String (exitCode);
        }
    };

    explicit ChildRun (const juce::StringArray& args)
        : outputFile (juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile (uniqueTempName ("lyr-child") + ".log"))
    {
        std::vector<std::string> storage;

        for (const auto& a : args)
            storage.push_back (a.toStdString());

        std::vector<char*> argv;

        for (auto& s : storage)
            argv.push_back (s.data());

        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        const auto path = outputFile.getFullPathName().toStdString();
        posix_spawn_file_actions_addopen (&actions, 1, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);

        if (posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid = 0;

        posix_spawn_file_actions_destroy (&actions);
    }

    ~ChildRun()
    {
        if (pid != 0 && ! reaped)
        {
            ::kill (pid, SIGKILL);
            int status = 0;
            ::waitpid (pid, &status, 0);
        }

        outputFile.deleteFile();
    }

    bool started() const noexcept { return pid != 0; }

    // Waits up to the limit; a child still running then is killed and reported so.
    Outcome wait (int limitMs)
    {
        Outcome outcome;

        if (pid == 0)
            return outcome;

        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;
        int status = 0;

        for (;;)
        {
            const auto r = ::waitpid (pid, &status, WNOHANG);

            if (r == pid)
            {
                reaped = true;
                outcome.finished = true;

                if (WIFEXITED (status))
                    outcome.exitCode = WEXITSTATUS (status);
                else if (WIFSIGNALED (status))
                    outcome.signal = WTERMSIG (status);

                break;
            }

            if (r < 0 || juce::Time::getMillisecondCounter() > deadline)
                break;

            juce::Thread::sleep (5);
        }

        outcome.output = outputFile.loadFileAsString();
        return outcome;
    }

private:
    juce::File outputFile;
    pid_t pid = 0;
    bool reaped = false;
};
} // namespace lyr::test
