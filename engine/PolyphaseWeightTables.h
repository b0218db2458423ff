#pragma once

#include <cstdint>

namespace lyr::readkernels
{
// Precomputed tap weights of the windowed readers for reads at or below the source
// rate (where their kernels do not depend on the step): per tap, a cubic in the
// position's fraction over each of 64 equal intervals, fitted to the exact weight and
// its slope at both ends, so a read evaluates the weights with a few multiply-adds
// per tap. The fit is within about 1e-8 of the exact weights.
//
// Threads: built once by preparePolyphaseWeightTables, on the thread that prepares the
// voice engine (the message thread, before audio runs); afterwards only read, from any
// thread. Readers check polyphaseWeightTablesReady and compute the weights directly
// until the tables exist.
constexpr int polyphaseIntervals = 64;

// Builds every table once (about a megabyte of static storage; a few milliseconds).
// Safe to call from several threads; later calls return at once.
void preparePolyphaseWeightTables() noexcept;

bool polyphaseWeightTablesReady() noexcept;

// The four coefficient rows (constant, linear, square, cube), `lanes` doubles each,
// of the interval holding fraction f; lanes is the tap count rounded up to four.
const double* lanczosPolyphaseRows (int taps, int interval) noexcept;
const double* windowedSincPolyphaseRows (int interval) noexcept;

// Row stride of a tap count: its tap count rounded up to a multiple of four.
inline int polyphaseLanes (int taps) noexcept { return (taps + 3) & ~3; }
} // namespace lyr::readkernels
