#pragma once

#include "support/GeneratedFixtures.h"

namespace lyr::test
{
// The containers of tests/fixtures/make_wmc_fixtures.py (its own CRC, DPCM encoder and
// keystream; the key from the build setting in cmake/LyrSettings.cmake).
struct WmcFixtures
{
    static const GeneratedFixtures& get()
    {
        static const GeneratedFixtures instance ("make_wmc_fixtures.py", "lyr-wmc-fixtures");
        return instance;
    }

    static juce::File generatorScript() { return GeneratedFixtures::generatorScript ("make_wmc_fixtures.py"); }
};
} // namespace lyr::test
