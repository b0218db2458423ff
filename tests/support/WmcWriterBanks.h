/*
 * Builds banks and tones full of unusual but accepted values for writer round-trip tests, plus
 * reference functions for what reading back must yield. makeWriterDocument combines
 * makeWriterSample, makeWriterRegion and makeWriterTone, each deterministic in its seed.
 * expectReadBackEquals then compares a read bank with the written one field by field, with doubles
 * and floats compared by bit pattern. PCM is checked against referenceReadBack, which computes the
 * expected value from scratch through referenceQuantise.
 */
#pragma once

#include "library/ComboDocument.h"
#include "support/ToneFields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <type_traits>

namespace lyr::test
{
// Banks for the container writer's tests: every field away from its default, values
// at the edges of what the reader accepts, and doubles that need all seventeen digits.
struct WriterSampleSpec
{
    int bits = 16;
    int channels = 1;
    // frames also sets the loop end, the crossfade length and two rate-segment bounds in
    // makeWriterSample.
    int frames = 300;
};

// Bit patterns instead of ==, so 0.0 and -0.0 differ and a value that lost its last digit fails.
inline uint64_t doubleBits (double value)
{
    uint64_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

inline uint32_t floatBits (float value)
{
    uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

// The stored integer a correct encoder writes: x x 2^(bits - 1) rounded to nearest,
// ties to even (the default rounding mode), after clamping to [-1, 1]; then clamped
// to the signed range.
inline int64_t referenceQuantise (float value, int bits)
{
    // At 16 bits, half is 32768 and one step is 1/32768. 1.0 gives 32768, clamped to 32767, and
    // -1.0 gives -32768. 0.5, 1.5 and 2.5 steps give 0, 2 and 2 by ties to even. Clamping x first
    // keeps out-of-range input from overflowing the integer.
    const double half = std::ldexp (1.0, bits - 1);
    const double x = std::min (1.0, std::max (-1.0, static_cast<double> (value)));
    const auto v = static_cast<int64_t> (std::nearbyint (x * half));
    return std::min (static_cast<int64_t> (half) - 1, std::max (-static_cast<int64_t> (half), v));
}

// What the reader must give back for a written value.
inline float referenceReadBack (float value, int bits)
{
    // Divides by the same power of two, so 1.0 at 16 bits reads back as 32767/32768 and -0.0 reads
    // back as +0.0.
    return static_cast<float> (static_cast<double> (referenceQuantise (value, bits)) / std::ldexp (1.0, bits - 1));
}

// PCM that visits the extremes, exact steps, ties between steps and noise.
inline std::vector<float> writerTestPcm (int frames, int bits, uint32_t seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    // One quantisation step at this depth. The 18 specials fill the first frames (fewer if frames
    // is smaller), probing full scale, signed zeros, half-step ties and values just inside ±1.
    // Seeded mt19937 noise follows, so a seed always gives the same PCM.
    const auto step = static_cast<float> (std::ldexp (1.0, 1 - bits));
    const float specials[] = { 1.0f, -1.0f, 0.0f, -0.0f, 0.5f, -0.5f, 0.5f * step, 1.5f * step, 2.5f * step,
                               -0.5f * step, -1.5f * step, -2.5f * step, 1.0f - step, -1.0f + step,
                               std::nextafter (1.0f, 0.0f), std::nextafter (-1.0f, 0.0f), FLT_MIN, -FLT_MIN };
    std::vector<float> values ((size_t) frames);

    for (int i = 0; i < frames; ++i)
        values[(size_t) i] = (size_t) i < std::size (specials) ? specials[i] : noise (random);

    return values;
}

inline lyr::BankSample makeWriterSample (const juce::String& id, const WriterSampleSpec& spec, uint32_t seed)
{
    lyr::BankSample sample;
    sample.id = id;
    sample.storageBitDepth = spec.bits;
    sample.numChannels = spec.channels;
    // A rate no short decimal holds exactly; it is compared by bits after reading back.
    sample.sourceSampleRate = 48000.0 + 1.0 / 3.0;
    sample.rootMidiNote = (int) (seed % 128);

    for (int c = 0; c < spec.channels; ++c)
        sample.channelData[(size_t) c] = writerTestPcm (spec.frames, spec.bits, seed * 7 + (uint32_t) c);

    sample.loopEnabled = true;
    sample.loopStartFrame = 3;
    sample.loopEndFrame = spec.frames;
    // For 300 frames: loop from 3 to 300 with a crossfade of 148 frames.
    sample.loopCrossfadeFrames = (spec.frames - 3 - 1) / 2;

    const double frames = spec.frames;
    // Three segments of extreme and long-digit doubles, with two bounds derived from frames (100
    // and 301 for 300 frames). Each is compared bit for bit after reading, so any rounding in the
    // stored text fails.
    sample.rateSegments = {
        { 4.9406564584124654e-324, 0.1, 1.0, 768000.0, 0.0, 2.2250738585072014e-308 },
        { 0.1 + 0.2, frames / 3.0, 44100.0 / 7.0, 1.0 + DBL_EPSILON, 2147483647.0, 2147483647.0 },
        { frames / 3.0, frames + 1.0, 767999.99999999988, 1.0000000000000002, 1e-300, 0.30000000000000004 },
    };
    return sample;
}

inline lyr::BankRegion makeWriterRegion (int keyLow, int keyHigh, int sampleIndex, float seed)
{
    lyr::BankRegion region;
    region.keyLow = keyLow;
    region.keyHigh = keyHigh;
    // The cast binds to seed before %. For seed 1 this gives velocity 2 to 127, coarse tune -41,
    // tune -1199.8 cents and gain about -119.667 dB.
    region.velocityLow = 1 + (int) seed % 20;
    region.velocityHigh = 127;
    region.sampleIndex = sampleIndex;
    region.releaseSampleIndex = sampleIndex; // the format drops it: reads back as -1
    region.coarseTuneSemitones = -48 + (int) (seed * 7) % 97;
    region.tuneCents = 0.1f * seed - 1199.9f;
    region.gainDb = -119.99999f + seed / 3.0f;
    // The envelope multipliers are fixed edge values independent of seed, except the filter
    // release, which is 2.5 plus seed mod 7.
    region.volumeEnvelopeAttackMultiplier = 0.0f;
    region.volumeEnvelopeDecayMultiplier = 10.0f;
    region.volumeEnvelopeSustainMultiplier = 1.0f / 3.0f;
    region.volumeEnvelopeReleaseMultiplier = FLT_MIN;
    region.filterEnvelopeAttackMultiplier = std::nextafter (10.0f, 0.0f);
    region.filterEnvelopeDecayMultiplier = 0.1f;
    region.filterEnvelopeSustainMultiplier = 1.401298464e-45f;
    region.filterEnvelopeReleaseMultiplier = 2.5f + std::fmod (seed, 7.0f);
    return region;
}

// A tone with every value away from its default and inside its range; integral
// reducer rate and interpolation modes 0..3, so every value survives unchanged.
inline lyr::ToneParameters makeWriterTone (uint32_t seed)
{
    std::mt19937 random (seed);
    lyr::ToneParameters tone;

    // One random draw per parameter in host order, even for bools, which ignore it; inserting a
    // parameter shifts every later value.
    lyr::test::forEachToneValue (tone, [&] (const lyr::test::ExpectedParameter& p, auto& value) {
        using Value = std::decay_t<decltype (value)>;
        const auto t = std::uniform_real_distribution<double> (0.0, 1.0) (random);

        if constexpr (std::is_same_v<Value, float>)
        {
            // Clamped because min + t × range, once rounded to float, can move past a bound.
            value = std::clamp (static_cast<float> (p.minimum + t * (p.maximum - p.minimum)), (float) p.minimum, (float) p.maximum);

            if (std::strcmp (p.id, "reducerSampleRateHz") == 0)
                value = std::round (value);
        }
        else if constexpr (std::is_same_v<Value, int>)
        {
            // Each integer from minimum to maximum is equally likely. With minimum 0, maximum 3
            // and t = 0.9, floor(3.6) gives 3; the min guards the top end.
            value = std::min ((int) p.maximum, (int) std::floor (p.minimum + t * (p.maximum - p.minimum + 1.0)));
        }
        else
        {
            // Flipped, so every bool is away from its default.
            value = ! value;
        }
    });

    return tone;
}

inline lyr::ComboDocument makeWriterDocument (const std::vector<WriterSampleSpec>& specs, uint32_t seed = 1)
{
    lyr::ComboDocument document;
    document.sampleBank = lyr::createEmptySampleBank();
    auto& bank = *document.sampleBank;
    // Non-ASCII text, a quote, a tab and a character outside the Basic Multilingual Plane, all
    // compared exactly on reading back.
    bank.bankId = juce::String::fromUTF8 (u8"writer.bank/音色 \"quoted\"");
    bank.displayName = juce::String::fromUTF8 (u8"Writer bank ✓ \U0001F3B9 tab\there");

    for (size_t i = 0; i < specs.size(); ++i)
        bank.samples.push_back (makeWriterSample ("sample." + juce::String ((int) i), specs[i], seed + (uint32_t) i));

    // Region i spans keys i to 127 on sample i, with seed + i as its float seed.
    for (size_t i = 0; i < specs.size(); ++i)
        bank.regions.push_back (makeWriterRegion ((int) i, 127, (int) i, (float) (seed + i)));

    document.tone = makeWriterTone (seed);
    return document;
}

// The bank a reader gives back equals the one written: strings, integers and doubles
// exactly, PCM quantised to each sample's depth, release samples dropped.
inline void expectReadBackEquals (const lyr::SampleBank& written, const lyr::SampleBank& read)
{
    EXPECT_EQ (read.bankId, written.bankId);
    EXPECT_EQ (read.displayName, written.displayName);
    // ASSERT rather than EXPECT on the counts, because the loops below index both banks by the
    // written sizes.
    ASSERT_EQ (read.samples.size(), written.samples.size());
    ASSERT_EQ (read.regions.size(), written.regions.size());

    for (size_t i = 0; i < written.samples.size(); ++i)
    {
        SCOPED_TRACE ("sample " + std::to_string (i));
        const auto& w = written.samples[i];
        const auto& r = read.samples[i];
        EXPECT_EQ (r.id, w.id);
        EXPECT_EQ (doubleBits (r.sourceSampleRate), doubleBits (w.sourceSampleRate));
        EXPECT_EQ (r.rootMidiNote, w.rootMidiNote);
        EXPECT_EQ (r.storageBitDepth, w.storageBitDepth);
        EXPECT_EQ (r.numChannels, w.numChannels);
        EXPECT_EQ (r.loopEnabled, w.loopEnabled);
        EXPECT_EQ (r.loopStartFrame, w.loopStartFrame);
        EXPECT_EQ (r.loopEndFrame, w.loopEndFrame);
        EXPECT_EQ (r.loopCrossfadeFrames, w.loopCrossfadeFrames);
        ASSERT_EQ (r.rateSegments.size(), w.rateSegments.size());

        for (size_t s = 0; s < w.rateSegments.size(); ++s)
        {
            const auto& a = r.rateSegments[s];
            const auto& b = w.rateSegments[s];
            EXPECT_EQ (doubleBits (a.storedStartFrame), doubleBits (b.storedStartFrame)) << "segment " << s;
            EXPECT_EQ (doubleBits (a.storedEndFrame), doubleBits (b.storedEndFrame)) << "segment " << s;
            EXPECT_EQ (doubleBits (a.rateStartHz), doubleBits (b.rateStartHz)) << "segment " << s;
            EXPECT_EQ (doubleBits (a.rateEndHz), doubleBits (b.rateEndHz)) << "segment " << s;
            EXPECT_EQ (doubleBits (a.originalStartFrame), doubleBits (b.originalStartFrame)) << "segment " << s;
            EXPECT_EQ (doubleBits (a.originalFrameCount), doubleBits (b.originalFrameCount)) << "segment " << s;
        }

        // A mono sample must come back with an empty second channel.
        EXPECT_TRUE (r.channelData[1].empty() || w.numChannels == 2);

        for (int c = 0; c < w.numChannels; ++c)
        {
            const auto& wc = w.channelData[(size_t) c];
            const auto& rc = r.channelData[(size_t) c];
            ASSERT_EQ (rc.size(), wc.size());
            size_t mismatches = 0;

            // At most five failures are added per channel; later mismatches are still counted but
            // not reported.
            for (size_t f = 0; f < wc.size(); ++f)
                if (floatBits (rc[f]) != floatBits (referenceReadBack (wc[f], w.storageBitDepth)) && mismatches++ < 5)
                    ADD_FAILURE() << "channel " << c << " frame " << f << ": wrote " << wc[f] << ", read " << rc[f]
                                  << ", expected " << referenceReadBack (wc[f], w.storageBitDepth);
        }
    }

    for (size_t i = 0; i < written.regions.size(); ++i)
    {
        SCOPED_TRACE ("region " + std::to_string (i));
        const auto& w = written.regions[i];
        const auto& r = read.regions[i];
        EXPECT_EQ (r.keyLow, w.keyLow);
        EXPECT_EQ (r.keyHigh, w.keyHigh);
        EXPECT_EQ (r.velocityLow, w.velocityLow);
        EXPECT_EQ (r.velocityHigh, w.velocityHigh);
        EXPECT_EQ (r.sampleIndex, w.sampleIndex);
        EXPECT_EQ (r.releaseSampleIndex, -1);
        EXPECT_EQ (r.coarseTuneSemitones, w.coarseTuneSemitones);
        // Every float of the region is compared by bit pattern, including the edge multipliers.
        const float lyr::BankRegion::*floats[] = {
            &lyr::BankRegion::tuneCents,
            &lyr::BankRegion::gainDb,
            &lyr::BankRegion::volumeEnvelopeAttackMultiplier,
            &lyr::BankRegion::volumeEnvelopeDecayMultiplier,
            &lyr::BankRegion::volumeEnvelopeSustainMultiplier,
            &lyr::BankRegion::volumeEnvelopeReleaseMultiplier,
            &lyr::BankRegion::filterEnvelopeAttackMultiplier,
            &lyr::BankRegion::filterEnvelopeDecayMultiplier,
            &lyr::BankRegion::filterEnvelopeSustainMultiplier,
            &lyr::BankRegion::filterEnvelopeReleaseMultiplier,
        };

        for (auto field : floats)
            EXPECT_EQ (floatBits (r.*field), floatBits (w.*field));
    }
}
} // namespace lyr::test
