#include "library/Crc32Kernels.h"
#include "library/Crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace
{
std::vector<uint8_t> randomBytes (size_t count, uint32_t seed)
{
    std::mt19937 generator (seed);
    std::vector<uint8_t> bytes (count);

    for (auto& b : bytes)
        b = static_cast<uint8_t> (generator());

    return bytes;
}

uint32_t zlibCrc (const uint8_t* data, size_t length)
{
    return static_cast<uint32_t> (crc32 (crc32 (0L, nullptr, 0), data, static_cast<uInt> (length)));
}

using Kernel = uint32_t (*) (uint32_t, const void*, uint64_t) noexcept;

struct KernelCase
{
    const char* name;
    Kernel kernel;
    bool available;
};

std::vector<KernelCase> kernels()
{
    return { { "portable", lyr::updateCrc32Portable, true },
             { "folded", lyr::updateCrc32Folded, lyr::isCrc32FoldingAvailable() } };
}

// Lengths where the folded kernel changes gear: below one 64-byte block, around the
// block multiples where the four lanes merge, and the 16-byte single folds and byte
// tail after them; each at every alignment of the start.
TEST (Crc32Kernels, bothKernelsMatchZlibAcrossFoldBoundariesAndAlignments)
{
    const auto bytes = randomBytes (4096 + 64, 11);
    std::vector<size_t> lengths;

    for (size_t length = 0; length <= 300; ++length)
        lengths.push_back (length);

    for (size_t base : { size_t { 1024 }, size_t { 4096 } })
        for (size_t length = base - 20; length <= base + 20 && length + 16 <= bytes.size(); ++length)
            lengths.push_back (length);

    for (const auto& k : kernels())
    {
        if (! k.available)
            continue;

        for (size_t offset = 0; offset < 16; ++offset)
            for (auto length : lengths)
            {
                const auto* p = bytes.data() + offset;
                ASSERT_EQ (lyr::finishCrc32 (k.kernel (lyr::crc32InitialState, p, length)), zlibCrc (p, length))
                    << k.name << " offset " << offset << " length " << length;
            }
    }
}

// A register that does not start at the initial value (a run continued across pieces)
// must come out the same from either kernel, whatever the split.
TEST (Crc32Kernels, runningRegisterContinuesAcrossPiecesInEitherKernel)
{
    const auto bytes = randomBytes ((1u << 20) + 777u, 12);
    const auto whole = zlibCrc (bytes.data(), bytes.size());

    for (const auto& k : kernels())
    {
        if (! k.available)
            continue;

        for (size_t piece : { size_t { 63 }, size_t { 64 }, size_t { 65 }, size_t { 8192 }, size_t { 12345 } })
        {
            uint32_t state = lyr::crc32InitialState;

            for (size_t start = 0; start < bytes.size(); start += piece)
                state = k.kernel (state, bytes.data() + start, std::min (piece, bytes.size() - start));

            EXPECT_EQ (lyr::finishCrc32 (state), whole) << k.name << " piece " << piece;
        }
    }
}

TEST (Crc32Kernels, emptyOrNullInputLeavesTheRegisterAlone)
{
    for (const auto& k : kernels())
    {
        if (! k.available)
            continue;

        EXPECT_EQ (k.kernel (0x12345678u, nullptr, 0), 0x12345678u) << k.name;
        EXPECT_EQ (k.kernel (0x12345678u, nullptr, 100), 0x12345678u) << k.name;
    }
}
} // namespace
