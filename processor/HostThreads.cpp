#include "processor/HostThreads.h"

#include <juce_events/juce_events.h>

namespace lyr
{
thread_local bool HostThreads::inAudioCallback = false;
thread_local int HostThreads::hostChangeDepth = 0;
thread_local int HostThreads::pluginWriteDepth = 0;
thread_local EditAnnouncement HostThreads::scopeAnnouncement = EditAnnouncement::none;

bool HostThreads::mayServeHere() const noexcept
{
    if (isInAudioCallback() || ! isHostUiThread())
        return false;

    // With a host run loop attached JUCE's client calls performEdit at once for every
    // write on its message thread: inside a host call that is the call back the host
    // must never get, so the work waits for the asynchronous update after the call.
    return ! (isHostedByVst3() && isInsideHostChange() && juce::MessageManager::existsAndIsCurrentThread());
}

EditAnnouncement HostThreads::announcementHere() const noexcept
{
    if (! isHostedByVst3() || isInsideHostChange() || ! mayServeHere())
        return EditAnnouncement::none;

    // Before a host run loop is attached JUCE's client only queues the writes for the
    // next block, and the host's UI thread is not its message thread.
    return juce::MessageManager::existsAndIsCurrentThread() ? EditAnnouncement::byWrapper : EditAnnouncement::none;
}
} // namespace lyr
