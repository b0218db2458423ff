#pragma once

#include <juce_core/juce_core.h>

// Every file that relies on a private detail of JUCE includes this header: the details
// were looked up in JUCE 7.0.5 (README, "JUCE's private details"), and another JUCE is
// to be looked at again before it is built with. CMakeLists.txt asks for that version
// too; this catches a build that reaches other JUCE headers anyway.
static_assert (JUCE_MAJOR_VERSION == 7 && JUCE_MINOR_VERSION == 0 && JUCE_BUILDNUMBER == 5,
               "This code relies on private details of JUCE 7.0.5: check each one (README, "
               "\"JUCE's private details\") against this JUCE before changing the version here.");

namespace lyr
{
// The private details of JUCE that are looked up while the module runs.
enum class JuceInternal
{
    timerThread,        // Timer::TimerThread's instance and lock, by their symbols
    timerQueuePosition, // Timer::positionInQueue, a private member
    windowRefreshTimer, // the X11 peer's refresh timer, by its class's virtual table
    sharedImageAttach   // JUCE's shmat() of a window's shared image, through --wrap=shmat
};

// Records whether a lookup found what it looks for. The first outcome of each, and any
// later change, is written as one line "<name> found|missing" to the file that the
// environment variable LYR_JUCE_INTERNALS_REPORT names (the tests read it); a detail
// that was not found is also written to stderr, with what the module does without it.
//
// Threads: any thread but the audio thread (it may write a file).
void reportJuceInternal (JuceInternal internal, bool found);

const char* nameOf (JuceInternal internal) noexcept;
} // namespace lyr
