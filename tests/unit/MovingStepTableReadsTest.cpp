// A voice whose pitch the LFO moves within a narrow range above its sample's root reads
// through the table of the range's top. What that changes against the exact reads, for
// full-scale noise and a harmonic tone at several keys and depths: its level against
// the signal, and where in the spectrum it lies (none of it in the passband).

#include "engine/SamplerVoice.h"
#include "engine/StretchedTableCache.h"
#include "engine/readkernels/TableReads.h"
#include "support/SyntheticBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

namespace lyr::test
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double rate = 48000.0;

// Sines of 0.5 / h at every h x `hz` from `lowest` up to `highest` Hz, at 48 kHz.
std::vector<float> harmonics (int frames, double hz, double lowest, double highest)
{
    std::vector<float> wave ((size_t) frames);
    for (int h = 1; h * hz <= highest; ++h)
        if (h * hz >= lowest)
            for (int i = 0; i < frames; ++i)
                wave[(size_t) i] += (float) (0.5 / h * std::sin (2.0 * pi * hz * h * i / rate));
    return wave;
}

// The part of x below `hz`: a 2047-tap Blackman-windowed sinc (its stopband, 150 Hz
// above, more than 70 dB down).
std::vector<double> lowPart (const std::vector<double>& x, double hz)
{
    constexpr int half = 1023;
    std::vector<double> kernel (2 * half + 1);
    double sum = 0.0;
    for (int j = -half; j <= half; ++j)
    {
        const double u = (double) (j + half) / (2.0 * half);
        const double window = 0.42 - 0.5 * std::cos (2.0 * pi * u) + 0.08 * std::cos (4.0 * pi * u);
        const double fc = hz / rate;
        const double sinc = j == 0 ? 2.0 * fc : std::sin (2.0 * pi * fc * j) / (pi * j);
        const auto at = (size_t) j + (size_t) half;
        kernel[at] = window * sinc;
        sum += kernel[at];
    }

    constexpr size_t span = 2 * (size_t) half;
    std::vector<double> y (x.size() > span ? x.size() - span : 0);
    for (size_t i = 0; i < y.size(); ++i)
        for (size_t k = 0; k < kernel.size(); ++k)
            y[i] += kernel[k] / sum * x[i + k];
    return y;
}

double rmsOf (const std::vector<double>& x)
{
    double s = 0.0;
    for (double v : x)
        s += v * v;
    return std::sqrt (s / (double) std::max<size_t> (x.size(), 1));
}

double decibels (double ratio)
{
    return 20.0 * std::log10 (std::max (ratio, 1.0e-15));
}

// dB against the signal: the whole difference and its parts below 10, 15 and 18 kHz;
// the largest difference of a sample; the levels (RMS) through the tables and exact;
// the tables the voice held at the end.
struct Difference
{
    double whole, below10, below15, below18, largest, tableLevel, exactLevel;
    int tablesInUse;
};

// The voice through the tables against its per-sample (exact) form over the second
// half second, once the table has filled; the parts below 10, 15 and 18 kHz with
// `bands`.
Difference differenceOf (const std::vector<float>& wave, int note, float depthCents, int mode, int order,
                         bool bands = false)
{
    auto bank = makeBank ({ withLoop (makeSample (wave, rate, 60, 24), 1000, (int) wave.size() - 1000, 100) },
                          { makeRegion (0, 127) });
    auto settings = transparentSettings();
    settings.sampleInterpolationMode = mode;
    settings.sampleFirOrder = order;
    settings.sampleBitDepth = 24;
    settings.lfoEnabled = true;
    settings.lfoRateHz = 5.0f;
    settings.lfoPmdCents = depthCents;
    settings.lfoAmd = 0.0f;

    readkernels::StretchedTableCache cache;
    SamplerVoice throughTables, perSample;
    throughTables.useStretchedTables (&cache);
    for (auto* v : { &throughTables, &perSample })
    {
        v->prepare (rate, 512);
        v->start (bank.get(), &bank->regions[0], 1, note, 0.8f, 1, settings);
    }

    constexpr int total = 48000, from = 24000;
    juce::AudioBuffer<float> a (2, total), b (2, total);
    a.clear();
    b.clear();
    for (int t = 0; t < total; t += 512)
    {
        const int n = std::min (512, total - t);
        cache.beginBlock (n);
        throughTables.render (a, t, n, settings);
        perSample.renderPerSample (b, t, n, settings);
    }

    std::vector<double> difference, signal, tableSignal;
    double largest = 0.0;
    for (int i = from; i < total; ++i)
    {
        difference.push_back ((double) a.getSample (0, i) - (double) b.getSample (0, i));
        signal.push_back ((double) b.getSample (0, i));
        tableSignal.push_back ((double) a.getSample (0, i));
        largest = std::max (largest, std::abs (difference.back()));
    }

    const double level = rmsOf (signal);
    auto below = [&] (double hz) { return bands ? decibels (rmsOf (lowPart (difference, hz)) / level) : 0.0; };
    return { decibels (rmsOf (difference) / level), below (10000.0), below (15000.0), below (18000.0), largest,
             rmsOf (tableSignal), level, cache.tablesInUse() };
}
} // namespace

