// The run-wise voice render against its plain per-sample form, the voice filter
// against JUCE's state-variable filter and the envelope's array fill and skip against
// its sample-by-sample output: each within a millionth of full scale.

#include "engine/SamplerVoice.h"
#include "engine/VoiceFilter.h"
#include "engine/readkernels/TableReads.h"
#include "shared/SampleBank.h"
#include "support/SyntheticBank.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

namespace
{
// One millionth of full scale, the bound shared by every comparison in this file.
constexpr double tolerance = 1.0e-6;

// A tone with some noise on it, so every reader and the filter have work to do.
std::vector<float> material (int frames, double cyclesPerFrame, unsigned seed)
{
    // A 0.7 sine plus 0.2 of seeded noise, so peaks stay within 0.9 and each seed gives a
    // repeatable buffer.
    auto v = lyr::test::sineWave (frames, cyclesPerFrame, 0.7f);
    const auto n = lyr::test::noiseWave (frames, seed, 0.2f);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] += n[i];
    return v;
}
} // namespace

TEST (VoiceFilter, followsJuceStateVariableFilterWithinAMillionth)
{
    using Juce = juce::dsp::StateVariableTPTFilterType;
    using Ours = lyr::VoiceFilter::Response;

    // One filter scenario: the matching JUCE and local responses, the resonance, the sample rate
    // and a cutoff that stays fixed or glides.
    struct Case
    {
        Juce juceType;
        Ours type;
        float resonance;
        double rate;
        float fromHz, toHz; // the cutoff glides per sample from one to the other; equal: fixed
    };

    const Case cases[] = {
        { Juce::lowpass, Ours::lowPass, 0.7f, 48000.0, 1000.0f, 1000.0f },
        { Juce::highpass, Ours::highPass, 0.2f, 44100.0, 20.0f, 20.0f },
        { Juce::bandpass, Ours::bandPass, 12.0f, 96000.0, 5000.0f, 5000.0f },
        { Juce::lowpass, Ours::lowPass, 3.0f, 48000.0, 22800.0f, 22800.0f }, // 0.475 of the rate
        { Juce::lowpass, Ours::lowPass, 0.7f, 48000.0, 20.0f, 22800.0f },
        { Juce::highpass, Ours::highPass, 5.0f, 44100.0, 18000.0f, 40.0f },
        { Juce::bandpass, Ours::bandPass, 1.0f, 48000.0, 300.0f, 9000.0f },
    };

    // Different frequencies and seeds on the two channels, so any mixing of their filter states
    // shows up as an error.
    const auto left = material (4000, 0.013, 1);
    const auto right = material (4000, 0.031, 2);

    for (const auto& c : cases)
    {
        juce::dsp::StateVariableTPTFilter<float> reference;
        // Stereo at the case's rate with a 512-sample block size, processed one sample at a time
        // below.
        reference.prepare ({ c.rate, 512, 2 });
        reference.setType (c.juceType);
        reference.setResonance (c.resonance);
        reference.setCutoffFrequency (c.fromHz);

        lyr::VoiceFilter perSample, perRun;
        // Both local filters start identical; perSample is stepped beside the library, and perRun
        // is driven through the run interface afterwards.
        for (auto* f : { &perSample, &perRun })
        {
            f->prepare (c.rate);
            f->setType (c.type);
            f->setResonance (c.resonance);
            f->setCutoffFrequency (c.fromHz);
        }

        const bool moving = c.fromHz != c.toHz;
        std::vector<float> runLeft (left), runRight (right);
        std::vector<float> referenceLeft (left.size()), referenceRight (right.size());
        double worst = 0.0;

        for (size_t i = 0; i < left.size(); ++i)
        {
            if (moving)
            {
                // An exponential glide across the whole buffer: halfway from 20 Hz to 22800 Hz the
                // cutoff is the geometric mean, about 675 Hz.
                const float hz = c.fromHz * std::pow (c.toHz / c.fromHz, (float) i / (float) left.size());
                // The reference and perSample receive the same cutoff at each index; perRun keeps
                // fromHz until its coefficients are filled per run below.
                reference.setCutoffFrequency (hz);
                perSample.setCutoffFrequency (hz);
            }

            referenceLeft[i] = reference.processSample (0, left[i]);
            referenceRight[i] = reference.processSample (1, right[i]);
            // Left then right at each index, the same order as the library calls, so the
            // per-channel states advance in step.
            worst = std::max (worst, (double) std::abs (referenceLeft[i] - perSample.processSample (0, left[i])));
            worst = std::max (worst, (double) std::abs (referenceRight[i] - perSample.processSample (1, right[i])));
        }

        EXPECT_LE (worst, tolerance) << "resonance " << c.resonance << ", " << c.fromHz << " to " << c.toHz << " Hz";

        if (moving)
        {
            // The run form with a coefficient pair per sample, in runs of up to 64 of
            // uneven lengths, follows the library's per-sample cutoff just as closely.
            double worstRun = 0.0;
            float cutoffs[64], gs[64], hs[64];

            // Run lengths follow (length * 37 + 11) % 64 + 1, which stays between 1 and 64: 1,
            // then 49, then 33, and so on.
            for (size_t start = 0, length = 1; start < left.size(); start += length, length = (length * 37 + 11) % 64 + 1)
            {
                // The final run is clipped to the samples that remain.
                const int count = (int) std::min (length, left.size() - start);

                for (int k = 0; k < count; ++k)
                    cutoffs[k] = c.fromHz * std::pow (c.toHz / c.fromHz, (float) (start + (size_t) k) / (float) left.size());

                // Fills one g and h per sample from the cutoffs; both channels then consume the
                // same arrays in place on their own buffers.
                perRun.coefficientsForRun (cutoffs, gs, hs, count);
                perRun.processRun (0, runLeft.data() + start, gs, hs, count);
                perRun.processRun (1, runRight.data() + start, gs, hs, count);
            }

            for (size_t i = 0; i < left.size(); ++i)
            {
                worstRun = std::max (worstRun, (double) std::abs (referenceLeft[i] - runLeft[i]));
                worstRun = std::max (worstRun, (double) std::abs (referenceRight[i] - runRight[i]));
            }

            EXPECT_LE (worstRun, tolerance) << "run form, resonance " << c.resonance << ", " << c.fromHz << " to " << c.toHz << " Hz";
        }

        if (! moving)
        {
            // The run form (the state-space one) keeps each channel's state apart, and
            // follows the per-sample one and the library within a millionth, in runs of
            // the voice's length and in long ones.
            perRun.processRun (0, runLeft.data(), 1500);
            perRun.processRun (1, runRight.data(), (int) runRight.size());
            for (size_t start = 1500; start < runLeft.size(); start += 64)
                perRun.processRun (0, runLeft.data() + start, (int) std::min<size_t> (64, runLeft.size() - start));

            // A fresh filter, since perSample has already consumed the input and its state cannot
            // be replayed.
            lyr::VoiceFilter again;
            again.prepare (c.rate);
            again.setType (c.type);
            again.setResonance (c.resonance);
            again.setCutoffFrequency (c.fromHz);
            double worstRun = 0.0;

            for (size_t i = 0; i < left.size(); ++i)
            {
                worstRun = std::max (worstRun, (double) std::abs (runLeft[i] - again.processSample (0, left[i])));
                worstRun = std::max (worstRun, (double) std::abs (runRight[i] - again.processSample (1, right[i])));
                // The run output is also held to the library reference, not only to the local
                // per-sample form.
                worstRun = std::max (worstRun, (double) std::abs (runLeft[i] - referenceLeft[i]));
                worstRun = std::max (worstRun, (double) std::abs (runRight[i] - referenceRight[i]));
            }

            EXPECT_LE (worstRun, tolerance) << "run form, resonance " << c.resonance << ", " << c.fromHz << " Hz";
        }
    }
}

