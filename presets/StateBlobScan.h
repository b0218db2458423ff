#pragma once

#include <cstddef>

namespace lyr
{
// Why a state blob was refused. `none` means the blob has the structure that
// juce::ValueTree::writeToStream produces and can be handed to readFromStream.
enum class StateBlobFault
{
    none,
    noData,             // null pointer or zero bytes
    truncated,          // the stream ends inside an element
    malformedInteger,   // a compressed integer longer than four bytes or beyond 2^31 - 1
    negativeCount,      // a count or size below zero
    countExceedsBytes,  // more elements than the bytes left could hold
    sizeExceedsBytes,   // a value larger than the bytes left
    nestingTooDeep,     // trees or arrays nested deeper than the limits allow
    emptyName,          // an empty tree type or property name
    invalidText,        // a name or string that is not UTF-8 or carries a NUL inside
    badValueSize,       // a value whose declared size does not fit its type
    unknownValueType,   // a value type tag the writer never produces
    unexpectedRootType, // the root tree's type is not the one asked for
    trailingBytes       // bytes left after the root tree
};

struct StateBlobLimits
{
    int maxTreeDepth = 8;  // the root tree counts as depth 1
    int maxValueDepth = 8; // a property value counts as depth 1, each array adds one
};

struct StateBlobScanResult
{
    StateBlobFault fault = StateBlobFault::none;
    size_t offset = 0; // where the refused element begins

    bool ok() const noexcept { return fault == StateBlobFault::none; }
};

// A short English description of a fault, for logs and test output.
const char* describeStateBlobFault (StateBlobFault fault) noexcept;

// One bounded pass over a value-tree byte stream, before juce::ValueTree::readFromStream
// is allowed near it: JUCE's reader trusts every count and size it meets (it reserves
// storage for a child count, allocates a binary value's size up front and recurses
// without a limit), so a few dozen crafted bytes could exhaust memory or the stack.
// The scan accepts only what the writer emits: every count fits in the bytes left at
// the minimum encoded size of its elements, every size fits in the bytes left, each
// value's declared size matches its type, names are non-empty UTF-8, nesting stays
// within `limits`, and the root tree ends exactly at the end of the data. When
// `rootType` is not null the root's type must equal it.
//
// Reads each byte a bounded number of times, allocates nothing and never throws; the
// recursion is at most maxTreeDepth + maxValueDepth frames deep. Pure: any thread.
StateBlobScanResult scanStateBlob (const void* data, size_t size, const char* rootType = nullptr,
                                   const StateBlobLimits& limits = {}) noexcept;
} // namespace lyr
