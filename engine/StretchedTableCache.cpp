#include "engine/StretchedTableCache.h"

#include <algorithm>

namespace lyr::readkernels
{
namespace
{
// Fitting one interval of the longest kernel: the most a block may spend beyond what
// its reads saved.
constexpr double bankLimit = maxTaps * StretchedWeightTable::fitCostPerTap;

// Per output sample: a table nobody reads through yet still fills, slowly, at a cost
// small beside a single voice's exact reads (about a thousand instructions a sample).
constexpr double allowancePerSample = 100.0;
} // namespace

StretchedTableCache::StretchedTableCache() : slots (std::make_unique<StretchedWeightTable[]> ((size_t) tables))
{
}

void StretchedTableCache::beginBlock (int samples) noexcept
{
    fitAllowance.credit = std::min (fitAllowance.credit + allowancePerSample * (double) samples, bankLimit);
}

StretchedWeightTable* StretchedTableCache::acquire (SampleInterpolationMode mode, int firOrder, double step) noexcept
{
    int unused = -1;

    for (int i = 0; i < tables; ++i)
    {
        if (slots[(size_t) i].holds (mode, firOrder, step))
        {
            ++users[i];
            lastUse[i] = ++uses;
            return &slots[(size_t) i];
        }

        if (users[i] == 0 && (unused < 0 || lastUse[i] < lastUse[unused]))
            unused = i;
    }

    if (unused < 0)
        return nullptr;

    slots[(size_t) unused].assign (mode, firOrder, step);
    users[unused] = 1;
    lastUse[unused] = ++uses;
    return &slots[(size_t) unused];
}

void StretchedTableCache::release (StretchedWeightTable* table) noexcept
{
    if (table == nullptr)
        return;

    const auto i = table - slots.get();
    if (i >= 0 && i < tables && users[i] > 0)
        --users[i];
}

int StretchedTableCache::tablesInUse() const noexcept
{
    int inUse = 0;
    for (int u : users)
        inUse += u > 0 ? 1 : 0;
    return inUse;
}

int StretchedTableCache::fittedIntervals() const noexcept
{
    int fitted = 0;
    for (int i = 0; i < tables; ++i)
        fitted += slots[(size_t) i].fittedIntervals();
    return fitted;
}

} // namespace lyr::readkernels
