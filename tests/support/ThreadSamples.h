#pragma once

// What the kernel counts for every thread of this process: time on a CPU and
// wake-ups, read from /proc/self/task. The idle-cost benchmark and the tests that
// check that the plug-in's threads sleep while there is nothing to do read them.

#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace lyr::test
{
// What the kernel has counted for one thread of this process so far.
struct ThreadSample
{
    std::string name;          // /proc/self/task/<tid>/comm: at most 15 characters
    std::uint64_t cpuNs = 0;   // time on a CPU (schedstat, else utime + stime)
    std::uint64_t wakeUps = 0; // voluntary and involuntary context switches
    std::uint64_t sleeps = 0;  // the voluntary ones: each a wait that ended
    std::string waitsIn;       // the system call it is in now, if a known waiting one
};

using ThreadSamples = std::map<int, ThreadSample>; // by thread id

namespace threadsamples
{
inline std::string readFirstLine (const std::string& path)
{
    std::ifstream in (path);
    std::string line;
    std::getline (in, line);
    return line;
}

// Nanoseconds on a CPU: the first field of schedstat, which the scheduler keeps to the
// nanosecond. utime and stime in stat count whole clock ticks (10 ms), too coarse for
// a thread that runs a few microseconds at a time.
inline std::uint64_t cpuNanoseconds (const std::string& task)
{
    std::istringstream schedstat (readFirstLine (task + "/schedstat"));
    std::uint64_t ns = 0;

    if (schedstat >> ns)
        return ns;

    // Fields 14 and 15 of stat, after the name in parentheses (which may hold spaces).
    const auto stat = readFirstLine (task + "/stat");
    const auto close = stat.rfind (')');

    if (close == std::string::npos)
        return 0;

    std::istringstream fields (stat.substr (close + 2));
    std::string field;
    std::uint64_t utime = 0, stime = 0;

    for (int index = 3; fields >> field; ++index)
    {
        if (index == 14)
            utime = std::stoull (field);
        else if (index == 15)
        {
            stime = std::stoull (field);
            break;
        }
    }

    return (utime + stime) * (1000000000ull / (std::uint64_t) sysconf (_SC_CLK_TCK));
}

// The system call a thread is blocked in (syscall's first field), for telling apart
// threads that JUCE could not name: pthread names are cut at 15 characters, and
// JUCE names none of its threads whose name is longer.
inline std::string waitingCall (const std::string& task)
{
    std::istringstream syscall (readFirstLine (task + "/syscall"));
    long number = -1;

    if (! (syscall >> number))
        return {};

    switch (number)
    {
        case 7:
            return "poll";
        case 23:
            return "select";
        case 35:
            return "nanosleep";
        case 202:
            return "futex";
        case 230:
            return "clock_nanosleep";
        case 232:
            return "epoll_wait";
        case 270:
            return "pselect6";
        case 271:
            return "ppoll";
        default:
            return {};
    }
}

// Voluntary context switches (a wait that ended) into `sleeps`, and those plus the
// involuntary ones (preemptions) into `wakeUps`.
inline void readContextSwitches (const std::string& task, ThreadSample& sample)
{
    std::ifstream status (task + "/status");
    std::string line;
    const std::string voluntary ("voluntary_ctxt_switches:"), involuntary ("nonvoluntary_ctxt_switches:");

    while (std::getline (status, line))
    {
        if (line.compare (0, voluntary.size(), voluntary) == 0)
        {
            sample.sleeps = std::stoull (line.substr (voluntary.size()));
            sample.wakeUps += sample.sleeps;
        }
        else if (line.compare (0, involuntary.size(), involuntary) == 0)
        {
            sample.wakeUps += std::stoull (line.substr (involuntary.size()));
        }
    }
}
} // namespace threadsamples

// Every thread of this process now.
inline ThreadSamples sampleThreads()
{
    ThreadSamples samples;
    DIR* tasks = opendir ("/proc/self/task");

    if (tasks == nullptr)
        return samples;

    while (const auto* entry = readdir (tasks))
    {
        const std::string id (entry->d_name);

        if (id.empty() || id[0] == '.')
            continue;

        const auto task = "/proc/self/task/" + id;
        ThreadSample sample;
        sample.name = threadsamples::readFirstLine (task + "/comm");
        sample.cpuNs = threadsamples::cpuNanoseconds (task);
        threadsamples::readContextSwitches (task, sample);
        sample.waitsIn = threadsamples::waitingCall (task);
        samples[std::stoi (id)] = sample;
    }

    closedir (tasks);
    return samples;
}

inline std::set<int> threadIds (const ThreadSamples& samples)
{
    std::set<int> ids;

    for (const auto& entry : samples)
        ids.insert (entry.first);

    return ids;
}

// What each thread did between two samples; a thread that started in between counts
// from zero, one that ended is left out.
inline ThreadSamples difference (const ThreadSamples& before, const ThreadSamples& after)
{
    ThreadSamples result;

    for (const auto& [id, end] : after)
    {
        auto delta = end;
        const auto start = before.find (id);

        if (start != before.end())
        {
            delta.cpuNs = end.cpuNs - start->second.cpuNs;
            delta.wakeUps = end.wakeUps - start->second.wakeUps;
            delta.sleeps = end.sleeps - start->second.sleeps;
        }

        result[id] = delta;
    }

    return result;
}
} // namespace lyr::test
