// Strict JSON preflight over a 1 MiB catalog-like text and a 1 MiB string.

#include "library/JsonPreflight.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
// The target size of both texts: 1 << 20 = 1,048,576 bytes.
constexpr size_t oneMiB = 1 << 20;

// Sample records of a container catalog, repeated until the text is 1 MiB.
std::string catalogText()
{
    std::string text = "{\"bankId\":\"bench.bank\",\"displayName\":\"Bench\",\"samples\":[";
    int index = 0;

    // Each record is about 240 bytes. The loop stops at most one record past oneMiB - 400, so the
    // closing brackets still fit under 1 MiB, the resize below never cuts into the text, and the
    // JSON stays whole.
    while (text.size() < oneMiB - 400)
    {
        // A comma goes before every record but the first.
        text += (index > 0 ? "," : "");
        text += "{\"id\":\"sample." + std::to_string (index) + "\",\"sourceSampleRate\":44100,"
                                                               "\"rootMidiNote\":"
            + std::to_string (index % 128) + ",\"storageBitDepth\":24,"
                                             "\"numChannels\":2,\"frameCount\":"
            + std::to_string (100000 + index) + ","
                                                "\"loop\":{\"enabled\":true,\"startFrame\":1000,\"endFrame\":90000,\"crossfadeFrames\":256},"
                                                "\"rateSegments\":[],\"crc32\":3735928559}";
        ++index;
    }

    text += "],\"regions\":[]}";
    text.resize (std::min (text.size(), oneMiB));
    return text;
}

void preflightCatalog1MiB (benchmark::State& state)
{
    const auto text = catalogText();
    // A cancel flag that stays 0 is passed to every call on the catalog text.
    std::atomic<uint8_t> cancel { 0 };

    // The text is checked once before timing, so a text that fails is reported as an error instead
    // of timing the failure path.
    if (! lyr::preflightWmcCatalog (text.data(), text.size(), &cancel).wasOk())
        state.SkipWithError ("catalog text did not pass");

    for (auto _ : state)
        benchmark::DoNotOptimize (lyr::preflightWmcCatalog (text.data(), text.size(), &cancel));

    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.size());
}

void preflightString1MiB (benchmark::State& state)
{
    // 6 bytes of opening, oneMiB - 8 'x' characters and 2 closing bytes make exactly 1,048,576
    // bytes.
    const std::string text = "{\"a\":\"" + std::string (oneMiB - 8, 'x') + "\"}";

    for (auto _ : state)
        benchmark::DoNotOptimize (lyr::preflightWmcCatalog (text.data(), text.size()));

    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.size());
}
} // namespace

BENCHMARK (preflightCatalog1MiB)->Unit (benchmark::kMicrosecond);
BENCHMARK (preflightString1MiB)->Unit (benchmark::kMicrosecond);
