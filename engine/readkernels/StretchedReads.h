#pragma once

#include "shared/ToneChoices.h"

#include <cstdint>

namespace lyr::readkernels
{
// The windowed reads above the source rate, where the kernel stretches with the step:
// one at a time, in runs, and in runs with float weights. Audio thread; no allocation.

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
} // namespace lyr::readkernels
