#pragma once

#include "shared/SampleBank.h"

#include <cmath>
#include <memory>
#include <tuple>

namespace lyr::test
{
// A sample holding a sine of the given frame count (values well inside -1..1).
inline BankSample makeSineSample (const juce::String& id, int frames, int channels = 1)
{
    BankSample sample;
    sample.id = id;
    sample.numChannels = channels;

    for (int c = 0; c < channels; ++c)
    {
        sample.channelData[(size_t) c].resize ((size_t) frames);

        for (int i = 0; i < frames; ++i)
            sample.channelData[(size_t) c][(size_t) i] = 0.5f * (float) std::sin (0.05 * i + c);
    }

    return sample;
}

inline BankRegion makeRegion (int keyLow, int keyHigh, int velocityLow, int velocityHigh, int sampleIndex = 0)
{
    BankRegion region;
    region.keyLow = keyLow;
    region.keyHigh = keyHigh;
    region.velocityLow = velocityLow;
    region.velocityHigh = velocityHigh;
    region.sampleIndex = sampleIndex;
    return region;
}

// A valid, unprepared bank: one mono sample of `frames` frames and one region over
// every key and velocity.
inline std::unique_ptr<SampleBank> makeBank (const juce::String& bankId, int frames = 64)
{
    auto bank = createEmptySampleBank();
    bank->bankId = bankId;
    bank->displayName = "Test bank " + bankId;
    bank->samples.push_back (makeSineSample ("s0", frames));
    bank->regions.push_back (makeRegion (0, 127, 1, 127));
    return bank;
}

inline std::unique_ptr<SampleBank> makePreparedBank (const juce::String& bankId, int frames = 64)
{
    auto bank = makeBank (bankId, frames);
    juce::String error;
    std::ignore = SampleBank::prepareForRealtime (*bank, error); // a test checks the bank it needs
    return bank;
}
} // namespace lyr::test
