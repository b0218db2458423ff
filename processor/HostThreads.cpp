#include "processor/HostThreads.h"

#include <juce_events/juce_events.h>

namespace lyr
{
thread_local bool HostThreads::inAudioCallback = false;
thread_local EditAnnouncement HostThreads::scopeAnnouncement = EditAnnouncement::none;

EditAnnouncement HostThreads::announcementHere() const noexcept
{
    if (! isHostedByVst3() || ! mayServeHere())
        return EditAnnouncement::none;

    // Once a host run loop is attached, JUCE's message thread is the host's UI thread
    // and its client sends the edits itself; before that it only queues them for the
    // next audio block, so the adapter tells the host directly.
    return juce::MessageManager::existsAndIsCurrentThread() ? EditAnnouncement::byWrapper
                                                            : EditAnnouncement::byRelay;
}
} // namespace lyr
