#pragma once

// The loops that make a windowed read's tap weights, four lanes at a time, each in a
// portable build and a clone for processors with AVX2 and FMA. Each writes `lanes`
// weights (a multiple of four, zero past the taps) and returns their sum. Pure; any
// thread.

#include "engine/readkernels/KernelTables.h"

namespace lyr::readkernels
{
// The 16-tap sinc at or below the source rate: w_j = (sa x cosines[j] + ca x sines[j])
// / (f + m), m = 7 - j (the window folded into the tables' cosines and sines).
double sincTapLoop (double f, double sa, double ca, const double* cosines, const double* sines, double* w) noexcept;

// Lanczos at or below the source rate, from the tables' unit rows.
double lanczosUnitTapLoop (int taps, double f, double sa, double wa, double wc, double* w) noexcept;

// Above the source rate: w_t = sin(pi scale d) x sin(pi d / half) x half / (pi^2 d^2),
// the first sine from the rotor (phi = pi scale (f + before), theta = pi scale).
double lanczosScaledTapLoop (int taps, double f, const TapRotor& rotor, double wa, double wc, double* w) noexcept;

// Above the source rate, T taps (a multiple of four, so no lane lies past the last):
// w_t = blackman(d / half) x sin(pi scale d) / (pi d), d = f - j, half = T / 2, with
// blackman(u) = 0.42 + 0.5 cos(pi u) + 0.08 cos(2 pi u); cos(pi u) by the angle sum of
// the fraction's part (wa, wc: sin and cos of pi f / half) and the tap's; the sine from
// the rotor (phi = pi scale (f + before), theta = pi scale).
double sincStretchedTapLoop (int taps, double f, const TapRotor& rotor, double wa, double wc, double* w) noexcept;

// Weights from a polyphase table: the cubic of each tap at a = 0..1 across the interval.
double polyphaseTapLoop (const double* rows, int lanes, double a, double* w) noexcept;
} // namespace lyr::readkernels
