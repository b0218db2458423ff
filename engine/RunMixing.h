#pragma once

namespace lyr::runmixing
{
// The gains of a voice's run and its sum into the output: loops that vectorise, with
// copies for wider vectors where the processor has them (RunMixing.cpp).

// v[i] = v[i] x amp[i] x first x second (x lfoGains[i] where given), in that order.
void applyGains (float* v, const float* amp, float first, float second, const float* lfoGains, int count) noexcept;

// out[i] += x[i].
void addInto (float* out, const float* x, int count) noexcept;
} // namespace lyr::runmixing
