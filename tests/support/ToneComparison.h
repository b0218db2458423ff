#pragma once

#include "support/ToneFields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace lyr::test
{
// Every parameter of two records equal, floats to the bit: what a writer and its
// reader must keep.
inline void expectToneBitsEqual (const ToneParameters& actual, const ToneParameters& expected)
{
    forEachTonePair (actual, expected, [] (const ExpectedParameter& p, auto a, auto e) {
        if constexpr (std::is_same_v<decltype (a), float>)
        {
            uint32_t aBits = 0, eBits = 0;
            std::memcpy (&aBits, &a, sizeof (a));
            std::memcpy (&eBits, &e, sizeof (e));
            EXPECT_EQ (aBits, eBits) << p.id;
        }
        else
        {
            EXPECT_EQ (a, e) << p.id;
        }
    });
}

// Every parameter of two records equal, floats within the rounding that a trip
// through a normalised host value leaves.
inline void expectToneNear (const ToneParameters& actual, const ToneParameters& expected)
{
    forEachTonePair (actual, expected, [] (const ExpectedParameter& p, auto a, auto e) {
        if constexpr (std::is_same_v<decltype (a), float>)
            EXPECT_NEAR (a, e, 1.0e-5f * std::max (1.0f, std::abs (e))) << p.id;
        else
            EXPECT_EQ (a, e) << p.id;
    });
}
} // namespace lyr::test
