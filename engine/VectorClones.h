#pragma once

// LYR_VECTOR_CLONES before a function with loops that vectorise: a second copy for
// processors with AVX2, chosen once at load time, twice as wide as the baseline
// x86-64 build's SSE2. AVX2 without FMA: the wider copy rounds every operation as the
// baseline one does, so both give the same values to the bit. Not under
// ThreadSanitizer, whose runtime is not up when the clone resolver runs.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__linux__) \
    && ! defined(__SANITIZE_THREAD__)
#define LYR_VECTOR_CLONES __attribute__ ((target_clones ("avx2", "default")))
#else
#define LYR_VECTOR_CLONES
#endif
