/*
 * Chooses whether a table read goes to the portable or the AVX2/FMA readers, and publishes the
 * chosen set. tableReadersFor picks between the two sets, and wideTableReadsAvailable caches the
 * processor check. preparePolyphaseWeightTables builds the tables before publishing the readers,
 * so the shared atomic pointer only becomes non-null once the tables exist. readFrameThroughTables
 * and readRunThroughTables repeat readFrame's conditions, add a check that the tables are ready,
 * and then index the reader arrays by kernel and by channel count.
 */
#include "engine/readkernels/SampleReadKernels.h"

#include "engine/readkernels/Lanes.h"
#include "engine/readkernels/PolyphaseWeightTables.h"

// Which reader takes a read: what the processor has, and the table readers for it and
// their publication.

namespace lyr::readkernels
{
namespace
{
const tabledetail::TableReaders& tableReadersFor (bool wide) noexcept
{
#if LYR_WIDE_TABLE_READS
    // Without LYR_WIDE_TABLE_READS the wide set is not compiled in, so every request gets the
    // portable readers.
    if (wide)
        return tabledetail::wideTableReaders;
#endif
    (void) wide;
    return tabledetail::portableTableReaders;
}
} // namespace

bool wideTableReadsAvailable() noexcept
{
    // The processor check runs once, on the first call, through thread-safe static initialisation.
    static const bool available = detectWideKernels();
    return available;
}

void preparePolyphaseWeightTables() noexcept
{
    // The tables must be built before publishing: a reader that loads the pointer with acquire
    // then sees finished tables.
    buildPolyphaseWeightTables();
    tabledetail::publishTableReaders();
}

bool readFrameThroughTables (const float* const* channels, int count, std::int64_t n, double position,
                             SampleInterpolationMode mode, int firOrder, double step, bool wide, float* out) noexcept
{
    if (! ((count == 1 || count == 2) && n > 0 && ! (step > 1.0) && usesTapWeights (mode, firOrder)
           && polyphaseWeightTablesReady()))
        return false;

    // The first index is 1 for windowedSinc and 0 for the others, the second is count - 1; the
    // position is clamped into 0 .. n - 1 as a TableReader expects.
    tableReadersFor (wide && wideTableReadsAvailable())
        .read[mode == SampleInterpolationMode::windowedSinc ? 1 : 0][count - 1](channels, n, clampPosition (position, n),
                                                                                firOrder, out);
    return true;
}

int readRunThroughTables (const float* const* channels, int count, std::int64_t n, double& position, double step,
                          const double* steps, double below, SampleInterpolationMode mode, int firOrder, bool wide, int reads,
                          float* out0, float* out1) noexcept
{
    if (! ((count == 1 || count == 2) && n > 0 && ! (step > 1.0) && usesTapWeights (mode, firOrder)
           && polyphaseWeightTablesReady()))
        return -1;

    // The limit is capped at the last frame so that no read in the run needs clamping: for n = 100
    // and below = 150, the limit is 99.
    const double limit = below < (double) (n - 1) ? below : (double) (n - 1);
    return tableReadersFor (wide && wideTableReadsAvailable())
        .readRun[mode == SampleInterpolationMode::windowedSinc ? 1 : 0][count - 1](channels, n, position, step, steps, limit,
                                                                                   firOrder, reads, out0, out1);
}

namespace tabledetail
{
std::atomic<const TableReaders*> tableReaders { nullptr };

void publishTableReaders() noexcept
{
    tableReaders.store (&tableReadersFor (wideTableReadsAvailable()), std::memory_order_release);
}
} // namespace tabledetail
} // namespace lyr::readkernels
