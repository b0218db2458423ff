#pragma once

namespace lyr
{
// output += input x impulse over `half` complex bins held as split halves (real parts in
// [0, half), imaginary ones in [half, 2 half) of each array): for each bin, in this
// order, real += ar br, real -= ai bi, imaginary += ar bi, imaginary += ai br, every
// product and sum rounded on its own. That is the arithmetic of the four
// juce::FloatVectorOperations calls the library's convolution makes, to the bit, in one
// pass, eight lanes at a time where the processor has AVX (never a fused multiply-add,
// which would round differently). The arrays need no alignment. Any thread.
void accumulateSplitComplexProducts (float* output, const float* input, const float* impulse, int half) noexcept;
} // namespace lyr