TEST (VoiceFilter, steadyRunsFollowEachSampleAcrossUnevenRunsAndChangesBetweenThem)
{
    // Runs of every length from 1 to 64 (the four-sample form's whole turns, its last
    // few samples, and runs too short for it), with the cutoff, the resonance or the
    // type changed before some of them: each run must use the coefficients of its own
    // time, never those of the run before.
    using Ours = lyr::VoiceFilter::Response;
    const auto input = material (6000, 0.013, 9);
    lyr::VoiceFilter perRun, perSample;
    for (auto* f : { &perRun, &perSample })
    {
        f->prepare (48000.0);
        f->setType (Ours::lowPass);
        f->setResonance (0.9f);
        f->setCutoffFrequency (2000.0f);
    }

    std::vector<float> run (input);
    double worst = 0.0;
    int turn = 0;

    // Run lengths follow (length * 29 + 7) % 64 + 1, starting 1, 37, ..., and turn counts the runs
    // that decide the changes below.
    for (size_t start = 0, length = 1; start < input.size(); start += length, length = (length * 29 + 7) % 64 + 1, ++turn)
    {
        const int count = (int) std::min (length, input.size() - start);
        const Ours types[] = { Ours::lowPass, Ours::bandPass, Ours::highPass };

        for (auto* f : { &perRun, &perSample })
        {
            if (turn % 3 == 1)
                f->setCutoffFrequency (300.0f + 97.0f * (float) (turn % 50));
            if (turn % 7 == 2)
                f->setResonance (0.5f + 0.25f * (float) (turn % 5));
            if (turn % 11 == 5)
                f->setType (types[turn % 3]);
        }

        // Only channel 0 is used; the changes apply to both filters before the run, so they must
        // take effect at its first sample.
        perRun.processRun (0, run.data() + start, count);
        for (int i = 0; i < count; ++i)
            worst = std::max (worst, (double) std::abs (run[start + (size_t) i] - perSample.processSample (0, input[start + (size_t) i])));
    }

    EXPECT_LE (worst, tolerance);
}

