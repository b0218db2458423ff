// Reads above the source rate through the tables fitted for one step, against the
// exact reads they stand in for; the cache that shares them between voices; and a
// voice reading through them against its plain per-sample form.

#include "engine/StretchedWeightTable.h"
#include "engine/SamplerVoice.h"
#include "engine/StretchedTableCache.h"
#include "engine/readkernels/PolyphaseWeightTables.h"
#include "engine/readkernels/SampleReadKernels.h"
#include "support/StretchedReaders.h"
#include "support/SyntheticBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

namespace lyr::test
{
namespace
{
namespace k = lyr::readkernels;
using Mode = lyr::SampleInterpolationMode;

// Just above the source rate, a semitone, a fifth, an octave and almost two.
const double stretchedSteps[] = { 1.0 + 1.0e-6, 1.06, 1.5, 2.0, 3.9 };

// Fractions on and beside the tables' interval borders, and between them.
std::vector<double> fractionsToRead()
{
    std::vector<double> f;
    for (int e : { 0, 1, 31, 32, 33, 63 })
        for (double beside : { 0.0, 1.0e-12, 1.0e-7, -1.0e-12, -1.0e-7 })
        {
            const double x = (double) e / 64.0 + beside;
            if (x >= 0.0 && x < 1.0)
                f.push_back (x);
        }

    for (double x : { 0.5 / 64.0, 0.3333, 0.77, 1.0 - 1.0e-9, 1.0e-3, 1.0 - 1.0e-3 })
        f.push_back (x);
    return f;
}

// One read through the table at p, with as much allowance as it wants.
void tableRead (k::StretchedWeightTable& table, const float* const* channels, int count, std::int64_t n, double p,
                bool wide, float* out)
{
    k::FitAllowance plenty { 1.0e12 };
    double position = p;
    ASSERT_EQ (table.readRun (channels, count, n, position, (double) n, 1, out, out + 1, plenty, wide), 1);
}
} // namespace

TEST (StretchedWeightTable, readsMatchTheExactReadsAcrossStepsReadersAndFractions)
{
    constexpr std::int64_t n = 1024;
    const auto left = noiseWave ((int) n, 3), right = noiseWave ((int) n, 4);
    const float* const channels[2] = { left.data(), right.data() };
    const auto fractions = fractionsToRead();
    k::StretchedWeightTable table;
    double largest = 0.0;

    for (const auto& reader : stretchedReaders)
        for (double step : stretchedSteps)
        {
            table.assign (reader.mode, reader.order, step);

            for (int count : { 1, 2 })
                for (bool wide : { false, true })
                    for (double whole : { 200.0, 517.0 })
                        for (double f : fractions)
                        {
                            float expected[2] {}, actual[2] {};
                            exactRead (channels, count, n, whole + f, reader, step, expected);
                            tableRead (table, channels, count, n, whole + f, wide, actual);

                            for (int c = 0; c < count; ++c)
                            {
                                const double difference = std::abs ((double) actual[c] - (double) expected[c]);
                                largest = std::max (largest, difference);
                                ASSERT_LE (difference, 1.0e-6)
                                    << "order " << reader.order << " step " << step << " channels " << count << " wide "
                                    << wide << " at " << whole + f;
                            }
                        }
        }

    std::cout << "largest difference from the exact reads: " << largest << "\n";
}

TEST (StretchedWeightTable, runsReadAsTheExactRunAndItsEndsExactly)
{
    // A short buffer, so runs cross both ends, where the taps leave the buffer and the
    // reads go the exact way, to the bit.
    constexpr std::int64_t n = 400;
    const auto left = noiseWave ((int) n, 5), right = noiseWave ((int) n, 6);
    const float* const channels[2] = { left.data(), right.data() };
    k::StretchedWeightTable table;

    for (const auto& reader : stretchedReaders)
        for (double step : { 1.06, 2.0, 3.9 })
            for (int count : { 1, 2 })
                for (bool wide : { false, true })
                {
                    table.assign (reader.mode, reader.order, step);
                    const int reach = table.taps() + 8;
                    double tablePosition = 0.37, exactPosition = 0.37;
                    std::vector<float> table0 (512), table1 (512), exact0 (512), exact1 (512);
                    k::FitAllowance plenty { 1.0e12 };

                    const int done = table.readRun (channels, count, n, tablePosition, (double) n, 512, table0.data(),
                                                    table1.data(), plenty, wide);
                    const int exactDone = k::readStretchedRun (channels, count, n, exactPosition, step, nullptr, (double) n,
                                                               reader.mode, reader.order, 512, exact0.data(), exact1.data());
                    ASSERT_EQ (done, exactDone);
                    ASSERT_EQ (tablePosition, exactPosition);

                    for (int i = 0; i < done; ++i)
                    {
                        const double p = 0.37 + step * i; // as the run sums it, to well within a frame
                        const bool nearAnEnd = p < (double) reach || p > (double) (n - reach);
                        for (int c = 0; c < count; ++c)
                        {
                            const float a = (c == 0 ? table0 : table1)[(size_t) i];
                            const float e = (c == 0 ? exact0 : exact1)[(size_t) i];
                            if (nearAnEnd && (p < 2.0 || p > (double) n - 2.0))
                            {
                                ASSERT_EQ (a, e) << "read " << i << " step " << step;
                            }
                            ASSERT_NEAR (a, e, 1.0e-6) << "read " << i << " step " << step << " order " << reader.order;
                        }
                    }
                }
}

TEST (StretchedWeightTable, movingStepsKeepTheTablesKernelAndMoveByTheirOwnSteps)
{
    // Steps moving below the table's: the position sums them exactly as the exact run
    // does; the table reads keep the kernel of the table's step, the exact reads (with
    // nothing to fit) take the read's own.
    constexpr std::int64_t n = 1200;
    const auto left = noiseWave ((int) n, 15), right = noiseWave ((int) n, 16);
    const float* const channels[2] = { left.data(), right.data() };
    k::StretchedWeightTable table;

    for (const auto& reader : stretchedReaders)
        for (double top : { 1.07, 2.0, 3.9 })
            for (int count : { 1, 2 })
                for (bool wide : { false, true })
                    for (bool fitting : { true, false })
                    {
                        std::vector<double> steps (300);
                        for (size_t i = 0; i < steps.size(); ++i)
                            steps[i] = top / 1.03 * (1.0 + 0.02 * std::sin (0.1 * (double) i));

                        table.assign (reader.mode, reader.order, top);
                        k::FitAllowance allowance { fitting ? 1.0e12 : 0.0 };
                        std::vector<float> out0 (steps.size()), out1 (steps.size());
                        double position = 3.21, exactPosition = 3.21;
                        const int done = table.readRun (channels, count, n, position, (double) n, (int) steps.size(),
                                                        out0.data(), out1.data(), allowance, wide, steps.data());

                        std::vector<float> exact0 (steps.size()), exact1 (steps.size());
                        const int exactDone = k::readStretchedRun (channels, count, n, exactPosition, top, steps.data(),
                                                                   (double) n, reader.mode, reader.order,
                                                                   (int) steps.size(), exact0.data(), exact1.data());
                        ASSERT_EQ (done, exactDone);
                        ASSERT_EQ (position, exactPosition);

                        double p = 3.21;
                        for (int i = 0; i < done; ++i)
                        {
                            const bool nearAnEnd = p < (double) table.taps() + 8.0 || p > (double) n - table.taps() - 8.0;
                            float ofTable[2] {};
                            exactRead (channels, count, n, p, reader, top, ofTable);
                            for (int c = 0; c < count; ++c)
                            {
                                const float actual = (c == 0 ? out0 : out1)[(size_t) i];
                                const float exactOwn = (c == 0 ? exact0 : exact1)[(size_t) i];
                                if (! fitting)
                                {
                                    ASSERT_EQ (actual, exactOwn) << "read " << i;
                                }
                                else if (! nearAnEnd)
                                {
                                    ASSERT_NEAR (actual, ofTable[c], 1.0e-6) << "read " << i << " order " << reader.order;
                                }
                            }
                            p += steps[(size_t) i];
                        }
                    }
}

TEST (StretchedWeightTable, fitsOnlyWhatTheAllowancePaysForAndReadsEarnIt)
{
    constexpr std::int64_t n = 2048;
    const auto samples = noiseWave ((int) n, 7);
    const float* const channels[1] = { samples.data() };
    k::StretchedWeightTable table;
    table.assign (Mode::windowedSinc, 0, 1.5);
    const double fitCost = table.taps() * k::StretchedWeightTable::fitCostPerTap;
    auto fittedCount = [&] {
        int fitted = 0;
        for (int i = 0; i < k::StretchedWeightTable::intervals; ++i)
            fitted += table.isFitted (i) ? 1 : 0;
        return fitted;
    };

    // Nothing to spend: every read goes the exact way, to the bit, and nothing is fitted.
    k::FitAllowance none { 0.0 };
    std::vector<float> out (64), exact (64);
    double position = 300.3, exactPosition = 300.3;
    table.readRun (channels, 1, n, position, (double) n, 64, out.data(), out.data(), none, true);
    k::readStretchedRun (channels, 1, n, exactPosition, 1.5, nullptr, (double) n, Mode::windowedSinc, 0, 64, exact.data(),
                         exact.data());
    EXPECT_EQ (out, exact);
    EXPECT_EQ (fittedCount(), 0);
    EXPECT_EQ (none.credit, 0.0);

    // Enough for one fit: the first read's interval (its fraction 0.3, every other
    // read's too), and the 31 later reads through it earn their saving.
    k::FitAllowance one { fitCost };
    position = 300.3;
    table.readRun (channels, 1, n, position, (double) n, 64, out.data(), out.data(), one, true);
    EXPECT_EQ (fittedCount(), 1);
    EXPECT_TRUE (table.isFitted (19));

    // The reads between (fraction 0.8, not fitted, nothing left to spend) went the exact
    // way from inside the table's loop, to the bit.
    for (int i = 1; i < 64; i += 2)
        EXPECT_EQ (out[(size_t) i], exact[(size_t) i]) << "read " << i;
    EXPECT_DOUBLE_EQ (one.credit, 31.0 * table.taps() * k::StretchedWeightTable::savingPerTap);
}

TEST (StretchedWeightTable, holdsItsReaderAndStepOnly)
{
    k::StretchedWeightTable table;
    EXPECT_FALSE (table.holds (Mode::windowedSinc, 0, 1.5));

    table.assign (Mode::windowedSinc, 4, 1.5);
    EXPECT_TRUE (table.holds (Mode::windowedSinc, 9, 1.5)); // a windowed sinc has no order
    EXPECT_FALSE (table.holds (Mode::windowedSinc, 0, 1.5 + 1.0e-12));
    EXPECT_FALSE (table.holds (Mode::linearOrLanczos, 4, 1.5));

    table.assign (Mode::linearOrLanczos, 8, 2.0);
    EXPECT_TRUE (table.holds (Mode::linearOrLanczos, 8, 2.0));
    EXPECT_FALSE (table.holds (Mode::linearOrLanczos, 9, 2.0));
    EXPECT_FALSE (table.holds (Mode::windowedSinc, 8, 2.0));
}

TEST (StretchedTableCache, sharesATableByStepAndEmptiesOnlyUnusedOnes)
{
    k::StretchedTableCache cache;

    // A new step claims a table; the same step then shares it.
    EXPECT_EQ (cache.tablesInUse(), 0);
    auto* first = cache.acquire (Mode::windowedSinc, 0, 1.5);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (cache.acquire (Mode::windowedSinc, 0, 1.5), first);
    EXPECT_EQ (cache.tablesInUse(), 1);

    // Every table in use: a further step gets none until one is let go.
    std::vector<k::StretchedWeightTable*> held;
    for (int i = 1; i < k::StretchedTableCache::tables; ++i)
        held.push_back (cache.acquire (Mode::windowedSinc, 0, 1.5 + 0.01 * i));
    EXPECT_EQ (std::count (held.begin(), held.end(), nullptr), 0);
    EXPECT_EQ (cache.tablesInUse(), k::StretchedTableCache::tables);
    EXPECT_EQ (cache.acquire (Mode::windowedSinc, 0, 3.0), nullptr);

    // The step shared twice is still in use after one release; once free, its table
    // is emptied for the new step.
    first->fit (0);
    cache.release (first);
    EXPECT_EQ (cache.acquire (Mode::windowedSinc, 0, 3.0), nullptr);
    cache.release (first);
    auto* reused = cache.acquire (Mode::windowedSinc, 0, 3.0);
    EXPECT_EQ (reused, first);
    EXPECT_TRUE (reused->holds (Mode::windowedSinc, 0, 3.0));
    EXPECT_FALSE (reused->isFitted (0));
}

TEST (StretchedTableCache, allowanceGrowsWithTheBlocksUpToOneLongFit)
{
    k::StretchedTableCache cache;
    cache.beginBlock (32);
    const double afterOne = cache.allowance().credit;
    EXPECT_GT (afterOne, 0.0);

    for (int i = 0; i < 10000; ++i)
        cache.beginBlock (512);
    EXPECT_EQ (cache.allowance().credit, k::maxTaps * k::StretchedWeightTable::fitCostPerTap);
}

TEST (StretchedWeightTable, voiceReadingThroughTablesMatchesItsPerSampleForm)
{
    lyr::readkernels::preparePolyphaseWeightTables();

    struct Case
    {
        const char* name;
        int mode, order, note, channels;
        double retuneTo; // standard pitch ratio from sample 3000 on: the step changes mid-voice
    };

    const Case cases[] = {
        { "16 taps mono a fifth up", 2, 0, 67, 1, 1.0 },
        { "16 taps stereo an octave up, retuned mid-voice", 2, 0, 72, 2, 1.03 },
        { "FIR 32 stereo a semitone up", 1, 32, 61, 2, 1.0 },
        { "FIR 7 mono two octaves up, retuned mid-voice", 1, 7, 84, 1, 0.98 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto tone = sineWave (6000, 0.013, 0.6f);
        const auto grain = noiseWave (6000, 9);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] += 0.3f * grain[i];

        auto bank = makeBank ({ withLoop (makeSample (tone, 48000.0, 60, 16, c.channels == 2 ? tone : std::vector<float> {}),
                                          500, 5500, 100) },
                              { makeRegion (0, 127) });
        auto settings = transparentSettings();
        settings.sampleInterpolationMode = c.mode;
        settings.sampleFirOrder = c.order;

        k::StretchedTableCache cache;
        lyr::SamplerVoice throughTables, perSample;
        throughTables.useStretchedTables (&cache);
        for (auto* v : { &throughTables, &perSample })
        {
            v->prepare (48000.0, 512);
            v->start (bank.get(), &bank->regions[0], 1, c.note, 0.8f, 1, settings);
        }

        constexpr int total = 12000;
        juce::AudioBuffer<float> a (2, total), b (2, total);
        a.clear();
        b.clear();

        for (int t = 0; t < total; t += 32)
        {
            if (t == 3008)
                settings.standardPitchRatio = c.retuneTo;

            // Little allowance per block, so the tables fill over many blocks and the reads
            // mix table and exact ones for a while.
            cache.beginBlock (32);
            throughTables.render (a, t, 32, settings);
            perSample.renderPerSample (b, t, 32, settings);
        }

        double worst = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < total; ++i)
                worst = std::max (worst, (double) std::abs (a.getSample (ch, i) - b.getSample (ch, i)));

        EXPECT_LE (worst, 1.0e-6);
        EXPECT_GT (b.getMagnitude (0, total), 0.1f);
        std::cout << c.name << ": largest difference from the exact reads " << worst << "\n";
        ASSERT_TRUE (throughTables.isActive()); // held on its loop
        EXPECT_EQ (cache.tablesInUse(), 1);     // and reading through a table
    }
}
} // namespace lyr::test
