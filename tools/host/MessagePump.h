#pragma once

#include <juce_events/juce_events.h>

namespace lyr::host
{
// Runs the host's message loop (the calling thread must be JUCE's message thread):
// the plug-in's editor, attached to the host's run loop, draws, animates and takes
// its events only while this runs.
inline void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// Polls the condition with the message loop pumped in between; false when it still
// does not hold at the time limit.
template <typename Condition>
bool pumpUntil (Condition&& condition, int limitMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;

    for (;;)
    {
        if (condition())
            return true;

        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        pumpMessages (5);
    }
}
} // namespace lyr::host
