/*
 * Wraps a pair of single-precision FFTW plans, forward real-to-complex and inverse
 * complex-to-real, made once per size. Each transform runs out of place into the caller's scratch
 * and then brings the result back into data, so callers see an in-place transform.
 */
#include "engine/RealFft.h"

#include "engine/AlignedFloats.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <fftw3.h>

namespace lyr
{
namespace
{
fftwf_complex* asComplex (float* data) noexcept { return reinterpret_cast<fftwf_complex*> (data); }
} // namespace

RealFft::RealFft (int order) : size (1 << order)
{
    // An order of 0 or below leaves both plans null, and forward and inverse then do nothing.
    if (order <= 0)
        return;

    // Planned out of place on aligned arrays, as the transforms later run.
    AlignedFloats signal ((size_t) (2 * size), 0.0f), spectrum ((size_t) (2 * size), 0.0f);
    forwardPlan = fftwf_plan_dft_r2c_1d (size, signal.data(), asComplex (spectrum.data()), FFTW_ESTIMATE);
    inversePlan = fftwf_plan_dft_c2r_1d (size, asComplex (spectrum.data()), signal.data(), FFTW_ESTIMATE);

    if (forwardPlan == nullptr || inversePlan == nullptr)
        throw std::bad_alloc();
}

RealFft::~RealFft()
{
    if (forwardPlan != nullptr)
        fftwf_destroy_plan (static_cast<fftwf_plan> (forwardPlan));

    if (inversePlan != nullptr)
        fftwf_destroy_plan (static_cast<fftwf_plan> (inversePlan));
}

void RealFft::forward (float* data, float* scratch) const noexcept
{
    if (forwardPlan == nullptr)
        return;

    jassert (reinterpret_cast<std::uintptr_t> (data) % alignment == 0);
    jassert (reinterpret_cast<std::uintptr_t> (scratch) % alignment == 0);
    fftwf_execute_dft_r2c (static_cast<fftwf_plan> (forwardPlan), data, asComplex (scratch));
    // The output is size / 2 + 1 complex bins: 1024 points copy back 1026 floats.
    juce::FloatVectorOperations::copy (data, scratch, size + 2);
}

void RealFft::inverse (float* data, float* scratch) const noexcept
{
    if (inversePlan == nullptr)
        return;

    jassert (reinterpret_cast<std::uintptr_t> (data) % alignment == 0);
    jassert (reinterpret_cast<std::uintptr_t> (scratch) % alignment == 0);
    fftwf_execute_dft_c2r (static_cast<fftwf_plan> (inversePlan), asComplex (data), scratch);
    // FFTW's inverse is unnormalised, so this scaling makes inverse after forward give the input
    // back.
    juce::FloatVectorOperations::multiply (data, scratch, 1.0f / static_cast<float> (size), size);
}
} // namespace lyr
