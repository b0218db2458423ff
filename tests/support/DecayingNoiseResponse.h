#pragma once

#include "engine/SpeakerImpulseResponse.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace lyr::test
{
// A stereo speaker response of seeded white noise under an exponential decay that
// falls by e^decay over its length: dense like a room, reproducible from its seed.
inline SpeakerImpulseResponse decayingNoiseResponse (const juce::String& id, int frames, double sampleRate, int seed,
                                                     float decay)
{
    SpeakerImpulseResponse r;
    r.id = id;
    r.name = id;
    r.samples.setSize (2, frames);
    juce::Random random (seed);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < frames; ++i)
            r.samples.setSample (channel, i,
                                 (random.nextFloat() * 2.0f - 1.0f) * std::exp (-decay * (float) i / (float) frames));

    r.sampleRate = sampleRate;
    return r;
}
} // namespace lyr::test
