#include "processor/IdleTimerThread.h"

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
        const auto others = this->*queuePositionMember (QueuePositionTag {});
        stopTimer();
        return others;
    }
};
} // namespace

bool releaseTimerThreadIfIdle()
{
    juce::Thread* thread = nullptr;

    {
        // JUCE's lock is recursive: the probe takes it again to join the queue.
        const juce::ScopedLock lock (lyrJuceTimerThreadLock);

        if (lyrJuceTimerThreadInstance == nullptr)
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
