#pragma once

// What the read kernels' own files share of the machine: the portable four-wide lanes,
// the attributes that pick a target or force inlining, and the AVX2/FMA helpers of the
// readers that run on that target. Pure; any thread.

#include "engine/readkernels/TapCounts.h"

#include <cstdint>
#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__)
#define LYR_WIDE_TABLE_READS 1
#include <immintrin.h>
#else
#define LYR_WIDE_TABLE_READS 0
#endif

#if defined(__GNUC__)
#define LYR_ALWAYS_INLINE inline __attribute__ ((always_inline))
#else
#define LYR_ALWAYS_INLINE inline
#endif

// The tap loops also get a clone for processors with AVX2 and FMA, chosen once at
// load time, where the platform supports that. Not under ThreadSanitizer: the clone
// resolver runs before its runtime is up and crashes the program at load.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__linux__) \
    && ! defined(__SANITIZE_THREAD__)
#define LYR_KERNEL_CLONES __attribute__ ((target_clones ("arch=haswell", "default")))
#else
#define LYR_KERNEL_CLONES
#endif

namespace lyr::readkernels
{
// Whether this processor has AVX2 and FMA.
inline bool detectWideKernels() noexcept
{
#if LYR_WIDE_TABLE_READS
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#else
    return false;
#endif
}

#if defined(__GNUC__)
#define LYR_READ_KERNEL_LANES 1
#pragma GCC diagnostic ignored "-Wpsabi"
// Four doubles processed together; the compiler maps them onto the machine's vector
// registers (two SSE2 registers on a baseline x86-64 build, one AVX register in the
// clone of a tap loop).
typedef double Lanes __attribute__ ((vector_size (32)));
typedef float FloatLanes __attribute__ ((vector_size (16)));

inline Lanes splat (double v) noexcept { return Lanes { v, v, v, v }; }

inline Lanes load (const double* p) noexcept
{
    Lanes v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

inline Lanes loadFloats (const float* p) noexcept
{
    FloatLanes v;
    std::memcpy (&v, p, sizeof (v));
    return __builtin_convertvector(v, Lanes);
}

inline void store (double* p, Lanes v) noexcept { std::memcpy (p, &v, sizeof (v)); }
inline double horizontalSum (Lanes v) noexcept { return (v[0] + v[1]) + (v[2] + v[3]); }

// 1 / x in single precision (x positive or negative, magnitude within 1e-30 .. 1e30):
// a relative error of about 6e-8 per weight, far inside what the normalised sum can
// show, at a fraction of the cost of double division.
inline Lanes reciprocal (Lanes x) noexcept
{
    const FloatLanes narrow = __builtin_convertvector(x, FloatLanes);
    return __builtin_convertvector(FloatLanes { 1.0f, 1.0f, 1.0f, 1.0f } / narrow, Lanes);
}
#else
#define LYR_READ_KERNEL_LANES 0
#endif

#if LYR_WIDE_TABLE_READS
#define LYR_WIDE_TARGET __attribute__ ((target ("avx2,fma")))

// detectWideKernels, decided once at load time (KernelTables.cpp); only read afterwards.
extern const bool wideDots LYR_KERNEL_DATA;

// Per count of taps left in a group of four (index), the lanes that are taps.
alignas (16) inline constexpr std::int32_t tailMasks[4][4] = { { 0, 0, 0, 0 },
                                                               { -1, 0, 0, 0 },
                                                               { -1, -1, 0, 0 },
                                                               { -1, -1, -1, 0 } };

// 1 / x in single precision, as reciprocal above.
LYR_WIDE_TARGET LYR_ALWAYS_INLINE __m256d wideReciprocal (__m256d x) noexcept
{
    return _mm256_cvtps_pd (_mm_div_ps (_mm_set1_ps (1.0f), _mm256_cvtpd_ps (x)));
}

// The rotor's step: every lane turned by four taps.
LYR_WIDE_TARGET LYR_ALWAYS_INLINE void wideTurn (__m256d& sine, __m256d& cosine, __m256d stepCos, __m256d stepSin) noexcept
{
    const __m256d nextSine = _mm256_sub_pd (_mm256_mul_pd (sine, stepCos), _mm256_mul_pd (cosine, stepSin));
    cosine = _mm256_add_pd (_mm256_mul_pd (cosine, stepCos), _mm256_mul_pd (sine, stepSin));
    sine = nextSine;
}
#endif
} // namespace lyr::readkernels
