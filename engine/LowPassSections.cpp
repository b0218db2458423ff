/*
 * Pure coefficient calculations for the two low-pass shapes, computed in double precision, with no
 * stored state.
 */
#include "engine/LowPassSections.h"

#include <cmath>

namespace lyr
{
namespace
{
constexpr double pi = 3.14159265358979323846;
}

FirstOrderCoefficients lowPassFirstOrderCoefficients (double cutoffHz, double sampleRate) noexcept
{
    // k is the pre-warped corner. At a cutoff of a quarter of the rate, k is 1, which gives b0 =
    // b1 = 0.5 and a1 = 0.
    const double k = std::tan (pi * cutoffHz / sampleRate);

    FirstOrderCoefficients c;
    c.b0 = k / (k + 1.0);
    c.b1 = c.b0;
    c.a1 = (k - 1.0) / (k + 1.0);
    return c;
}

BiquadCoefficients lowPassBiquadCoefficients (double cutoffHz, double sampleRate, double q) noexcept
{
    const double w = 2.0 * pi * cutoffHz / sampleRate;
    const double cosW = std::cos (w);
    const double alpha = std::sin (w) / (2.0 * q);
    // g divides every coefficient by a0 = 1 + alpha, so the section runs with a0 taken as 1.
    const double g = 1.0 / (1.0 + alpha);

    BiquadCoefficients c;
    c.b0 = (1.0 - cosW) * 0.5 * g;
    c.b1 = (1.0 - cosW) * g;
    c.b2 = c.b0;
    c.a1 = -2.0 * cosW * g;
    c.a2 = (1.0 - alpha) * g;
    return c;
}
} // namespace lyr