TEST (VoiceFilter, rationalTangentFollowsTheLibraryOverTheCutoffRange)
{
    // Up to 0.475 of the rate, the highest cutoff a voice sets.
    double worst = 0.0;
    for (int i = 1; i <= 100000; ++i)
    {
        // x runs up to 0.475 pi; i starts at 1 because at x = 0 both tangents are zero and the
        // ratio is undefined.
        const double x = 0.475 * 3.14159265358979323846 * (double) i / 100000.0;
        worst = std::max (worst, std::abs (lyr::fastTangent (x) / std::tan (x) - 1.0));
    }

    // The relative error must stay below 1e-12 across the whole range.
    EXPECT_LT (worst, 1.0e-12);
}

TEST (VoiceFilter, fastExp2EqualsTheLibraryToTheBit)
{
    // The span of envelope octaves a cutoff can take and past it, integers and the
    // halfway points between them (where the split into 2^n and 2^f turns) included,
    // then the ends of its range.
    for (int i = -400000; i <= 400000; ++i)
    {
        // Steps of 0.00005 from -20 to 20 land on every integer and half-integer, and the result
        // must equal std::exp2 exactly, not merely within a tolerance.
        const float x = (float) i * (20.0f / 400000.0f);
        EXPECT_EQ (lyr::fastExp2 (x), std::exp2 (x)) << x;
    }

    // The ends of the range, negative zero and a tiny positive value are checked for the same
    // exact equality.
    for (const float x : { -126.0f, -125.5f, -0.0f, 1.0e-30f, 125.5f, 126.0f })
        EXPECT_EQ (lyr::fastExp2 (x), std::exp2 (x)) << x;
}

