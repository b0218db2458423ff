/*
 * Measures a sample's onset loudness: each channel's first sweep-note length (the whole sample if
 * shorter) is copied into a buffer and measured as one span.
 */
#include "factory/FactoryLevels.h"

#include "support/FactoryReferencePlaying.h"

#include <algorithm>

namespace lyr::factory
{
double onsetLevelDb (const BankSample& sample)
{
    const int frames = std::min ((int) sample.getFrameCount(), (int) (reference::sweepNoteSeconds * sample.sourceSampleRate));
    juce::AudioBuffer<float> audio (sample.numChannels, frames);
    for (int c = 0; c < sample.numChannels; ++c)
        audio.copyFrom (c, 0, sample.channelData[(size_t) c].data(), frames);

    return loudness::spanLoudness (audio, sample.sourceSampleRate, 0, frames);
}
} // namespace lyr::factory
