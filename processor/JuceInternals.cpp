/*
 * Records, per private JUCE detail, whether its lookup found it, keeping the last outcome in one
 * atomic slot per detail so a repeated outcome writes nothing. A missing detail goes to stderr
 * with its consequence; each first or changed outcome is also appended to the file
 * LYR_JUCE_INTERNALS_REPORT names. Both text tables are indexed by the enum's value, so their
 * order must follow JuceInternal's.
 */
#include "processor/JuceInternals.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace lyr
{
namespace
{
enum class Outcome
{
    unknown,
    found,
    missing
};

constexpr std::array<const char*, 4> names { "timerThread", "timerQueuePosition", "windowRefreshTimer",
                                             "sharedImageAttach" };

// What the module does when the detail is not there.
constexpr std::array<const char*, 4> withoutIt {
    "JUCE's timer thread stays and wakes ten times a second while the module is loaded",
    "JUCE's timer thread stays and wakes ten times a second while the module is loaded",
    "an open editor repaints at the display's rate while nothing changes",
    "each window image is paged in one fault at a time"
};

std::array<std::atomic<Outcome>, 4> outcomes {};

void appendLine (const char* path, const char* text)
{
    // Opened per line; a file that cannot be opened drops it silently.
    if (auto* file = std::fopen (path, "a"))
    {
        std::fputs (text, file);
        std::fclose (file);
    }
}
} // namespace

const char* nameOf (JuceInternal internal) noexcept { return names[(size_t) internal]; }

void reportJuceInternal (JuceInternal internal, bool found)
{
    const auto now = found ? Outcome::found : Outcome::missing;

    // Slots start as unknown, so the first report of either outcome always passes; found, found,
    // missing writes twice.
    if (outcomes[(size_t) internal].exchange (now) == now)
        return;

    // snprintf cuts longer text to fit.
    char line[256];

    if (! found)
    {
        std::snprintf (line, sizeof (line), "Veloran Opal Keys: JUCE 7.0.5's %s was not found here; %s.\n",
                       nameOf (internal), withoutIt[(size_t) internal]);
        std::fputs (line, stderr);
    }

    if (const char* path = std::getenv ("LYR_JUCE_INTERNALS_REPORT"); path != nullptr && *path != 0)
    {
        std::snprintf (line, sizeof (line), "%s %s\n", nameOf (internal), found ? "found" : "missing");
        appendLine (path, line);
    }
}
} // namespace lyr