TEST (MovingStepTableReads, leaveThePassbandAndRejectWhatFoldsBackAtLeastAsWell)
{
    readkernels::preparePolyphaseWeightTables();

    struct Reader
    {
        const char* name;
        int mode, order;
    };

    struct Key
    {
        int note;
        double step; // at the LFO's centre
    };

    const Reader readers[] = { { "16 taps", 2, 0 }, { "FIR 32", 1, 32 } };
    const Key keys[] = { { 61, std::exp2 (1.0 / 12.0) }, { 67, std::exp2 (7.0 / 12.0) }, { 76, std::exp2 (16.0 / 12.0) } };
    const float depths[] = { 5.0f, 12.0f, 20.0f, 24.0f };
    const auto noise = noiseWave (60000, 21, 0.99f);

    for (const auto& reader : readers)
        for (const auto& key : keys)
            for (float depth : depths)
            {
                const double top = key.step * std::exp2 (depth / 1200.0);
                const std::string name = std::string (reader.name) + ", " + std::to_string (key.note - 60)
                    + " semitones up, " + std::to_string ((int) depth) + " cents: ";
                SCOPED_TRACE (name);

                // Full-scale noise: what changes, and where.
                const auto n = differenceOf (noise, key.note, depth, reader.mode, reader.order, true);
                std::cout << name << "noise " << n.whole << " dB; below 10, 15, 18 kHz " << n.below10 << ", "
                          << n.below15 << ", " << n.below18 << " dB; peak " << n.largest << "\n";
                EXPECT_LT (n.whole, -20.0);
                EXPECT_EQ (n.tablesInUse, 1);

                // A tone of 220 Hz whose every harmonic stays below 16 kHz at the output at
                // the LFO's top: the passband, where nothing may change audibly. The windowed
                // sinc's is flat there, to 3e-6; Lanczos' droops from the low frequencies
                // on, so a lower cut-off moves all of it, by 2e-4 (0.002 dB) at the most.
                const auto inBand = differenceOf (harmonics (60000, 220.0, 0.0, 16000.0 / top), key.note, depth,
                                                  reader.mode, reader.order);
                std::cout << name << "tone below 16 kHz " << inBand.whole << " dB\n";
                EXPECT_LT (inBand.whole, reader.mode == 2 ? -110.0 : -70.0);

                // A tone of 190 Hz whose every harmonic lies past the output's Nyquist
                // frequency at the LFO's bottom: all that comes out has folded back, no more
                // of it through the tables than the exact way.
                const auto folded = differenceOf (harmonics (60000, 190.0, 24500.0 * top / (key.step * key.step), 23800.0),
                                                  key.note, depth, reader.mode, reader.order);
                std::cout << name << "folding back " << decibels (folded.tableLevel) << " dB through the tables, "
                          << decibels (folded.exactLevel) << " dB exact\n";
                EXPECT_LE (folded.tableLevel, folded.exactLevel * 1.05 + 1.0e-7);
            }

    // Past the span the LFO's range is read the exact way: the float lanes' rounding only.
    const auto wide = differenceOf (noise, 67, 30.0f, 2, 0);
    EXPECT_LE (wide.largest, 1.0e-6);
    EXPECT_EQ (wide.tablesInUse, 0);
}
} // namespace lyr::test
