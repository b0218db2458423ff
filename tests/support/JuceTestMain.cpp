#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

// Every test process gets JUCE's message manager on its main thread, as a host's
// UI thread would be; tests that need timers or async updates pump it themselves.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
