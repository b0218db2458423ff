#pragma once

#include "engine/StretchedWeightTable.h"

#include <cstdint>
#include <memory>

namespace lyr::readkernels
{
// The fitted tables of reads above the source rate, shared by the voices that read at
// the same step (the same interval above their samples' roots at the same source and
// output rates), and what fitting their intervals may cost.
//
// A table's intervals are paid for by what its reads save against the exact read,
// plus a small allowance per output sample, so that the fits of a block cost about
// what its table reads saved: a block of many new notes costs no more than it did
// before the tables, and a steady voice soon reads through a full table.
//
// Threads: allocated when the voice engine is prepared; afterwards used only by the
// audio thread.
class StretchedTableCache
{
public:
    // 16 tables of up to 128 KiB each: 2 MiB an engine.
    static constexpr int tables = 16;

    StretchedTableCache();

    // Grants the allowance of a block of `samples` output samples (banking at most one
    // fit of the longest kernel).
    void beginBlock (int samples) noexcept;

    // The table of this reader at this step (above 1), one user more: the one that holds
    // it, else the least recently used table without users, emptied; null when every
    // table is in use.
    StretchedWeightTable* acquire (SampleInterpolationMode mode, int firOrder, double step) noexcept;

    // One user fewer of a table acquire returned; null is ignored.
    void release (StretchedWeightTable* table) noexcept;

    FitAllowance& allowance() noexcept { return fitAllowance; }

    // Tables with at least one user.
    int tablesInUse() const noexcept;

    // Intervals fitted in all tables, used or not.
    int fittedIntervals() const noexcept;

private:
    std::unique_ptr<StretchedWeightTable[]> slots;
    int users[tables] {};
    std::uint64_t lastUse[tables] {};
    std::uint64_t uses = 0;
    FitAllowance fitAllowance;
};
} // namespace lyr::readkernels
