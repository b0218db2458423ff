/*
 * Adds split-layout complex products into output, choosing at run time between an eight-lane AVX
 * loop and a scalar loop. Both apply the same four operations per bin in the same order, each
 * separately rounded. A flag set during static initialisation picks the path. The AVX loop hands
 * any bins left over when half is not a multiple of eight to the scalar loop, starting where it
 * stopped.
 */
#include "engine/SplitComplexProducts.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define LYR_SPLIT_PRODUCTS_AVX 1
#else
#define LYR_SPLIT_PRODUCTS_AVX 0
#endif

namespace lyr
{
namespace
{
// Built with -ffp-contract=off (cmake/LyrCore.cmake): contracted into fused
// multiply-adds, these would round once where the library rounds twice.
void accumulateScalar (float* output, const float* input, const float* impulse, int from, int half) noexcept
{
    float* const outputImaginary = output + half;
    const float* const inputImaginary = input + half;
    const float* const impulseImaginary = impulse + half;

    // Starts at `from` so the scalar loop can finish an AVX pass: with half = 13 the AVX loop
    // covers bins 0 to 7 and this loop bins 8 to 12.
    for (int i = from; i < half; ++i)
    {
        float real = output[i];
        real += input[i] * impulse[i];
        real -= inputImaginary[i] * impulseImaginary[i];
        output[i] = real;

        float imaginary = outputImaginary[i];
        imaginary += input[i] * impulseImaginary[i];
        imaginary += inputImaginary[i] * impulse[i];
        outputImaginary[i] = imaginary;
    }
}

#if LYR_SPLIT_PRODUCTS_AVX
// Decided once, before main: the audio thread only reads it.
const bool processorHasAvx = [] {
    // Runs in a static initialiser, where the processor data __builtin_cpu_supports reads may not
    // be set up yet, so it is initialised explicitly first.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") != 0;
}();

__attribute__ ((target ("avx"))) void accumulateAvx (float* output, const float* input, const float* impulse, int half) noexcept
{
    int i = 0;

    // Only whole groups of eight run here: with half = 13 the loop runs once and leaves i at 8.
    for (; i + 8 <= half; i += 8)
    {
        const __m256 ar = _mm256_loadu_ps (input + i);
        const __m256 ai = _mm256_loadu_ps (input + half + i);
        const __m256 br = _mm256_loadu_ps (impulse + i);
        const __m256 bi = _mm256_loadu_ps (impulse + half + i);

        __m256 real = _mm256_loadu_ps (output + i);
        real = _mm256_add_ps (real, _mm256_mul_ps (ar, br));
        real = _mm256_sub_ps (real, _mm256_mul_ps (ai, bi));
        _mm256_storeu_ps (output + i, real);

        __m256 imaginary = _mm256_loadu_ps (output + half + i);
        imaginary = _mm256_add_ps (imaginary, _mm256_mul_ps (ar, bi));
        imaginary = _mm256_add_ps (imaginary, _mm256_mul_ps (ai, br));
        _mm256_storeu_ps (output + half + i, imaginary);
    }

    accumulateScalar (output, input, impulse, i, half);
}
#endif
} // namespace

void accumulateSplitComplexProducts (float* output, const float* input, const float* impulse, int half) noexcept
{
#if LYR_SPLIT_PRODUCTS_AVX
    // Processors without AVX, and other architectures, take the scalar loop from bin 0.
    if (processorHasAvx)
    {
        accumulateAvx (output, input, impulse, half);
        return;
    }
#endif

    accumulateScalar (output, input, impulse, 0, half);
}
} // namespace lyr