TEST (EnvelopeGenerator, arrayFillGivesTheSameValuesAsSampleBySample)
{
    // One envelope scenario, with an optional note-off time and an optional mid-note sustain
    // change.
    struct Case
    {
        lyr::EnvelopeSettings settings;
        int noteOffAt;    // -1: held
        int newSustainAt; // -1: none
        float newSustain;
    };

    // The decay curve is set to 1 - curve, so each case pairs one attack shape with the other
    // decay shape.
    const auto make = [] (float a, float d, float s, float r, int curve, float minimum) {
        lyr::EnvelopeSettings e;
        e.attackMs = a;
        e.decayMs = d;
        e.sustainLevel = s;
        e.releaseMs = r;
        e.attackCurve = curve;
        e.decayCurve = 1 - curve;
        e.releaseCurve = curve;
        e.releaseMinimumLevel = minimum;
        return e;
    };

    const Case cases[] = {
        { make (5.0f, 120.0f, 0.8f, 150.0f, 1, 0.0f), 4000, -1, 0.0f },
        { make (0.0f, 0.0f, 0.5f, 0.0f, 0, 0.0f), 300, -1, 0.0f },
        { make (30.0f, 40.0f, 0.6f, 50.0f, 0, 0.3f), 2000, 1000, 0.2f },
        { make (30.0f, 40.0f, 0.6f, 50.0f, 1, 0.7f), 800, -1, 0.0f },    // release below the minimum: fade
        { make (100.0f, 10.0f, 1.0f, 20.0f, 1, 0.0f), 1000, 500, 0.4f }, // note off mid-attack
        { make (3.0f, 60.0f, 0.3f, 1000.0f, 1, 0.0f), -1, 3000, 0.9f },
    };

    // The chunk sizes repeat in a cycle; none exceeds 200, the size of the buffers below.
    const int chunks[] = { 1, 64, 3, 17, 64, 200, 5 };

    for (const auto& c : cases)
    {
        // Four generators on identical settings: one steps sample by sample as the reference, and
        // the others use render, renderUntilIdle and skip.
        lyr::EnvelopeGenerator one, filled, untilIdle, skipping;
        for (auto* e : { &one, &filled, &untilIdle, &skipping })
        {
            e->prepare (48000.0);
            e->trigger (c.settings);
        }

        int t = 0;
        bool untilIdleDone = false;
        double worst = 0.0;

        for (int k = 0; t < 12000; ++k)
        {
            int n = chunks[k % (int) std::size (chunks)];
            // Events land between chunks, as they land between spans in the voice.
            for (int at : { c.noteOffAt, c.newSustainAt })
                if (at > t && at < t + n)
                    n = at - t;

            for (auto* e : { &one, &filled, &untilIdle, &skipping })
            {
                // Events reach all four generators before the chunk, keeping them in step.
                if (t == c.noteOffAt)
                    e->noteOff();
                if (t == c.newSustainAt)
                {
                    auto s = c.settings;
                    s.sustainLevel = c.newSustain;
                    e->setParameters (s);
                }
            }

            float expected[200], got[200], gotUntilIdle[200];
            int idleAfter = -1;
            for (int i = 0; i < n; ++i)
            {
                expected[i] = one.nextSample();
                // idleAfter counts the samples up to and including the one after which the
                // reference first reports idle, which is the count renderUntilIdle must return.
                if (idleAfter < 0 && one.isIdle())
                    idleAfter = i + 1;
            }

            filled.render (got, n);

            for (int i = 0; i < n; ++i)
                worst = std::max (worst, (double) std::abs (expected[i] - got[i]));

            EXPECT_EQ (filled.getStage(), one.getStage());
            // Stage and value must match exactly after an array fill, not merely within the
            // tolerance.
            EXPECT_EQ (filled.getValue(), one.getValue());

            // Skipping lands on the same stage and, within the tolerance, the same level.
            skipping.skip (n);
            EXPECT_EQ (skipping.getStage(), one.getStage()) << "at sample " << t;
            worst = std::max (worst, (double) std::abs (skipping.getValue() - one.getValue()));

            if (! untilIdleDone)
            {
                // Once this generator has gone idle it is not driven again, so its output is
                // checked only while it still sounds.
                const int written = untilIdle.renderUntilIdle (gotUntilIdle, n);
                EXPECT_EQ (written, idleAfter < 0 ? n : idleAfter) << "at sample " << t;
                for (int i = 0; i < written; ++i)
                    worst = std::max (worst, (double) std::abs (expected[i] - gotUntilIdle[i]));
                untilIdleDone = untilIdle.isIdle();
            }

            t += n;
        }

        EXPECT_LE (worst, tolerance);
        // Every case with a note-off must be idle by 12000 samples; the held case is exempt.
        EXPECT_TRUE (c.noteOffAt < 0 || one.isIdle());
    }
}

