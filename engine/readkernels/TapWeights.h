#pragma once

#include "engine/readkernels/TapCounts.h"

#include <cstdint>

namespace lyr::readkernels
{
// The windowed readers' tap weights at one position, and their dot product with a
// buffer: the general read's parts. Pure; any thread.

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
} // namespace lyr::readkernels
