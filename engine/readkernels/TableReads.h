#pragma once

#include "engine/readkernels/TapCounts.h"
#include "shared/ToneChoices.h"

#include <atomic>
#include <cstdint>

namespace lyr::readkernels
{
// The windowed reads at or below the source rate through the polyphase tables
// (PolyphaseWeightTables.h), one reader per kernel and channel count, on the portable
// path or the AVX2/FMA one. Readers: audio thread, no allocation.

// Builds the polyphase tables (once; later calls return at once) and then puts the
// table readers for this processor in place (publishTableReaders), so that readFrame
// takes them from then on. On the thread that prepares the voice engine, before audio
// runs; safe to call from several threads.
void preparePolyphaseWeightTables() noexcept;

// The read of readFrame at or below the source rate (step <= 1) for the windowed
// modes, through the polyphase tables: on the processor's AVX2/FMA path when `wide`
// is set and the processor has one, else on the portable path. Returns false, and
// writes nothing, for any other read or while the tables are not built. readFrame
// takes this path itself; it is public so both paths can be checked.
bool readFrameThroughTables (const float* const* channels, int count, std::int64_t n, double position,
                             SampleInterpolationMode mode, int firOrder, double step, bool wide, float* out) noexcept;

// The run reader of the table readers (see tabledetail::TableRunReader) on the path
// `wide` picks, as readFrameThroughTables; returns -1, and writes nothing, where that
// would return false. Public so both paths can be checked against single reads.
int readRunThroughTables (const float* const* channels, int count, std::int64_t n, double& position, double step,
                          const double* steps, double below, SampleInterpolationMode mode, int firOrder, bool wide, int reads,
                          float* out0, float* out1) noexcept;

namespace tabledetail
{
// A windowed read at or below the source rate through the polyphase tables, of as
// many channels as the reader is for; n >= 1 and p already clamped into 0 .. n - 1.
using TableReader = void (*) (const float* const* channels, std::int64_t n, double p, int firOrder,
                              float* out) noexcept;

// Reads at p, then p plus each step in turn (steps[i] after read i, or `step` after
// every read when steps is null; each position the sum of the last and the step, as a
// voice moves) while the position is at least 0 and below `below` (at most n - 1, so
// none needs clamping) and fewer than count are done: out0[i] and, for two channels,
// out1[i]. Returns the reads done and leaves p at the position after them.
using TableRunReader = int (*) (const float* const* channels, std::int64_t n, double& p, double step,
                                const double* steps, double below, int firOrder, int count, float* out0,
                                float* out1) noexcept;

// Readers by kernel (0 Lanczos, 1 the 16-tap windowed sinc) and channel count - 1.
struct TableReaders
{
    TableReader read[2][2];
    TableRunReader readRun[2][2];
};

// The table readers for this processor (the AVX2/FMA ones when it has them). Null
// until preparePolyphaseWeightTables has built the tables, which then publishes them
// (release) through publishTableReaders; the audio thread only loads them (acquire).
extern std::atomic<const TableReaders*> tableReaders LYR_KERNEL_DATA;
void publishTableReaders() noexcept;

// The two sets: portable C++ (PortableTableReads.cpp) and, on GCC-compatible x86-64
// builds, AVX2/FMA in single precision (WideTableReads.cpp), for processors that have
// both.
extern const TableReaders portableTableReaders LYR_KERNEL_DATA;
#if defined(__GNUC__) && defined(__x86_64__)
extern const TableReaders wideTableReaders LYR_KERNEL_DATA;
#endif
} // namespace tabledetail
} // namespace lyr::readkernels
