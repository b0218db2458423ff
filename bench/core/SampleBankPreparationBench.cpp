// Preparation (validation and region table) of a bank holding 100 MB of PCM, and the
// region table alone with the most regions a bank may hold.

#include "shared/SampleBank.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
// 100 stereo samples of 125,000 frames: 25,000,000 values, 100 MB of PCM.
std::unique_ptr<lyr::SampleBank> makeBank100MB()
{
    auto bank = lyr::createEmptySampleBank();
    bank->bankId = "bench.100mb";
    bank->displayName = "Bench";

    for (int i = 0; i < 100; ++i)
    {
        lyr::BankSample sample;
        sample.id = "s" + juce::String (i);
        sample.numChannels = 2;

        for (auto& channel : sample.channelData)
        {
            channel.resize (125000);

            for (size_t f = 0; f < channel.size(); ++f)
                channel[f] = 0.5f * std::sin (0.01f * (float) f);
        }

        bank->samples.push_back (std::move (sample));

        lyr::BankRegion region;
        region.keyLow = region.keyHigh = i;
        region.velocityLow = 1;
        region.velocityHigh = 127;
        region.sampleIndex = i;
        bank->regions.push_back (region);
    }

    return bank;
}

void prepareBankPer100MB (benchmark::State& state)
{
    auto bank = makeBank100MB();
    juce::String error;

    for (auto _ : state)
        benchmark::DoNotOptimize (lyr::SampleBank::prepareForRealtime (*bank, error));

    if (! bank->preparedForRealtime)
        state.SkipWithError (error.toRawUTF8());

    state.SetBytesProcessed ((int64_t) state.iterations() * 100000000);
}

// Worst case of the table: 4096 regions that each cover every cell.
void prepareTableOf4096FullRegions (benchmark::State& state)
{
    auto bank = lyr::createEmptySampleBank();
    bank->bankId = "bench.regions";
    lyr::BankSample sample;
    sample.id = "s";
    sample.channelData[0].assign (16, 0.0f);
    bank->samples.push_back (sample);

    lyr::BankRegion region;
    region.keyHigh = 127;
    region.velocityLow = 1;
    region.velocityHigh = 127;
    bank->regions.assign (4096, region);

    juce::String error;

    for (auto _ : state)
        benchmark::DoNotOptimize (lyr::SampleBank::prepareForRealtime (*bank, error));
}
} // namespace

BENCHMARK (prepareBankPer100MB)->Unit (benchmark::kMillisecond);
BENCHMARK (prepareTableOf4096FullRegions)->Unit (benchmark::kMillisecond);
