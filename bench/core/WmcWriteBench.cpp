#include "library/DecoderKey.h"
#include "library/WmcWriter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

namespace
{
constexpr size_t mib = 1u << 20;

// A 64 MiB bank (16 Mi float values) of the given depth and channel count, split into
// 16 samples like a small keyboard; built once per layout.
const lyr::ComboDocument& documentFor (int bits, int channels)
{
    static std::map<std::pair<int, int>, std::unique_ptr<lyr::ComboDocument>> cache;
    auto& document = cache[{ bits, channels }];

    if (document == nullptr)
    {
        document = std::make_unique<lyr::ComboDocument>();
        document->sampleBank = lyr::createEmptySampleBank();
        document->sampleBank->bankId = "bench.bank";
        document->sampleBank->displayName = "Bench bank";
        constexpr int samples = 16;
        const size_t frames = 64 * mib / sizeof (float) / (size_t) channels / samples;

        for (int i = 0; i < samples; ++i)
        {
            lyr::BankSample sample;
            sample.id = "s" + juce::String (i);
            sample.storageBitDepth = bits;
            sample.numChannels = channels;

            for (int c = 0; c < channels; ++c)
            {
                auto& data = sample.channelData[(size_t) c];
                data.resize (frames);

                for (size_t f = 0; f < frames; ++f)
                    data[f] = 0.9f * (float) std::sin (0.001 * (double) f * (i + 1) + c);
            }

            document->sampleBank->samples.push_back (std::move (sample));
            lyr::BankRegion region;
            region.keyLow = region.keyHigh = 40 + i;
            region.velocityLow = 1;
            region.velocityHigh = 127;
            region.sampleIndex = i;
            document->sampleBank->regions.push_back (region);
        }
    }

    return *document;
}

// Resident-set figures of this process in KiB; "VmHWM" is the high-water mark.
long statusKiB (const char* field)
{
    long value = -1;

    if (auto* status = std::fopen ("/proc/self/status", "r"))
    {
        char line[256];
        const auto length = std::strlen (field);

        while (std::fgets (line, sizeof (line), status) != nullptr)
            if (std::strncmp (line, field, length) == 0 && line[length] == ':')
                value = std::atol (line + length + 1);

        std::fclose (status);
    }

    return value;
}

// The peak resident memory one write adds on top of the bank: the high-water mark is
// reset (Linux: "5" into clear_refs) before the write and read after it.
double measurePeakMiB (const lyr::ComboDocument& document, bool encipher)
{
    if (auto* refs = std::fopen ("/proc/self/clear_refs", "w"))
    {
        std::fputs ("5", refs);
        std::fclose (refs);
    }

    const auto before = statusKiB ("VmRSS");
    juce::MemoryBlock image;
    auto result = juce::Result::ok();
    lyr::writeComboDocument (result, document, image, encipher, lyr::decoderKey, 0);
    const auto peak = statusKiB ("VmHWM");
    return before < 0 || peak < 0 ? -1.0 : (double) (peak - before) / 1024.0;
}

// Whole writes: checks, DPCM encoding with the CRCs, catalog, keystream, header.
// Bytes are the bank's float PCM (64 MiB).
void writeBank (benchmark::State& state, int bits, int channels, bool encipher)
{
    const auto& document = documentFor (bits, channels);
    double imageMiB = 0.0;

    for (auto _ : state)
    {
        juce::MemoryBlock image;
        auto result = juce::Result::ok();
        lyr::writeComboDocument (result, document, image, encipher, lyr::decoderKey, 0);

        if (result.failed())
            state.SkipWithError (result.getErrorMessage().toRawUTF8());

        imageMiB = (double) image.getSize() / (double) mib;
        benchmark::DoNotOptimize (image.getData());
    }

    state.SetBytesProcessed (state.iterations() * (int64_t) (64 * mib));
    state.counters["image_MiB"] = imageMiB;
    state.counters["peak_added_MiB"] = measurePeakMiB (document, encipher);
}

void BM_WriteEwmc64MiBBank (benchmark::State& state)
{
    writeBank (state, (int) state.range (0), (int) state.range (1), true);
}

void BM_WriteWmc64MiBBank (benchmark::State& state)
{
    writeBank (state, (int) state.range (0), (int) state.range (1), false);
}

// The write check alone (bank validation and the [-1, 1] scan), as the project
// validator runs it.
void BM_ValidateCombo64MiBBank (benchmark::State& state)
{
    const auto& document = documentFor (16, 1);

    for (auto _ : state)
    {
        auto result = juce::Result::ok();
        lyr::validateComboDocument (result, document);
        benchmark::DoNotOptimize (result.wasOk());
    }

    state.SetBytesProcessed (state.iterations() * (int64_t) (64 * mib));
}
} // namespace

BENCHMARK (BM_WriteEwmc64MiBBank)->ArgsProduct ({ { 8, 16, 24, 32 }, { 1, 2 } })->Unit (benchmark::kMillisecond);
BENCHMARK (BM_WriteWmc64MiBBank)->Args ({ 16, 1 })->Args ({ 24, 2 })->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ValidateCombo64MiBBank)->Unit (benchmark::kMillisecond);
