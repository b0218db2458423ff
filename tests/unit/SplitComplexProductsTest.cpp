#include "engine/SplitComplexProducts.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
std::vector<float> noise (size_t size, juce::Random& random)
{
    std::vector<float> values (size);

    for (auto& v : values)
        v = (random.nextFloat() * 2.0f - 1.0f) * 1000.0f;

    return values;
}
} // namespace

// The one-pass products must round exactly as the library's four vector calls do, at
// every length around the vector widths and from unaligned starts: the convolution
// engines are compared with the library's to a few roundings, and a fused multiply-add
// or a reordered sum would move every output.
TEST (SplitComplexProducts, matchTheLibrarysFourVectorCallsToTheBit)
{
    juce::Random random (17);

    for (int half : { 1, 3, 7, 8, 9, 15, 16, 17, 64, 129, 1024, 1025 })
        for (int offset : { 0, 1 })
        {
            const size_t size = (size_t) (2 * half + offset);
            const auto input = noise (size, random);
            const auto impulse = noise (size, random);
            auto ours = noise (size, random);
            auto library = ours;

            const float* a = input.data() + offset;
            const float* b = impulse.data() + offset;
            float* out = library.data() + offset;
            juce::FloatVectorOperations::addWithMultiply (out, a, b, half);
            juce::FloatVectorOperations::subtractWithMultiply (out, a + half, b + half, half);
            juce::FloatVectorOperations::addWithMultiply (out + half, a, b + half, half);
            juce::FloatVectorOperations::addWithMultiply (out + half, a + half, b, half);

            lyr::accumulateSplitComplexProducts (ours.data() + offset, a, b, half);
            EXPECT_EQ (std::memcmp (ours.data(), library.data(), size * sizeof (float)), 0)
                << "half " << half << " offset " << offset;
        }
}