TEST (EnvelopeGenerator, stageValuesFollowTheirDividedFormWithinAMillionth)
{
    // The fraction k / length and the curve's 1 - e^-5 are taken by multiplying with
    // kept reciprocals; the values stay those of the plain divisions.
    struct Case
    {
        float attackMs;
        int curve;
        double rate;
    };

    const Case cases[] = { { 5.0f, 1, 48000.0 }, { 5.0f, 0, 48000.0 }, { 333.3f, 1, 44100.0 }, { 333.3f, 0, 96000.0 }, { 2000.0f, 1, 48000.0 }, { 0.07f, 0, 44100.0 } };

    for (const auto& c : cases)
    {
        lyr::EnvelopeSettings settings;
        settings.attackMs = c.attackMs;
        settings.attackCurve = c.curve;

        lyr::EnvelopeGenerator envelope;
        envelope.prepare (c.rate);
        envelope.trigger (settings);
        // The attack's length in samples, the denominator that the reference values below divide
        // by.
        const int length = envelope.stageLengthFor (c.attackMs);
        // e^(-5 / length) per sample, so after length samples the decay term reaches e^-5.
        const double factor = std::exp (-5.0 / (double) length);
        double decay = 1.0;
        double worst = 0.0;

        for (int k = 1; k < length; ++k)
        {
            decay *= factor;
            // The constant is 1 - e^-5, which scales the curved attack to reach 1 at the end of
            // its stage; the linear attack is k / length.
            const float divided = c.curve != 0 ? (float) ((1.0 - decay) / 0.99326205300091453)
                                               : std::clamp ((float) k / (float) length, 0.0f, 1.0f);
            worst = std::max (worst, (double) std::abs (envelope.nextSample() - divided));
        }

        EXPECT_LE (worst, tolerance) << c.attackMs << " ms";
        // The sample after the last attack step must be exactly 1.0.
        EXPECT_EQ (envelope.nextSample(), 1.0f);
    }
}

namespace
{
struct VoiceCase
{
    const char* name;
    int sampleKind; // 0 mono looped with crossfade, 1 stereo one-shot, 2 mono with rate segments, 3 8-bit stereo looped
    int outputChannels;
    int note;
    // Applied to baseSettings before both voices start.
    std::function<void (lyr::VoiceEngineSettings&)> tune;
    // The note-off time in samples from the start of the render.
    int releaseAt = 3000;
    int retriggerFadeAt = -1; // a retrigger fade of 300 samples from here
    // When set, this changes the shared settings at sample 2000, while the note sounds.
    std::function<void (lyr::VoiceEngineSettings&)> retuneAt2000 = nullptr;
};

std::unique_ptr<lyr::SampleBank> bankFor (int kind)
{
    using namespace lyr::test;
    // Kind 1 is a 2500-frame stereo one-shot at 44.1 kHz; kind 2 is a 32 kHz mono loop from 500 to
    // 5500 with two rate segments and a gap from 2000 to 2500; kind 3 is an 8-bit stereo loop from
    // 200 to 2600 with a 150-frame fade; any other kind is a 48 kHz mono loop from 1000 to 3000
    // with a 200-frame fade.
    switch (kind)
    {
        case 1:
            return makeBank ({ makeSample (material (2500, 0.011, 3), 44100.0, 60, 16, material (2500, 0.017, 4)) },
                             { makeRegion (0, 127) });
        case 2:
        {
            auto bank = makeBank ({ withLoop (makeSample (material (6000, 0.02, 5), 32000.0), 500, 5500, 0) },
                                  { makeRegion (0, 127) });
            bank->samples[0].rateSegments.push_back ({ 0.0, 2000.0, 30000.0, 36000.0, 0.0, 2000.0 });
            bank->samples[0].rateSegments.push_back ({ 2500.0, 5000.0, 20000.0, 16000.0, 2000.0, 2500.0 });
            return bank;
        }
        case 3:
            return makeBank ({ withLoop (makeSample (material (3000, 0.009, 6), 48000.0, 60, 8, material (3000, 0.023, 7)),
                                         200, 2600, 150) },
                             { makeRegion (0, 127) });
        default:
            return makeBank ({ withLoop (makeSample (material (4000, 0.015, 8), 48000.0), 1000, 3000, 200) },
                             { makeRegion (0, 127) });
    }
}

lyr::VoiceEngineSettings baseSettings()
{
    // Short envelopes so that a whole note fits in 8000 samples: a 3 ms attack is 144 samples, and
    // a 30 ms release from sample 3000 ends near 4440; the LFO stays off unless a case turns it
    // on.
    lyr::VoiceEngineSettings s;
    s.amplitudeEnvelope.attackMs = 3.0f;
    s.amplitudeEnvelope.decayMs = 20.0f;
    s.amplitudeEnvelope.sustainLevel = 0.7f;
    s.amplitudeEnvelope.releaseMs = 30.0f;
    s.filterEnvelope.attackMs = 10.0f;
    s.filterEnvelope.decayMs = 40.0f;
    s.filterEnvelope.sustainLevel = 0.3f;
    s.filterEnvelope.releaseMs = 20.0f;
    s.filterCutoffHz = 3000.0f;
    s.lfoEnabled = false;
    return s;
}
} // namespace

