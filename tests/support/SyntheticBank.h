#pragma once

// Small in-memory banks built from synthetic samples, for the voice engine's tests
// and benchmarks.

#include "engine/VoiceEngine.h"
#include "engine/VoiceEngineSettings.h"
#include "shared/SampleBank.h"

#include <cmath>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace lyr::test
{
inline std::vector<float> sineWave (int frames, double cyclesPerFrame, float amplitude = 1.0f)
{
    std::vector<float> v ((size_t) frames);
    for (int i = 0; i < frames; ++i)
        v[(size_t) i] = amplitude * (float) std::sin (2.0 * 3.14159265358979323846 * cyclesPerFrame * i);
    return v;
}

// value = frame index x slope, so a read shows the position it was taken at.
inline std::vector<float> rampWave (int frames, float slope)
{
    std::vector<float> v ((size_t) frames);
    for (int i = 0; i < frames; ++i)
        v[(size_t) i] = (float) i * slope;
    return v;
}

inline std::vector<float> constantWave (int frames, float value)
{
    return std::vector<float> ((size_t) frames, value);
}

// Uniform noise in -amplitude .. amplitude, the same for the same seed.
inline std::vector<float> noiseWave (int frames, unsigned seed, float amplitude = 1.0f)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> u (-amplitude, amplitude);
    std::vector<float> v ((size_t) frames);
    for (auto& x : v)
        x = u (random);
    return v;
}

inline std::vector<float> impulseWave (int frames, int at = 0)
{
    std::vector<float> v ((size_t) frames, 0.0f);
    v[(size_t) at] = 1.0f;
    return v;
}

inline BankSample makeSample (std::vector<float> left, double rate = 48000.0, int root = 60, int bits = 16,
                              std::vector<float> right = {})
{
    BankSample s;
    s.id = "sample";
    s.sourceSampleRate = rate;
    s.rootMidiNote = root;
    s.storageBitDepth = bits;
    s.numChannels = right.empty() ? 1 : 2;
    s.channelData[0] = std::move (left);
    s.channelData[1] = std::move (right);
    return s;
}

inline BankSample withLoop (BankSample s, int start, int end, int crossfade)
{
    s.loopEnabled = true;
    s.loopStartFrame = start;
    s.loopEndFrame = end;
    s.loopCrossfadeFrames = crossfade;
    return s;
}

inline BankRegion makeRegion (int keyLow, int keyHigh, int sampleIndex = 0, int velocityLow = 1, int velocityHigh = 127)
{
    BankRegion r;
    r.keyLow = keyLow;
    r.keyHigh = keyHigh;
    r.velocityLow = velocityLow;
    r.velocityHigh = velocityHigh;
    r.sampleIndex = sampleIndex;
    return r;
}

// A prepared bank (validation must pass) with the given samples and regions.
inline std::unique_ptr<SampleBank> makeBank (std::vector<BankSample> samples, std::vector<BankRegion> regions,
                                             bool prepare = true)
{
    auto bank = createEmptySampleBank();
    bank->bankId = "test.bank";
    bank->displayName = "Test bank";
    bank->samples = std::move (samples);
    bank->regions = std::move (regions);

    if (prepare)
    {
        juce::String error;
        if (! SampleBank::prepareForRealtime (*bank, error))
            return nullptr;
    }

    return bank;
}

// Settings under which a voice plays its sample unchanged: full level from the first
// sample (no attack, sustain 1), velocity ignored, no filter, no LFO, 16-bit depth,
// linear reading.
inline VoiceEngineSettings transparentSettings()
{
    VoiceEngineSettings s;
    s.amplitudeEnvelope = { 0.0f, 0.0f, 1.0f, 0.0f, 0, 0, 0, 0.0f };
    s.filterEnvelope = { 0.0f, 0.0f, 1.0f, 0.0f, 0, 0, 0, 0.0f };
    s.filterEnabled = false;
    s.lfoEnabled = false;
    s.velocitySensitivity = 0.0f;
    s.sampleBitDepth = 16;
    s.sampleInterpolationMode = 1;
    s.sampleFirOrder = 0;
    return s;
}

// An engine holding the bank with a reference of its own, prepared at a rate.
struct EngineRig
{
    std::unique_ptr<SampleBank> bank;
    VoiceEngine engine;
    double rate;
    int blockSize;

    EngineRig (std::unique_ptr<SampleBank> b, double sampleRate = 48000.0, int maximumBlock = 512)
        : bank (std::move (b)), rate (sampleRate), blockSize (maximumBlock)
    {
        engine.prepare (rate, blockSize);
        engine.setBank (bank.get());
    }

    ~EngineRig() { engine.setBank (nullptr); }

    // Renders numSamples in blocks of blockSize with the given MIDI placed at absolute
    // sample positions; returns the first channel (and fills right when given).
    std::vector<float> render (int numSamples, const VoiceEngineSettings& settings,
                               const std::vector<std::pair<int, juce::MidiMessage>>& events = {},
                               std::vector<float>* right = nullptr)
    {
        std::vector<float> left ((size_t) numSamples, 0.0f);
        if (right != nullptr)
            right->assign ((size_t) numSamples, 0.0f);

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (int done = 0; done < numSamples; done += blockSize)
        {
            const int n = std::min (blockSize, numSamples - done);
            buffer.setSize (2, n, false, false, true);
            buffer.clear();
            midi.clear();

            for (const auto& [at, message] : events)
                if (at >= done && at < done + n)
                    midi.addEvent (message, at - done);

            engine.renderBlock (buffer, midi, settings);

            for (int i = 0; i < n; ++i)
            {
                left[(size_t) (done + i)] = buffer.getSample (0, i);
                if (right != nullptr)
                    (*right)[(size_t) (done + i)] = buffer.getSample (1, i);
            }
        }

        return left;
    }
};
} // namespace lyr::test
