#pragma once

#include "support/GeneratedFixtures.h"

namespace lyr::test
{
// The project images of tests/fixtures/make_lyrp_fixtures.py (its own header layout,
// zlib CRCs and FNV-1a).
struct LyrpFixtures
{
    static const GeneratedFixtures& get()
    {
        static const GeneratedFixtures instance ("make_lyrp_fixtures.py", "lyr-lyrp-fixtures");
        return instance;
    }
};
} // namespace lyr::test
