// The top octave of each factory program, read far above its samples' source rate:
// what the program's sample reader folds back below the host's Nyquist frequency,
// against the same playing through the band-limited reader. One table row per program.
// A program that reads through the band-limited reader itself matches its reference;
// that reader's own rejection is held by its unit tests. The coarse converters of the
// toy and the budget organ come after the reader and are the same in both renders.

#include "e2e/FactoryPrograms.h"
#include "e2e/HostedFactoryProgram.h"
#include "e2e/HostedSession.h"
#include "support/FoldedPartials.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
using namespace lyr::e2e;

constexpr int topOctaveKeys[] = { 96, 100, 104, 108 };
// Choices of the "sampleInterpolationMode" parameter, as the host sees them.
constexpr int bandLimitedReader = 2;
constexpr double foldedCeilingDb = -70.0;

struct FactoryAliasing : lyr::test::HostedFactoryProgram
{
};
} // namespace

TEST_P (FactoryAliasing, topOctaveFoldsNothingBackAboveTheCeiling)
{
    std::vector<juce::AudioBuffer<float>> shipped;
    for (int key : topOctaveKeys)
        shipped.push_back (playNotes (*instance, { key }, 100, 0.5, 0.6));

    setPlainValue (*instance, "sampleInterpolationMode", (float) bandLimitedReader);
    ASSERT_TRUE (waitUntil ([this] { return (int) plainValue (*instance, "sampleInterpolationMode") == bandLimitedReader; }));

    double loudest = -200.0;
    for (size_t i = 0; i < std::size (topOctaveKeys); ++i)
    {
        const auto reference = playNotes (*instance, { topOctaveKeys[i] }, 100, 0.5, 0.6);
        const double folded = lyr::test::foldedComponentDb (shipped[i], reference, sampleRate, 2400, 14);
        std::cout << "[factory aliasing] " << name() << ": key " << topOctaveKeys[i] << " folded " << folded << " dB\n";
        loudest = std::max (loudest, folded);
    }
    EXPECT_LE (loudest, foldedCeilingDb);
}

INSTANTIATE_TEST_SUITE_P (FactoryPrograms, FactoryAliasing, ::testing::Range (0, factoryProgramCount),
                          [] (const ::testing::TestParamInfo<int>& program) { return programTestName (program.param); });
