#include "BlockingMessageLoop.h"

#include "processor/JuceInternals.h"

#include <juce_events/juce_events.h>
// The descriptors of JUCE's run loop and their callbacks, as JUCE's VST3 client hands
// them to a host's run loop.
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace lyr
{
namespace
{
// The name JUCE 7's VST3 client gives its private message thread.
constexpr const char* privateThreadName = "JUCE Plugin Message Thread";

thread_local bool loopRunning = false;

// Wakes the loop when its thread is asked to exit. JUCE calls exitSignalSent on the
// thread that stops the message thread (the host's, inside its call), under the lock
// of the thread's listener list; the loop reads on its own thread.
class ExitWake final : public juce::Thread::Listener
{
public:
    ExitWake() : fd (::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

    ~ExitWake() override
    {
        if (fd >= 0)
            ::close (fd);
    }

    ExitWake (const ExitWake&) = delete;
    ExitWake& operator= (const ExitWake&) = delete;

    void exitSignalSent() override
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write (fd, &one, sizeof (one));
    }

    void drain() const
    {
        std::uint64_t count = 0;
        [[maybe_unused]] const auto read = ::read (fd, &count, sizeof (count));
    }

    const int fd;
};

// Waits in poll() for the exit signal and every descriptor JUCE has registered, and
// hands each ready one to JUCE's callback for it, until the thread is asked to exit.
void runUntilExit (juce::Thread& thread)
{
    ExitWake wake;

    if (wake.fd < 0)
        return; // JUCE's own loop carries on

    thread.addListener (&wake);

    std::vector<int> registered;
    // Descriptors that reported a hang-up or an error without data: their callback has
    // been told once, and poll() would return for them at once every time after. They
    // are left out until the registered set changes.
    std::vector<int> leftOut;
    std::vector<pollfd> descriptors;

    while (! thread.threadShouldExit())
    {
        auto current = juce::LinuxEventLoopInternal::getRegisteredFds();

        if (current != registered)
        {
            registered = std::move (current);
            leftOut.clear();
        }

        descriptors.clear();
        descriptors.push_back ({ wake.fd, POLLIN, 0 });

        for (const int fd : registered)
            if (std::find (leftOut.begin(), leftOut.end(), fd) == leftOut.end())
                descriptors.push_back ({ fd, POLLIN, 0 });

        if (::poll (descriptors.data(), (nfds_t) descriptors.size(), -1) < 0)
        {
            if (errno == EINTR)
                continue;

            break; // JUCE's own loop carries on
        }

        if (descriptors.front().revents != 0)
            wake.drain();

        for (size_t i = 1; i < descriptors.size() && ! thread.threadShouldExit(); ++i)
        {
            const auto events = descriptors[i].revents;

            if (events == 0)
                continue;

            if ((events & POLLIN) == 0)
                leftOut.push_back (descriptors[i].fd);

            // A descriptor closed under the loop has nothing to read.
            if ((events & POLLNVAL) == 0)
                juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (descriptors[i].fd);
        }
    }

    thread.removeListener (&wake);
}

void takeOverThisThread()
{
    // The host's UI thread is no juce::Thread of the plug-in's copy of JUCE, and no
    // other thread of the plug-in dispatches messages.
    auto* thread = juce::Thread::getCurrentThread();

    if (thread == nullptr || loopRunning || thread->getThreadName() != privateThreadName
        || ! juce::MessageManager::existsAndIsCurrentThread())
        return;

    const juce::ScopedValueSetter<bool> running (loopRunning, true);
    runUntilExit (*thread);
}
} // namespace

void BlockingMessageLoop::postTakeOver()
{
    juce::MessageManager::callAsync ([] { takeOverThisThread(); });
}
} // namespace lyr
