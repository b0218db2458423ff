#pragma once

#include "shared/ToneChoices.h"

#include <atomic>
#include <cmath>
#include <cstdint>

namespace lyr
{
struct BankSample;

namespace readkernels
{
constexpr int windowedSincTaps = 16;
constexpr int maxLanczosTaps = 33;

// Above the source rate a kernel keeps its length in output samples, so its length in
// source frames grows with the step; without that its transition band widens as the
// cut-off falls and lets through what folds back below the output Nyquist frequency.
// The cap bounds the cost of a read far above the source rate.
constexpr int maxTaps = 128;
constexpr int paddedTaps = maxTaps; // a multiple of four, for four-wide loops; weights past count are 0

// Output samples the windowed sinc spans above the source rate: with 48 what folds back
// from a bright top-octave tone stays over 80 dB down; with 32 only about 50.
constexpr int windowedSincSpan = 48;

// Tap weights for one read position: taps read frames first .. first + count - 1
// (indices outside the buffer read its nearest end). The sum is of all weights.
struct TapWeights
{
    alignas (32) double weight[paddedTaps];
    int count = 0;
    std::int64_t first = 0;
    double sum = 0.0;
};

// Taps of the Lanczos reader of FIR order `order` (taps = order + 1, 2..33).
inline int lanczosTapCount (int order) noexcept
{
    return (order < 1 ? 1 : (order > maxLanczosTaps - 1 ? maxLanczosTaps - 1 : order)) + 1;
}

// Taps of the windowed sinc at a read step: 16 at or below the source rate, else the
// multiple of four that covers windowedSincSpan output samples, at most maxTaps (whole
// four-wide loops need no mask for taps past the count).
inline int windowedSincTapCount (double step) noexcept
{
    if (! (step > 1.0))
        return windowedSincTaps;

    if (step >= (double) maxTaps)
        return maxTaps;

    // The ceiling by truncation (the value is positive and small): std::ceil is a
    // library call on a baseline x86-64 build.
    const double quarter = 0.25 * windowedSincSpan * step;
    const auto whole = (int) quarter;
    const int wanted = 4 * (whole + ((double) whole < quarter ? 1 : 0));
    return wanted < maxTaps ? wanted : maxTaps;
}

// Taps of the Lanczos reader at a read step: its order's count at or below the source
// rate, else that count times the step (rounded up), at most maxTaps.
inline int lanczosTapCount (int order, double step) noexcept
{
    const int taps = lanczosTapCount (order);
    if (! (step > 1.0))
        return taps;

    if (step >= (double) maxTaps)
        return maxTaps;

    const double span = (double) taps * step;
    const auto whole = (int) span;
    const int wanted = whole + ((double) whole < span ? 1 : 0);
    return wanted < maxTaps ? wanted : maxTaps;
}

// Weights of the Blackman-windowed sinc at position p (>= 0): from the polyphase
// tables when the read is at or below the source rate and the tables exist, else
// computed directly. Above the source rate the window is a function of the distance
// from p over the whole span rather than of the tap's index, so the kernel does not
// change shape with the position's fraction: a shape that did would modulate whatever
// lies in the transition band into tones that are not harmonics of the note.
void windowedSincWeights (double p, double step, TapWeights& out) noexcept;

// Weights of the Lanczos reader of the given FIR order at position p (>= 0), likewise.
void lanczosWeights (double p, int order, double step, TapWeights& out) noexcept;

// The same two computed directly from their formulas, whatever the step.
void directWindowedSincWeights (double p, double step, TapWeights& out) noexcept;
void directLanczosWeights (double p, int order, double step, TapWeights& out) noexcept;

// sum(weight x v) over the taps, reading v from a buffer of n frames.
double applyWeights (const float* data, std::int64_t n, const TapWeights& w) noexcept;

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

// Reads above the source rate for the windowed modes, as readFrame would make them one
// by one: at `position`, then the position plus each step (steps[i] after read i, or
// `step` after every read when steps is null), while the position is at least 0 and
// below `below` (at most n - 1) and fewer than `reads` are done; out0[i] and, for two
// channels, out1[i]. Stops before a step at or below the source rate (the table reads
// take those). Returns the reads done and leaves position after them. Audio thread.
int readStretchedRun (const float* const* channels, int count, std::int64_t n, double& position, double step,
                      const double* steps, double below, SampleInterpolationMode mode, int firOrder, int reads,
                      float* out0, float* out1) noexcept;

// readStretchedRun with the weights in float, eight taps to an instruction, on the
// AVX2/FMA path when `wide` is set and the processor has one (else readStretchedRun
// itself): within a few 1e-7 of it, at a fraction of the cost, for steps that change
// from read to read as well as for fixed ones. Audio thread.
int readStretchedRunInLanes (const float* const* channels, int count, std::int64_t n, double& position, double step,
                             const double* steps, double below, SampleInterpolationMode mode, int firOrder, bool wide,
                             int reads, float* out0, float* out1) noexcept;

// One read of readStretchedRun at `position` (0 .. n - 1) and step (above 1).
void readStretchedFrame (const float* const* channels, int count, std::int64_t n, double position,
                         SampleInterpolationMode mode, int firOrder, double step, float* out) noexcept;

// Whether this processor runs the AVX2/FMA kernels.
bool wideTableReadsAvailable() noexcept;

// A position clamped into 0 .. n - 1 (a negative or non-numeric one reads frame 0).
inline double clampPosition (double position, std::int64_t n) noexcept
{
    if (! (position >= 0.0))
        return 0.0;

    const double last = (double) (n - 1);
    return position < last ? position : last;
}

// p already clamped into 0 .. n - 1.
inline double readNearest (const float* data, std::int64_t n, double p) noexcept
{
    const auto i = (std::int64_t) p;
    return (double) data[i < n ? i : n - 1];
}

inline double readLinear (const float* data, std::int64_t n, double p) noexcept
{
    auto i = (std::int64_t) p;
    i = i < n ? i : n - 1;
    const double v0 = (double) data[i];
    const double v1 = (double) data[i + 1 < n ? i + 1 : n - 1];
    return v0 + (v1 - v0) * (p - (double) i);
}

// Whether a mode and FIR order read through the windowed (tap-weight) kernels.
inline bool usesTapWeights (SampleInterpolationMode mode, int firOrder) noexcept
{
    if (mode == SampleInterpolationMode::windowedSinc)
        return true;

    return mode != SampleInterpolationMode::nearest && mode != SampleInterpolationMode::heldSmoothed && firOrder >= 1;
}

// The same for a mode as the tone stores it.
inline bool usesTapWeights (int mode, int firOrder) noexcept
{
    return usesTapWeights (choiceOf<SampleInterpolationMode> (mode), firOrder);
}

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
extern std::atomic<const TableReaders*> tableReaders;
void publishTableReaders() noexcept;

#if defined(__GNUC__) && defined(__x86_64__)
// The one-pass AVX2/FMA read above the source rate, for callers that know the processor
// has both (wideTableReadsAvailable); returns false, writing nothing, for the reads it
// leaves to readFrameGeneral (near a frame or the buffer's ends, weights cancelling).
__attribute__ ((target ("avx2,fma"))) bool stretchedReadWide (const float* const* channels, int count, std::int64_t n,
                                                              double p, SampleInterpolationMode mode, int firOrder,
                                                              double step, float* out) noexcept;
#endif

// Every read the table reader does not take.
void readFrameGeneral (const float* const* channels, int count, std::int64_t n, double position,
                       SampleInterpolationMode mode, int firOrder, double step, float* out) noexcept;
} // namespace tabledetail

// One read of `count` buffers of n frames each at one position, sharing the tap
// weights between them; out[c] for channels[c]. Inline so a caller's loop goes
// straight to the table reader for the common windowed reads.
inline void readFrame (const float* const* channels, int count, std::int64_t n, double position,
                       SampleInterpolationMode mode, int firOrder, double step, float* out) noexcept
{
    if ((count == 1 || count == 2) && n > 0 && ! (step > 1.0) && usesTapWeights (mode, firOrder))
    {
        if (const auto* readers = tabledetail::tableReaders.load (std::memory_order_acquire))
        {
            readers->read[mode == SampleInterpolationMode::windowedSinc ? 1 : 0][count - 1](
                channels, n, clampPosition (position, n), firOrder, out);
            return;
        }
    }

    tabledetail::readFrameGeneral (channels, count, n, position, mode, firOrder, step, out);
}
} // namespace readkernels

// One interpolated value of one channel of a sample. A mono sample answers every
// channel from its only buffer; a stereo one maps channel 1 and above to its second.
// `step` is the read increment per output sample, which band-limits the windowed
// readers when it is above 1. Audio thread; no allocation.
float readSample (const BankSample& sample, int channel, double position, int interpolationMode,
                  int firOrder, double step) noexcept;

// The same read for the first `channels` output channels (1 or 2) at once, sharing
// the tap weights between them. out[c] receives what readSample would return for c.
void readSampleFrame (const BankSample& sample, int channels, double position,
                      SampleInterpolationMode interpolationMode, int firOrder, double step, float* out) noexcept;

// The same for a mode as the tone stores it.
void readSampleFrame (const BankSample& sample, int channels, double position, int interpolationMode, int firOrder,
                      double step, float* out) noexcept;
} // namespace lyr