TEST (SamplerVoice, runWiseRenderMatchesThePerSampleFormWithinAMillionth)
{
    lyr::readkernels::preparePolyphaseWeightTables();
    using S = lyr::VoiceEngineSettings;

    const VoiceCase cases[] = {
        { "linear, filter off", 0, 2, 60, [] (S& s) { s.filterEnabled = false; } },
        { "linear, fixed low-pass", 0, 2, 67, [] (S&) {} },
        { "nearest, fixed high-pass, mono out", 0, 1, 55, [] (S& s) { s.sampleInterpolationMode = 0; s.filterType = 2; } },
        { "linear, moving band-pass, sine LFO", 0, 2, 72,
          [] (S& s) { s.filterType = 3; s.filterEnvelopeAmountOctaves = 3.0f; s.lfoEnabled = true; s.lfoPmdCents = 40.0f; s.lfoAmd = 0.3f; } },
        { "linear, moving low-pass downward, velocity mode 1, triangle LFO with delay and steps", 0, 2, 48,
          [] (S& s) {
              s.filterEnvelopeAmountOctaves = -4.0f;
              s.filterVelocityMode = 1;
              s.filterVelocityMinimumPercent = 10.0f;
              s.lfoEnabled = true;
              s.lfoWaveform = 1;
              s.lfoDelayMs = 15.0f;
              s.lfoPitchQuantizationCents = 10;
              s.lfoPmdCents = 300.0f;
              s.lfoAmd = 1.0f;
              s.lfoRateHz = 12.0f;
          } },
        { "sine LFO on amplitude only, moving high-pass clamped at the top", 0, 2, 69,
          [] (S& s) {
              s.filterType = 2;
              s.filterCutoffHz = 15000.0f;
              s.filterEnvelopeAmountOctaves = 6.0f;
              s.filterQ = 8.0f;
              s.lfoEnabled = true;
              s.lfoPmdCents = 0.0f;
              s.lfoAmd = 0.8f;
              s.lfoRateHz = 9.0f;
          } },
        { "sine LFO on pitch only, moving low-pass clamped at the bottom", 1, 2, 52,
          [] (S& s) {
              s.filterCutoffHz = 60.0f;
              s.filterEnvelopeAmountOctaves = -5.0f;
              s.lfoEnabled = true;
              s.lfoPmdCents = 1200.0f;
              s.lfoAmd = 0.0f;
          } },
        { "linear, moving low-pass at resonance 12: a fast attack, then a slow decay whose cutoffs are interpolated", 0, 2,
          60,
          [] (S& s) {
              s.filterQ = 12.0f;
              s.filterCutoffHz = 2000.0f;
              s.filterEnvelopeAmountOctaves = 3.0f;
              s.filterEnvelope.attackMs = 2.0f;
              s.filterEnvelope.decayMs = 3000.0f;
          } },
        { "stereo one-shot to its end, linear, moving filter", 1, 2, 64,
          [] (S& s) { s.filterEnvelopeAmountOctaves = 2.0f; s.amplitudeEnvelope.releaseMs = 50.0f; }, 5000 },
        { "stereo one-shot into mono out, nearest", 1, 1, 58, [] (S& s) { s.sampleInterpolationMode = 0; } },
        { "rate segments, linear, LFO", 2, 2, 61, [] (S& s) { s.lfoEnabled = true; s.lfoPmdCents = 25.0f; } },
        { "rate segments, smoothing", 2, 2, 50, [] (S& s) { s.sampleInterpolationMode = 3; } },
        { "smoothing, moving filter", 0, 2, 70, [] (S& s) { s.sampleInterpolationMode = 3; s.filterEnvelopeAmountOctaves = 1.5f; } },
        { "16 taps above the source rate, moving filter, LFO", 0, 2, 79,
          [] (S& s) { s.sampleInterpolationMode = 2; s.filterEnvelopeAmountOctaves = 2.0f; s.lfoEnabled = true; s.lfoPmdCents = 30.0f; } },
        { "16 taps below the source rate", 3, 2, 45, [] (S& s) { s.sampleInterpolationMode = 2; } },
        { "16 taps two octaves above the source rate, fixed step", 0, 2, 84, [] (S& s) { s.sampleInterpolationMode = 2; } },
        { "16 taps stereo loop above the source rate, LFO", 3, 2, 70,
          [] (S& s) { s.sampleInterpolationMode = 2; s.lfoEnabled = true; s.lfoPmdCents = 30.0f; } },
        { "FIR 32 stereo one-shot above its 44.1 kHz source rate, fixed step", 1, 2, 67, [] (S& s) { s.sampleFirOrder = 32; },
          5000 },
        { "FIR 32 stereo, moving filter", 3, 2, 66, [] (S& s) { s.sampleFirOrder = 32; s.filterEnvelopeAmountOctaves = 2.5f; } },
        { "FIR 8 with rate segments", 2, 2, 62, [] (S& s) { s.sampleFirOrder = 8; } },
        { "16 taps mono loop and crossfade, LFO swinging across the source rate", 0, 2, 59,
          [] (S& s) { s.sampleInterpolationMode = 2; s.lfoEnabled = true; s.lfoPmdCents = 150.0f; s.lfoRateHz = 9.0f; } },
        { "16 taps stereo one-shot to its last frames, LFO", 1, 2, 57,
          [] (S& s) { s.sampleInterpolationMode = 2; s.lfoEnabled = true; s.lfoPmdCents = 20.0f; }, 5000 },
        { "FIR 1 mono loop and crossfade", 0, 2, 53, [] (S& s) { s.sampleFirOrder = 1; } },
        { "FIR 8 stereo one-shot to its end, mono out", 1, 1, 55, [] (S& s) { s.sampleFirOrder = 8; }, 5000 },
        { "FIR 32 stereo loop below the source rate", 3, 2, 57, [] (S& s) { s.sampleFirOrder = 32; } },
        { "FIR 32 mono at the source rate", 0, 2, 60, [] (S& s) { s.sampleFirOrder = 32; s.filterEnabled = false; } },
        { "requantised 8-bit stereo, envelope quantised", 3, 2, 60,
          [] (S& s) { s.sampleBitDepth = 6; s.envelopeQuantizationLevels = 9; } },
        { "requantised with smoothing", 0, 2, 57, [] (S& s) { s.sampleBitDepth = 10; s.sampleInterpolationMode = 3; } },
        { "retrigger fade, curved", 0, 2, 60, [] (S& s) { s.filterEnvelopeAmountOctaves = 1.0f; }, -1, 1700 },
        { "retrigger fade, linear, after release", 3, 2, 63, [] (S&) {}, 1200, 1500 },
        { "release to a minimum level and its final fade", 0, 2, 60,
          [] (S& s) { s.amplitudeEnvelope.releaseMinimumLevel = 0.4f; s.amplitudeEnvelope.releaseCurve = 0; } },
        { "cutoff jump mid-note: the glide", 0, 2, 60, [] (S& s) { s.filterCutoffHz = 300.0f; }, 3000, -1,
          [] (S& s) { s.filterCutoffHz = 9000.0f; } },
        { "cutoff jump mid-note under the filter envelope, across its attack", 1, 2, 64,
          [] (S& s) { s.filterCutoffHz = 8000.0f; s.filterEnvelopeAmountOctaves = -2.0f; s.filterEnvelope.attackMs = 50.0f; }, 3000, -1,
          [] (S& s) { s.filterCutoffHz = 500.0f; } },
        { "settings change mid-note: mode, filter type and amount, sustain", 0, 2, 60,
          [] (S& s) { s.sampleInterpolationMode = 3; s.lfoEnabled = true; s.lfoPmdCents = 10.0f; }, 3500, -1,
          [] (S& s) {
              s.sampleInterpolationMode = 1;
              s.filterType = 2;
              s.filterEnvelopeAmountOctaves = 2.0f;
              s.amplitudeEnvelope.sustainLevel = 0.4f;
              s.standardPitchRatio = 1.03;
          } },
    };

    // Span lengths as a host's blocks and MIDI events cut them, one sample included.
    const int spans[] = { 1, 37, 64, 65, 128, 1, 2, 200, 511, 3, 64 };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto bank = bankFor (c.sampleKind);
        auto settings = baseSettings();
        c.tune (settings);

        // Two voices on the same bank, region, key and settings: one renders run-wise and the
        // other per sample, and they must agree.
        lyr::SamplerVoice runWise, perSample;
        for (auto* v : { &runWise, &perSample })
        {
            // 48 kHz with a 512-sample block; the longest span below is 511, so no render exceeds
            // the prepared size.
            v->prepare (48000.0, 512);
            v->start (bank.get(), &bank->regions[0], 1, c.note, 0.8f, 7, settings);
        }

        // 8000 samples leave room for a release starting at 5000 to finish within the buffer.
        const int total = 8000;
        juce::AudioBuffer<float> a (c.outputChannels, total), b (c.outputChannels, total);
        a.clear();
        b.clear();
        int t = 0;

        for (int k = 0; t < total; ++k)
        {
            int n = std::min (spans[k % (int) std::size (spans)], total - t);
            // As in the envelope test, spans end at the release, the retrigger fade and sample
            // 2000, so each of these lands on a span start.
            for (int at : { c.releaseAt, c.retriggerFadeAt, 2000 })
                if (at > t && at < t + n)
                    n = at - t;

            for (auto* v : { &runWise, &perSample })
            {
                if (t == c.releaseAt)
                    v->release();
                if (t == c.retriggerFadeAt)
                    v->startRetriggerFade (300, c.releaseAt == 1200 ? 0 : 1);
            }

            if (t == 2000 && c.retuneAt2000)
                c.retuneAt2000 (settings);

            runWise.render (a, t, n, settings);
            perSample.renderPerSample (b, t, n, settings);
            ASSERT_EQ (runWise.isActive(), perSample.isActive()) << "at sample " << t;
            ASSERT_EQ (runWise.hasSampleEnded(), perSample.hasSampleEnded()) << "at sample " << t;
            // The read positions must agree within 1e-9 frames, while the loudness values must
            // match exactly.
            EXPECT_NEAR (runWise.getPosition(), perSample.getPosition(), 1.0e-9) << "at sample " << t;
            EXPECT_EQ (runWise.currentLoudness(), perSample.currentLoudness()) << "at sample " << t;
            t += n;
        }

        double worst = 0.0, loudest = 0.0;
        for (int ch = 0; ch < c.outputChannels; ++ch)
            for (int i = 0; i < total; ++i)
            {
                worst = std::max (worst, (double) std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
                loudest = std::max (loudest, (double) std::abs (b.getSample (ch, i)));
            }

        EXPECT_LE (worst, tolerance);
        EXPECT_GT (loudest, 0.01);           // the case made sound
        EXPECT_FALSE (perSample.isActive()); // and ran to its end
    }
}
