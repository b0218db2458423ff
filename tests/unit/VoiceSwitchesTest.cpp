// What a player hears of switches inside a note at the voice engine: a jump of the
// filter cutoff, and the onset of a key played above its sample's root.
//
// A click is judged by the largest second difference (a high-pass rising 12 dB per
// octave) around the switch, against the same span of renders that hold either side
// of the switch throughout.

#include "engine/CutoffGlide.h"
#include "engine/OnsetRamp.h"
#include "engine/VoiceFilter.h"
#include "support/SyntheticBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using lyr::test::EngineRig;
using lyr::test::makeBank;
using lyr::test::makeRegion;
using lyr::test::makeSample;

namespace
{
constexpr double rate = 48000.0;

juce::MidiMessage on (int note, int velocity = 100)
{
    return juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity);
}

// A looped tone of twelve harmonics of 240 Hz: a filter has work at every cutoff, and
// nothing above 3 kHz hides a click.
std::unique_ptr<lyr::SampleBank> brightToneBank()
{
    std::vector<float> v (48000);
    for (size_t i = 0; i < v.size(); ++i)
    {
        double x = 0.0;
        for (int k = 1; k <= 12; ++k)
            x += std::sin (2.0 * 3.14159265358979323846 * 0.005 * k * (double) i) / k;
        v[i] = 0.5f * (float) x;
    }

    return makeBank ({ lyr::test::withLoop (makeSample (std::move (v)), 0, 48000, 2000) }, { makeRegion (0, 127) });
}

lyr::VoiceEngineSettings filteredSettings()
{
    auto s = lyr::test::transparentSettings();
    s.amplitudeEnvelope = { 2.0f, 1.0f, 1.0f, 30.0f, 0, 0, 0, 0.0f };
    s.filterEnabled = true;
    s.filterType = 1;
    s.filterQ = 1.0f;
    return s;
}

float largestCurvature (const std::vector<float>& x, int from, int to)
{
    float largest = 0.0f;
    for (int i = std::max (from, 2); i < std::min (to, (int) x.size()); ++i)
        largest = std::max (largest, std::abs (x[(size_t) i] - 2.0f * x[(size_t) i - 1] + x[(size_t) i - 2]));
    return largest;
}

constexpr int clickWindow = 960; // 20 ms

double clickScoreDb (const std::vector<float>& switched, const std::vector<float>& before, const std::vector<float>& after, int at)
{
    const float steady = std::max (largestCurvature (before, at - clickWindow, at + clickWindow),
                                   largestCurvature (after, at - clickWindow, at + clickWindow));
    return 20.0 * std::log10 (largestCurvature (switched, at - 4, at + clickWindow) / std::max (1.0e-9f, steady));
}

// A chord held while the settings change from `first` to `second` at sample `at`.
std::vector<float> holdThrough (const lyr::VoiceEngineSettings& first, const lyr::VoiceEngineSettings& second, int at, int total)
{
    EngineRig rig (brightToneBank());
    auto out = rig.render (at, first, { { 0, on (48) }, { 0, on (55) }, { 0, on (60) } });
    const auto rest = rig.render (total - at, second);
    out.insert (out.end(), rest.begin(), rest.end());
    return out;
}
} // namespace

TEST (CutoffGlide, takesPlainStepsAtOnceAndGlidesLargerOnesInOctavesToTheNewBase)
{
    struct Case
    {
        float fromHz, toHz;
        bool glides;
    };

    const Case cases[] = {
        { 1000.0f, 1000.0f * std::exp2 (0.5f), false }, // a block of a fast automated sweep
        { 1000.0f, 1000.0f * std::exp2 (-0.45f), false },
        { 1000.0f, 1000.0f * std::exp2 (0.6f), true },
        { 8000.0f, 300.0f, true },
        { 300.0f, 8000.0f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.fromHz) + " Hz to " + std::to_string (c.toHz) + " Hz");
        lyr::CutoffGlide glide;
        glide.prepare (rate);
        glide.retarget (c.fromHz);
        EXPECT_FALSE (glide.isGliding()) << "a voice's first cutoff is taken at once";

        glide.retarget (c.toHz);
        EXPECT_EQ (glide.getBaseHz(), c.toHz);
        ASSERT_EQ (glide.isGliding(), c.glides);

        if (! c.glides)
        {
            EXPECT_EQ (glide.next(), 0.0f);
            continue;
        }

        // From just short of the old cutoff to the new one, evenly, in 5 ms.
        const int length = (int) std::lround (rate * lyr::CutoffGlide::glideSeconds);
        const float jump = std::log2 (c.fromHz / c.toHz);
        std::vector<float> offsets ((size_t) length);
        glide.next (offsets.data(), length);

        EXPECT_NEAR (offsets[0], jump * (float) (length - 1) / (float) length, 1.0e-5f);
        for (int i = 1; i < length; ++i)
            EXPECT_NEAR (offsets[(size_t) i] - offsets[(size_t) i - 1], -jump / (float) length, 1.0e-5f) << i;

        EXPECT_EQ (offsets.back(), 0.0f);
        EXPECT_FALSE (glide.isGliding());
        EXPECT_EQ (glide.next(), 0.0f);
    }
}

