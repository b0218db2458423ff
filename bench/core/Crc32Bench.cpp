// CRC-32 throughput of the system's CRC (and of each of its two kernels) against
// zlib's crc32 and memcpy.

#include "library/Crc32.h"
#include "library/Crc32Kernels.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{
std::vector<uint8_t> randomBytes (size_t count)
{
    // The fixed seed gives every benchmark and every run the same bytes, so the rates can be
    // compared; each byte keeps only the low 8 bits of one 32-bit draw.
    std::mt19937 generator (42);
    std::vector<uint8_t> bytes (count);

    for (auto& b : bytes)
        b = static_cast<uint8_t> (generator());

    return bytes;
}

void crc32System (benchmark::State& state)
{
    // The buffer is filled before the timed loop, so only the CRC call is timed.
    const auto bytes = randomBytes ((size_t) state.range (0));

    for (auto _ : state)
        benchmark::DoNotOptimize (lyr::computeCrc32 (bytes.data(), bytes.size()));

    // Throughput is iterations times buffer size: for example, 1000 iterations over 4096 bytes
    // report 4,096,000 bytes.
    state.SetBytesProcessed ((int64_t) state.iterations() * state.range (0));
}

void crc32Zlib (benchmark::State& state)
{
    const auto bytes = randomBytes ((size_t) state.range (0));

    // zlib starts from 0L; the uInt cast holds because the largest size, 64 MiB, fits.
    for (auto _ : state)
        benchmark::DoNotOptimize (crc32 (0L, bytes.data(), (uInt) bytes.size()));

    state.SetBytesProcessed ((int64_t) state.iterations() * state.range (0));
}

// The two kernels the system's CRC dispatches between, on their own.
void crc32Kernel (benchmark::State& state, bool folded)
{
    // The folded kernel needs carry-less multiply, so without it the case is skipped rather than
    // run.
    if (folded && ! lyr::isCrc32FoldingAvailable())
    {
        state.SkipWithError ("no carry-less multiply on this processor");
        return;
    }

    const auto bytes = randomBytes ((size_t) state.range (0));
    // Both kernels share one signature, so the ternary picks a function pointer; each is timed
    // from the raw initial state without finishCrc32.
    const auto kernel = folded ? lyr::updateCrc32Folded : lyr::updateCrc32Portable;

    for (auto _ : state)
        benchmark::DoNotOptimize (kernel (lyr::crc32InitialState, bytes.data(), bytes.size()));

    state.SetBytesProcessed ((int64_t) state.iterations() * state.range (0));
}

void crc32Portable (benchmark::State& state) { crc32Kernel (state, false); }
void crc32Folded (benchmark::State& state) { crc32Kernel (state, true); }

void crc32Bytewise (benchmark::State& state)
{
    const auto bytes = randomBytes ((size_t) state.range (0));

    for (auto _ : state)
    {
        uint32_t crc = lyr::crc32InitialState;

        // One updateCrc32 call per byte, finished once per pass.
        for (auto b : bytes)
            crc = lyr::updateCrc32 (crc, b);

        benchmark::DoNotOptimize (lyr::finishCrc32 (crc));
    }

    state.SetBytesProcessed ((int64_t) state.iterations() * state.range (0));
}

void memcpyBaseline (benchmark::State& state)
{
    const auto bytes = randomBytes ((size_t) state.range (0));
    std::vector<uint8_t> target (bytes.size());

    for (auto _ : state)
    {
        std::memcpy (target.data(), bytes.data(), bytes.size());
        // target is never read, so ClobberMemory keeps the copy from being dropped.
        benchmark::ClobberMemory();
    }

    state.SetBytesProcessed ((int64_t) state.iterations() * state.range (0));
}
} // namespace

BENCHMARK (crc32System)->Arg (4096)->Arg (1 << 20)->Arg (64 << 20);
BENCHMARK (crc32Zlib)->Arg (4096)->Arg (1 << 20)->Arg (64 << 20);
// The kernels and the byte-at-a-time loop skip the 64 MiB size.
BENCHMARK (crc32Portable)->Arg (4096)->Arg (1 << 20);
BENCHMARK (crc32Folded)->Arg (4096)->Arg (1 << 20);
BENCHMARK (crc32Bytewise)->Arg (1 << 20);
BENCHMARK (memcpyBaseline)->Arg (4096)->Arg (1 << 20)->Arg (64 << 20);
