#include "editor/window/WindowRefreshTimer.h"

#include <cstddef>
#include <cstring>

#include "processor/JuceInternals.h"

// The virtual table of JUCE's LinuxComponentPeer::LinuxVBlankManager (a juce::Timer and
// nothing else), emitted where JUCE's X11 window code is compiled into this module.
extern "C" const void* const lyrWindowRefreshTimerVtable[] asm("_ZTVN4juce18LinuxComponentPeer18LinuxVBlankManagerE");

namespace lyr
{
namespace
{
// Where the timer lies is fixed by the class's layout: past the peer's bases and its
// first members, well inside this many bytes.
constexpr std::size_t searchedBytes = 1024;

// An object's first word points two entries into its class's table (past the offset
// to the top and the type's identity).
const void* addressPointOfTable()
{
    return static_cast<const void*> (lyrWindowRefreshTimerVtable + 2);
}
} // namespace

juce::Timer* findWindowRefreshTimer (juce::ComponentPeer& peer)
{
    auto* bytes = reinterpret_cast<unsigned char*> (&peer);
    const auto* wanted = addressPointOfTable();

    // Past the peer's own base, whose first word is the peer's table.
    for (std::size_t offset = sizeof (juce::ComponentPeer); offset + sizeof (void*) <= searchedBytes;
         offset += alignof (void*))
    {
        const void* word = nullptr;
        std::memcpy (&word, bytes + offset, sizeof (word));

        if (word == wanted)
        {
            reportJuceInternal (JuceInternal::windowRefreshTimer, true);
            return reinterpret_cast<juce::Timer*> (bytes + offset); // the timer is the class's only base
        }
    }

    reportJuceInternal (JuceInternal::windowRefreshTimer, false);
    return nullptr;
}
} // namespace lyr
