#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <csignal>
#include <dlfcn.h>

// Every test process gets JUCE's message manager on its main thread, as a host's
// UI thread would be; tests that need timers or async updates pump it themselves.
int main (int argc, char** argv)
{
    // JUCE loads libX11 itself and unloads it when it shuts down. Xlib keeps tables for
    // the life of the process (its locale and input-method data, made once the keyboard
    // focus reaches a window); unloaded, their only references go, and LeakSanitizer
    // reports them as leaks of an unknown module. A host has libX11 loaded for good, as
    // this keeps it. Nothing happens where the library is missing.
    [[maybe_unused]] auto* x11 = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_NODELETE);

    // A host ignores SIGPIPE (Ardour does), as a write to a closed socket or pipe is
    // then an error the writer sees. JUCE 7's message queue on Linux needs that: its
    // destructor closes the queue's read end before its write end, and a message
    // posted from another thread meanwhile writes to a socket without a reader.
    ::signal (SIGPIPE, SIG_IGN);

    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
