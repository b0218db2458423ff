#include "engine/VeloranOpalKeysAudioProcessor.h"

// JUCE's VST3 client creates every instance through this function.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VeloranOpalKeysAudioProcessor();
}
