#pragma once

// The run of readStretchedRun, which readStretchedRunInLanes shares: reads while the
// position is inside 0 .. limit and the step above the source rate, `readOne (pos,
// step, v)` making each. A macro, so the AVX2 run gets a loop of its own with the read
// inlined: a function of that target cannot be inlined into one without it.
#define LYR_STRETCHED_RUN(readOne)                           \
    double pos = position;                                   \
    int i = 0;                                               \
                                                             \
    for (; i < reads && pos >= 0.0 && pos < limit; ++i)      \
    {                                                        \
        const double s = steps != nullptr ? steps[i] : step; \
        if (! (s > 1.0))                                     \
            break;                                           \
                                                             \
        float v[2] = { 0.0f, 0.0f };                         \
        readOne (pos, s, v);                                 \
        out0[i] = v[0];                                      \
        if (count == 2)                                      \
            out1[i] = v[1];                                  \
        pos += s;                                            \
    }                                                        \
                                                             \
    position = pos;                                          \
    return i
