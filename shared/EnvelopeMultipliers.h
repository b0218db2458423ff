#pragma once

#include <array>

namespace lyr
{
// The eight per-region envelope multipliers, under the names every stored form uses
// and in their stored order. A sample-mapping region and a bank region both carry
// them as fields of these names; readers, writers, validators, copies and
// comparisons walk this one list instead of spelling the eight out.
template <typename Region>
struct EnvelopeMultiplierField
{
    const char* key;
    float Region::*member;
};

constexpr float envelopeMultiplierMinimum = 0.0f;
constexpr float envelopeMultiplierMaximum = 10.0f;
constexpr float envelopeMultiplierDefault = 1.0f;

template <typename Region>
constexpr std::array<EnvelopeMultiplierField<Region>, 8> envelopeMultiplierFields() noexcept
{
    return { {
        { "volumeEnvelopeAttackMultiplier", &Region::volumeEnvelopeAttackMultiplier },
        { "volumeEnvelopeDecayMultiplier", &Region::volumeEnvelopeDecayMultiplier },
        { "volumeEnvelopeSustainMultiplier", &Region::volumeEnvelopeSustainMultiplier },
        { "volumeEnvelopeReleaseMultiplier", &Region::volumeEnvelopeReleaseMultiplier },
        { "filterEnvelopeAttackMultiplier", &Region::filterEnvelopeAttackMultiplier },
        { "filterEnvelopeDecayMultiplier", &Region::filterEnvelopeDecayMultiplier },
        { "filterEnvelopeSustainMultiplier", &Region::filterEnvelopeSustainMultiplier },
        { "filterEnvelopeReleaseMultiplier", &Region::filterEnvelopeReleaseMultiplier },
    } };
}

template <typename To, typename From>
void copyEnvelopeMultipliers (const From& from, To& to) noexcept
{
    const auto source = envelopeMultiplierFields<From>();
    const auto target = envelopeMultiplierFields<To>();

    for (size_t i = 0; i < source.size(); ++i)
        to.*target[i].member = from.*source[i].member;
}

template <typename A, typename B>
bool envelopeMultipliersEqual (const A& a, const B& b) noexcept
{
    const auto left = envelopeMultiplierFields<A>();
    const auto right = envelopeMultiplierFields<B>();

    for (size_t i = 0; i < left.size(); ++i)
        if (! (a.*left[i].member == b.*right[i].member))
            return false;

    return true;
}

// Whether every multiplier satisfies `valid`.
template <typename Region, typename Predicate>
bool allEnvelopeMultipliers (const Region& region, Predicate valid)
{
    for (const auto& field : envelopeMultiplierFields<Region>())
        if (! valid (region.*field.member))
            return false;

    return true;
}
} // namespace lyr
