// The module is linked with --wrap=shmat (cmake/LyrPlugin.cmake): JUCE's calls to
// shmat() inside it, for the shared images it draws windows into, arrive here, and a
// segment attached for writing has its pages put in at once (editor/window/SharedImagePages.h
// says why).

#include "editor/window/SharedImagePages.h"
#include "processor/JuceInternals.h"

#include <sys/shm.h>

// NOLINTBEGIN(bugprone-reserved-identifier): the names the linker's --wrap gives.
extern "C" void* __real_shmat (int segment, const void* address, int flags);

extern "C" void* __wrap_shmat (int segment, const void* address, int flags)
{
    void* const attached = __real_shmat (segment, address, flags);

    // JUCE's shared window images are attached through here: the wrap is in place.
    lyr::reportJuceInternal (lyr::JuceInternal::sharedImageAttach, true);

    if ((flags & SHM_RDONLY) == 0)
        lyr::pageInAttachedSegment (segment, attached);

    return attached;
}
// NOLINTEND(bugprone-reserved-identifier)