TEST (CutoffGlide, aStepDuringAGlideCarriesOnFromWhereTheCutoffStands)
{
    lyr::CutoffGlide glide;
    glide.prepare (rate);
    glide.retarget (8000.0f);
    glide.retarget (500.0f); // four octaves down
    for (int i = 0; i < 60; ++i)
        glide.next();

    // A quarter of the way: 8000 x 2^-1 stands; a small step from here still glides,
    // from that place.
    const float standingHz = 500.0f * std::exp2 (4.0f * 180.0f / 240.0f);
    glide.retarget (520.0f);
    ASSERT_TRUE (glide.isGliding());
    EXPECT_NEAR (520.0f * std::exp2 (glide.next()), standingHz * std::exp2 (-(std::log2 (standingHz / 520.0f)) / 240.0f), 0.5f);
}

TEST (SamplerVoice, aCutoffJumpMidNoteScoresNoMoreThanEitherSideOfIt)
{
    using S = lyr::VoiceEngineSettings;

    struct Case
    {
        const char* name;
        void (*tune) (S&);
        float fromHz, toHz;
    };

    const Case cases[] = {
        { "low-pass down", [] (S&) {}, 8000.0f, 300.0f },
        { "low-pass up", [] (S&) {}, 300.0f, 8000.0f },
        { "low-pass an octave down, resonant", [] (S& s) { s.filterQ = 6.0f; }, 4000.0f, 2000.0f },
        { "high-pass up", [] (S& s) { s.filterType = 2; }, 100.0f, 5000.0f },
        { "band-pass down", [] (S& s) { s.filterType = 3; }, 6000.0f, 400.0f },
        { "low-pass under its envelope", [] (S& s) {
             s.filterEnvelopeAmountOctaves = 1.5f;
             s.filterEnvelope = { 5.0f, 400.0f, 0.3f, 100.0f, 1, 1, 1, 0.0f };
         },
          9000.0f, 500.0f },
    };

    const int at = 2048 + 37, total = at + 2400;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto from = filteredSettings(), to = filteredSettings();
        c.tune (from);
        c.tune (to);
        from.filterCutoffHz = c.fromHz;
        to.filterCutoffHz = c.toHz;

        const double score = clickScoreDb (holdThrough (from, to, at, total), holdThrough (from, from, at, total),
                                           holdThrough (to, to, at, total), at);
        RecordProperty (c.name, std::to_string (score));
        EXPECT_LE (score, 3.0);
    }
}

TEST (SamplerVoice, automationStepsOfUpToHalfAnOctaveReachTheFilterAtOnce)
{
    // A filter is linear: the voice filtered as it plays equals the unfiltered voice
    // through one filter whose cutoff steps where the settings step. Block-wise
    // automation keeps exactly that behaviour.
    const float cutoffs[] = { 2000.0f, 2000.0f * std::exp2 (0.45f), 2000.0f, 2000.0f * std::exp2 (-0.45f), 1100.0f };
    const int block = 512;

    EngineRig filtered (brightToneBank()), plain (brightToneBank());
    lyr::VoiceFilter reference;
    reference.prepare (rate);
    reference.setResonance (1.0f);

    double worst = 0.0, loudest = 0.0;

    for (size_t b = 0; b < std::size (cutoffs); ++b)
    {
        auto settings = filteredSettings();
        settings.filterCutoffHz = cutoffs[b];
        auto open = settings;
        open.filterEnabled = false;

        std::vector<std::pair<int, juce::MidiMessage>> events;
        if (b == 0)
            events = { { 0, on (60) } };

        const auto got = filtered.render (block, settings, events);
        auto expected = plain.render (block, open, events);
        reference.setCutoffFrequency (cutoffs[b]);
        for (auto& x : expected)
            x = reference.processSample (0, x);

        for (int i = 0; i < block; ++i)
        {
            worst = std::max (worst, (double) std::abs (got[(size_t) i] - expected[(size_t) i]));
            loudest = std::max (loudest, (double) std::abs (expected[(size_t) i]));
        }
    }

    EXPECT_GT (loudest, 0.1);
    EXPECT_LE (worst, 1.0e-6);
}

TEST (SamplerVoice, keysAboveTheRootFadeInOverTheirOnsetRampAndOthersStartAsBefore)
{
    // A constant sample shows the voice's own gain: full from the first sample at and
    // below the root; a raised-cosine rise above it, the longer the faster the sample
    // plays, up to 2.5 ms from an octave up.
    struct Case
    {
        int note;
        double standardPitchRatio;
        int rampSamples;
    };

    const Case cases[] = {
        { 48, 1.0, 0 },
        { 60, 1.0, 0 },
        { 60, 1.008, 0 }, // a standard pitch a few cents sharp
        { 66, 1.0, (int) std::lround (120.0 * (std::sqrt (2.0) - 1.0)) },
        { 72, 1.0, 120 },
        { 84, 1.0, 120 },
        { 67, std::exp2 (5.0 / 12.0), 120 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("key " + std::to_string (c.note) + ", standard pitch ratio " + std::to_string (c.standardPitchRatio));
        auto settings = lyr::test::transparentSettings();
        settings.standardPitchRatio = c.standardPitchRatio;
        EngineRig rig (makeBank ({ makeSample (lyr::test::constantWave (48000, 1.0f)) }, { makeRegion (0, 127) }));
        const auto out = rig.render (400, settings, { { 0, on (c.note) } });

        for (int i = 0; i < 400; ++i)
        {
            const double expected = i < c.rampSamples ? 0.5 - 0.5 * std::cos (3.14159265358979323846 * (i + 1) / c.rampSamples) : 1.0;
            ASSERT_NEAR (out[(size_t) i], expected, 1.0e-6) << "sample " << i;
        }
    }
}
