#pragma once

namespace lyr
{
// Lets JUCE's timer thread go while no juce::Timer runs.
//
// JUCE 7 makes its timer thread ("JUCE Timer") with the first timer started in the
// process (in a plug-in, in the module's copy of JUCE) and keeps it until JUCE shuts
// down. The thread waits at most 100 ms at a time, also with no timer at all: ten
// wake-ups a second for as long as the module is loaded. The instance's parameter tree
// starts a timer as it is made, so every instance had that thread, editor or not.
//
// The thread is JUCE's: it is deleted only when no timer is registered with it (looked
// up under JUCE's own timer lock, so no timer can be added meanwhile), and JUCE makes a
// new one with the next timer started, as it did the first time. It is reached through
// the symbols of JUCE's private static members, the only way to it that JUCE leaves;
// the deletion runs JUCE's own destructor, which stops the thread and takes it off
// JUCE's shut-down list.
//
// Threads: releaseTimerThreadWhenIdle may be called on any thread; it posts the work to
// JUCE's message thread. releaseTimerThreadIfIdle and isTimerThreadAlive: the message
// thread only.
void releaseTimerThreadWhenIdle();

// Deletes JUCE's timer thread now if it exists and no timer runs; true if it did.
bool releaseTimerThreadIfIdle();

bool isTimerThreadAlive();
} // namespace lyr
