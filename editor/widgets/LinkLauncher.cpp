#include "editor/widgets/LinkLauncher.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lyr
{
namespace
{
std::atomic<ILinkLauncher*> installedLauncher { nullptr };

bool isExecutableFile (const std::string& path)
{
    struct stat info
    {
    };

    return ::stat (path.c_str(), &info) == 0 && S_ISREG (info.st_mode) && ::access (path.c_str(), X_OK) == 0;
}

// The program's path, searched on PATH as execvp would, except that an empty entry
// (the host's current folder) is never searched. Empty when not found.
std::string findOnPath (const std::string& program)
{
    const char* path = std::getenv ("PATH");
    const std::string folders = path != nullptr ? path : "/bin:/usr/bin";
    size_t start = 0;

    while (start <= folders.size())
    {
        const auto end = std::min (folders.find (':', start), folders.size());
        const auto folder = folders.substr (start, end - start);
        start = end + 1;

        if (folder.empty())
            continue;

        auto candidate = folder;
        candidate.append ("/").append (program);

        if (isExecutableFile (candidate))
            return candidate;
    }

    return {};
}

// Runs in the forked grandchild: async-signal-safe calls only, then exec or _exit.
[[noreturn]] void execDetached (const char* program, char* const* argv)
{
    // The host's blocked and ignored signals would otherwise carry over into the
    // browser it starts.
    sigset_t none;
    sigemptyset (&none);
    sigprocmask (SIG_SETMASK, &none, nullptr);

    struct sigaction standard
    {
    };

    standard.sa_handler = SIG_DFL;
    sigaction (SIGPIPE, &standard, nullptr);

    // The host's files, sockets and devices stay with the host.
    close_range (3, ~0u, 0);

    execv (program, argv);
    _exit (127);
}
} // namespace

ILinkLauncher::~ILinkLauncher() = default;

void XdgOpenLauncher::open (const juce::String& url)
{
    const auto program = findOnPath ("xdg-open");

    if (program.empty())
    {
        juce::Logger::writeToLog ("LYR: xdg-open was not found, so the link was not opened");
        return;
    }

    // Everything the children touch is made before the fork: between fork and exec
    // only async-signal-safe calls are allowed.
    std::string name ("xdg-open");
    std::string argument = url.toStdString();
    char* const argv[] = { name.data(), argument.data(), nullptr };

    const pid_t child = fork();

    if (child == 0)
    {
        // The middle process ends at once, so xdg-open is adopted and later collected
        // by the system, never by the host.
        if (fork() == 0)
            execDetached (program.c_str(), argv);

        _exit (0);
    }

    if (child < 0)
    {
        juce::Logger::writeToLog ("LYR: could not start xdg-open to open a link");
        return;
    }

    // Only the middle process is waited for, and it has nothing to do but fork.
    while (waitpid (child, nullptr, 0) < 0 && errno == EINTR)
    {
    }
}

ILinkLauncher& getLinkLauncher()
{
    static XdgOpenLauncher xdgOpen;

    if (auto* launcher = installedLauncher.load())
        return *launcher;

    return xdgOpen;
}

void setLinkLauncherForTesting (ILinkLauncher* launcher)
{
    installedLauncher.store (launcher);
}
} // namespace lyr
