#include "processor/IdleTimerThread.h"
#include "processor/JuceInternals.h"

#include <juce_events/juce_events.h>

#include <cstddef>
#include <limits>

// JUCE's timer thread and the lock that guards its queue are private static members of
// juce::Timer::TimerThread, a class JUCE defines in its own source file only. These name
// the same two objects by their symbols; the thread is declared by its first base,
// juce::Thread, which the Itanium C++ ABI places at the start of the object.
extern void* lyrJuceTimerThreadInstance __asm__("_ZN4juce5Timer11TimerThread8instanceE");
extern juce::CriticalSection lyrJuceTimerThreadLock __asm__("_ZN4juce5Timer11TimerThread4lockE");

namespace lyr
{
namespace
{
// A timer's place in JUCE's queue, which JUCE keeps sorted by the time left to each
// timer. An explicit instantiation may name a private member; this one hands out the
// member pointer.
struct QueuePositionTag
{
    using Type = std::size_t juce::Timer::*;
    friend Type queuePositionMember (QueuePositionTag);
};

template <typename Tag, typename Tag::Type member>
struct ExposeMember
{
    friend typename Tag::Type queuePositionMember (Tag) { return member; }
};

template struct ExposeMember<QueuePositionTag, &juce::Timer::positionInQueue>;

// Started with the longest period there is, it goes to the end of JUCE's queue: its
// place there is the number of other timers.
class QueueProbe final : public juce::Timer
{
public:
    void timerCallback() override {}

    std::size_t countOtherTimers()
    {
        startTimer (std::numeric_limits<int>::max());
        const auto others = placeInQueue();
        stopTimer();
        return others;
    }

    std::size_t placeInQueue() { return this->*queuePositionMember (QueuePositionTag {}); }
};

// Whether the member read is JUCE's place in the queue: a second probe with the same
// period joins right behind the first. Under JUCE's timer lock.
bool queuePositionIsJuces()
{
    static const bool found = [] {
        QueueProbe first, second;
        first.startTimer (std::numeric_limits<int>::max());
        second.startTimer (std::numeric_limits<int>::max());
        const bool behind = second.placeInQueue() == first.placeInQueue() + 1;
        second.stopTimer();
        first.stopTimer();
        reportJuceInternal (JuceInternal::timerQueuePosition, behind);
        return behind;
    }();

    return found;
}

// Whether the symbol names JUCE's timer thread: a juce::Thread of that name.
bool isJucesTimerThread (void* instance)
{
    const bool found = static_cast<juce::Thread*> (instance)->getThreadName() == "JUCE Timer";
    reportJuceInternal (JuceInternal::timerThread, found);
    return found;
}
} // namespace

bool releaseTimerThreadIfIdle()
{
    juce::Thread* thread = nullptr;

    {
        // JUCE's lock is recursive: the probe takes it again to join the queue.
        const juce::ScopedLock lock (lyrJuceTimerThreadLock);

        if (lyrJuceTimerThreadInstance == nullptr || ! isJucesTimerThread (lyrJuceTimerThreadInstance)
            || ! queuePositionIsJuces())
            return false;

        QueueProbe probe;

        if (probe.countOtherTimers() != 0)
            return false;

        thread = static_cast<juce::Thread*> (lyrJuceTimerThreadInstance);
        lyrJuceTimerThreadInstance = nullptr;
    }

    // JUCE's destructor stops the thread (it waits without the lock, which the thread
    // takes on every turn) and leaves JUCE's list of what to delete at shut-down.
    delete thread;
    return true;
}

void releaseTimerThreadWhenIdle()
{
    juce::MessageManager::callAsync ([] { releaseTimerThreadIfIdle(); });
}

bool isTimerThreadAlive()
{
    const juce::ScopedLock lock (lyrJuceTimerThreadLock);
    return lyrJuceTimerThreadInstance != nullptr;
}
} // namespace lyr
