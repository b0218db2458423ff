#include "library/DecoderKey.h"
#include "library/HugePageAdvice.h"
#include "library/WmcReader.h"
#include "support/WmcImageBuilder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

namespace
{
constexpr int64_t mib = 1 << 20;

// The image of the layout last asked for: building a 64 MiB container takes longer
// than reading it, and keeping every layout would hold a gigabyte.
const juce::MemoryBlock& imageFor (int bits, int channels, int64_t payloadBytes, bool encipher)
{
    static std::tuple<int, int, int64_t, bool> cachedLayout;
    static juce::MemoryBlock image;
    const auto layout = std::make_tuple (bits, channels, payloadBytes, encipher);

    if (image.getSize() == 0 || layout != cachedLayout)
    {
        cachedLayout = layout;
        const auto frames = payloadBytes / (channels * (bits / 8));
        image = lyr::test::WmcImageBuilder::build ({ { bits, channels, frames, false } }, encipher, lyr::decoderKey);
    }

    return image;
}

// Whole in-memory reads: header and CRCs, catalog, payload deciphering and decoding
// into fresh channel arrays, bank preparation. Bytes are payload bytes. Every layout
// uses 64 MiB of payload, so each channel array is at least 32 MiB: above glibc's
// largest mmap threshold, the arrays are fresh memory in every iteration, as they are
// when a bank is loaded for real (smaller ones would be recycled from the heap).
void decodeImage (benchmark::State& state, int bits, int channels, int64_t payloadBytes, bool encipher)
{
    const auto& image = imageFor (bits, channels, payloadBytes, encipher);
    const lyr::WmcReadLimits limits { 1ull << 30, 1ull << 30 };

    for (auto _ : state)
    {
        lyr::ComboDocument document;
        auto result = juce::Result::ok();
        lyr::readWmcView (result, image.getData(), image.getSize(), document, limits, lyr::decoderKey);

        if (result.failed())
            state.SkipWithError (result.getErrorMessage().toRawUTF8());

        benchmark::DoNotOptimize (document.sampleBank.get());
    }

    state.SetBytesProcessed (state.iterations() * payloadBytes);
}

void BM_DecodeEwmc16Mono64MiB (benchmark::State& state) { decodeImage (state, 16, 1, 64 * mib, true); }
void BM_DecodeWmc16Mono64MiB (benchmark::State& state) { decodeImage (state, 16, 1, 64 * mib, false); }

void BM_DecodeEwmcLayouts (benchmark::State& state)
{
    decodeImage (state, (int) state.range (0), (int) state.range (1), 64 * mib, true);
}

void BM_DecodeWmcLayouts (benchmark::State& state)
{
    decodeImage (state, (int) state.range (0), (int) state.range (1), 64 * mib, false);
}

// The reference the decode is measured against: writing the decoded size of the
// 64 MiB 16-bit payload (two float bytes per payload byte) into freshly allocated
// memory, with 4 KiB pages and with the huge-page advice the decoder gives.
void BM_FreshMemoryWrite128MiB (benchmark::State& state)
{
    const size_t bytes = 128 * (size_t) mib;

    for (auto _ : state)
    {
        std::unique_ptr<float[]> block (new float[bytes / sizeof (float)]);

        if (state.range (0) != 0)
            lyr::adviseHugePages (block.get(), bytes);

        std::memset (block.get(), 1, bytes);
        benchmark::DoNotOptimize (block.get());
        benchmark::ClobberMemory();
    }

    state.SetBytesProcessed (state.iterations() * (int64_t) bytes);
}

// Time from setting the cancel flag to the reader returning "Cancelled...", with the
// flag set at a different point of the 64 MiB EWMC decode each iteration.
void BM_CancelToStopLatency (benchmark::State& state)
{
    const auto& image = imageFor (16, 1, 64 * mib, true);
    const lyr::WmcReadLimits limits { 1ull << 30, 1ull << 30 };
    int round = 0;
    double worst = 0.0;

    for (auto _ : state)
    {
        std::atomic<uint8_t> cancel { 0 };
        std::atomic<bool> done { false };
        std::chrono::steady_clock::time_point stopped;
        juce::String message;

        std::thread reader ([&] {
            lyr::ComboDocument document;
            const auto result = lyr::decodeWmcImage (static_cast<const uint8_t*> (image.getData()), image.getSize(),
                                                     document, limits, lyr::decoderKey, &cancel);
            stopped = std::chrono::steady_clock::now();
            message = result.getErrorMessage();
            done = true;
        });

        std::this_thread::sleep_for (std::chrono::milliseconds (2 + 7 * (round++ % 10)));
        const auto set = std::chrono::steady_clock::now();
        cancel = 1;
        reader.join();

        const auto seconds = std::chrono::duration<double> (stopped - set).count();
        worst = std::max (worst, seconds);
        state.SetIterationTime (std::max (seconds, 0.0));

        if (! message.startsWith ("Cancelled"))
            state.SkipWithError (("decode was not cancelled: " + message).toRawUTF8());
    }

    state.counters["worst_ms"] = worst * 1000.0;
}
} // namespace

BENCHMARK (BM_DecodeEwmc16Mono64MiB)->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (BM_DecodeWmc16Mono64MiB)->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (BM_DecodeEwmcLayouts)->ArgsProduct ({ { 8, 16, 24, 32 }, { 1, 2 } })->Unit (benchmark::kMillisecond);
BENCHMARK (BM_DecodeWmcLayouts)->ArgsProduct ({ { 8, 16, 24, 32 }, { 1, 2 } })->Unit (benchmark::kMillisecond);
BENCHMARK (BM_FreshMemoryWrite128MiB)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_CancelToStopLatency)->UseManualTime()->Iterations (30)->Unit (benchmark::kMicrosecond);
