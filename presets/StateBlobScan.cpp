#include "presets/StateBlobScan.h"

#include <cstdint>
#include <cstring>

namespace lyr
{
namespace
{
// The type tags juce::var writes in front of a value's payload.
enum ValueTag : uint8_t
{
    tagInt = 1,
    tagBoolTrue = 2,
    tagBoolFalse = 3,
    tagDouble = 4,
    tagString = 5,
    tagInt64 = 6,
    tagArray = 7,
    tagBinary = 8,
    tagUndefined = 9
};

// The fewest bytes each element can take: a tree is a one-character type with its
// terminator, a zero property count and a zero child count; a property a one-character
// name with its terminator and a void value; an array element a void value.
constexpr size_t minimumTreeBytes = 4;
constexpr size_t minimumPropertyBytes = 3;
constexpr size_t minimumArrayElementBytes = 1;

// Well-formed UTF-8 only, as the Unicode standard defines it: the shortest form of
// each character, no surrogates, nothing above U+10FFFF, no NUL. JUCE reads an
// overlong form (C0 9C, say) as one character but counts and writes it differently,
// so a state that carried one would be written back in a form this scan refuses:
// it is refused on the way in instead.
bool isWellFormedText (const uint8_t* text, size_t length) noexcept
{
    for (size_t i = 0; i < length;)
    {
        const auto lead = text[i];

        if (lead == 0)
            return false;

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        // The continuation bytes after the lead, and the range the first of them
        // must lie in (the others are always 80..BF).
        int extra = 0;
        uint8_t low = 0x80, high = 0xbf;

        if (lead >= 0xc2 && lead <= 0xdf)
            extra = 1;
        else if (lead == 0xe0)
            extra = 2, low = 0xa0;
        else if ((lead >= 0xe1 && lead <= 0xec) || lead == 0xee || lead == 0xef)
            extra = 2;
        else if (lead == 0xed)
            extra = 2, high = 0x9f;
        else if (lead == 0xf0)
            extra = 3, low = 0x90;
        else if (lead >= 0xf1 && lead <= 0xf3)
            extra = 3;
        else if (lead == 0xf4)
            extra = 3, high = 0x8f;
        else
            return false;

        if ((size_t) extra >= length - i)
            return false;

        if (text[i + 1] < low || text[i + 1] > high)
            return false;

        for (int k = 2; k <= extra; ++k)
            if ((text[i + (size_t) k] & 0xc0) != 0x80)
                return false;

        i += (size_t) extra + 1;
    }

    return true;
}

class Scanner
{
public:
    Scanner (const uint8_t* bytes, size_t size, const StateBlobLimits& l) noexcept
        : data (bytes), end (size), limits (l)
    {
    }

    StateBlobScanResult run (const char* rootType) noexcept
    {
        const size_t rootStart = position;
        size_t typeStart = 0, typeLength = 0;

        if (scanTree (1, &typeStart, &typeLength))
        {
            if (rootType != nullptr
                && (std::strlen (rootType) != typeLength || std::memcmp (data + typeStart, rootType, typeLength) != 0))
                fail (StateBlobFault::unexpectedRootType, rootStart);
            else if (position != end)
                fail (StateBlobFault::trailingBytes, position);
        }

        return result;
    }

private:
    size_t left() const noexcept { return end - position; }

    bool fail (StateBlobFault fault, size_t at) noexcept
    {
        if (result.ok())
            result = { fault, at };

        return false;
    }

    // OutputStream::writeCompressedInt: a byte holding the sign (bit 7) and the number
    // of little-endian magnitude bytes that follow (0 to 4). Counts and sizes are
    // never negative, and InputStream::readCompressedInt returns an int, so the
    // magnitude must stay within 2^31 - 1.
    bool readCount (size_t& value) noexcept
    {
        const size_t start = position;

        if (left() < 1)
            return fail (StateBlobFault::truncated, start);

        const uint8_t head = data[position++];
        const size_t numBytes = head & 0x7fu;

        if (numBytes > 4)
            return fail (StateBlobFault::malformedInteger, start);

        if (left() < numBytes)
            return fail (StateBlobFault::truncated, start);

        uint32_t magnitude = 0;

        for (size_t i = 0; i < numBytes; ++i)
            magnitude |= (uint32_t) data[position + i] << (8 * i);

        position += numBytes;

        if (magnitude > 0x7fffffffu)
            return fail (StateBlobFault::malformedInteger, start);

        if ((head & 0x80u) != 0 && magnitude != 0)
            return fail (StateBlobFault::negativeCount, start);

        value = magnitude;
        return true;
    }

    // InputStream::readString: UTF-8 up to a terminating zero byte. Tree types and
    // property names become identifiers, which must not be empty.
    bool readName (size_t* nameStart = nullptr, size_t* nameLength = nullptr) noexcept
    {
        const size_t start = position;
        const void* terminator = std::memchr (data + position, 0, left());

        if (terminator == nullptr)
            return fail (StateBlobFault::truncated, start);

        const size_t length = (size_t) (static_cast<const uint8_t*> (terminator) - (data + position));

        if (length == 0)
            return fail (StateBlobFault::emptyName, start);

        if (! isWellFormedText (data + position, length))
            return fail (StateBlobFault::invalidText, start);

        if (nameStart != nullptr)
            *nameStart = position;
        if (nameLength != nullptr)
            *nameLength = length;

        position += length + 1;
        return true;
    }

    // A tree: type name, property count, (name, value) pairs, child count, children.
    bool scanTree (int depth, size_t* typeStart = nullptr, size_t* typeLength = nullptr) noexcept
    {
        const size_t start = position;

        if (depth > limits.maxTreeDepth)
            return fail (StateBlobFault::nestingTooDeep, start);

        if (! readName (typeStart, typeLength))
            return false;

        size_t numProperties = 0;
        const size_t countAt = position;

        if (! readCount (numProperties))
            return false;

        if (numProperties > left() / minimumPropertyBytes)
            return fail (StateBlobFault::countExceedsBytes, countAt);

        for (size_t i = 0; i < numProperties; ++i)
            if (! readName() || ! scanValue (1))
                return false;

        size_t numChildren = 0;
        const size_t childCountAt = position;

        if (! readCount (numChildren))
            return false;

        if (numChildren > left() / minimumTreeBytes)
            return fail (StateBlobFault::countExceedsBytes, childCountAt);

        for (size_t i = 0; i < numChildren; ++i)
            if (! scanTree (depth + 1))
                return false;

        return true;
    }

    // var::writeToStream: a compressed size n, then (when n > 0) a type tag and n - 1
    // payload bytes. Fixed-size types must declare exactly their size, because the
    // reader ignores n for them and would fall out of step with the stream.
    bool scanValue (int depth) noexcept
    {
        const size_t start = position;

        if (depth > limits.maxValueDepth)
            return fail (StateBlobFault::nestingTooDeep, start);

        size_t numBytes = 0;

        if (! readCount (numBytes))
            return false;

        if (numBytes == 0)
            return true; // void

        if (numBytes > left())
            return fail (StateBlobFault::sizeExceedsBytes, start);

        const uint8_t tag = data[position++];
        const size_t payload = numBytes - 1;

        switch (tag)
        {
            case tagInt:
                return payload == 4 ? skip (payload) : fail (StateBlobFault::badValueSize, start);

            case tagInt64:
            case tagDouble:
                return payload == 8 ? skip (payload) : fail (StateBlobFault::badValueSize, start);

            case tagBoolTrue:
            case tagBoolFalse:
            case tagUndefined:
                return payload == 0 ? true : fail (StateBlobFault::badValueSize, start);

            case tagString:
                // The text and its terminator; nothing after the terminator.
                if (payload == 0 || data[position + payload - 1] != 0)
                    return fail (StateBlobFault::badValueSize, start);

                if (! isWellFormedText (data + position, payload - 1))
                    return fail (StateBlobFault::invalidText, start);

                return skip (payload);

            case tagBinary:
                return skip (payload);

            case tagArray:
                return scanArray (depth, payload, start);

            default:
                return fail (StateBlobFault::unknownValueType, start);
        }
    }

    // An array's payload is an element count and the elements, and must fill exactly
    // the size declared in front of the tag.
    bool scanArray (int depth, size_t payload, size_t start) noexcept
    {
        const size_t arrayEnd = position + payload;
        const size_t outerEnd = end;
        end = arrayEnd; // elements may not run past the declared size

        size_t numElements = 0;
        bool ok = readCount (numElements);

        if (ok && numElements > left() / minimumArrayElementBytes)
            ok = fail (StateBlobFault::countExceedsBytes, start);

        for (size_t i = 0; ok && i < numElements; ++i)
            ok = scanValue (depth + 1);

        if (ok && position != arrayEnd)
            ok = fail (StateBlobFault::badValueSize, start);

        end = outerEnd;
        return ok;
    }

    bool skip (size_t count) noexcept
    {
        position += count; // callers have checked count against the bytes left
        return true;
    }

    const uint8_t* data;
    size_t position = 0;
    size_t end;
    const StateBlobLimits limits;
    StateBlobScanResult result;
};
} // namespace

const char* describeStateBlobFault (StateBlobFault fault) noexcept
{
    switch (fault)
    {
        case StateBlobFault::none: return "no fault";
        case StateBlobFault::noData: return "no data";
        case StateBlobFault::truncated: return "the stream ends inside an element";
        case StateBlobFault::malformedInteger: return "malformed compressed integer";
        case StateBlobFault::negativeCount: return "negative count or size";
        case StateBlobFault::countExceedsBytes: return "count larger than the bytes left";
        case StateBlobFault::sizeExceedsBytes: return "size larger than the bytes left";
        case StateBlobFault::nestingTooDeep: return "nesting too deep";
        case StateBlobFault::emptyName: return "empty type or property name";
        case StateBlobFault::invalidText: return "text is not well-formed UTF-8";
        case StateBlobFault::badValueSize: return "value size does not match its type";
        case StateBlobFault::unknownValueType: return "unknown value type";
        case StateBlobFault::unexpectedRootType: return "unexpected root type";
        case StateBlobFault::trailingBytes: return "bytes after the root tree";
    }

    return "unknown fault";
}

StateBlobScanResult scanStateBlob (const void* data, size_t size, const char* rootType,
                                   const StateBlobLimits& limits) noexcept
{
    if (data == nullptr || size == 0)
        return { StateBlobFault::noData, 0 };

    return Scanner (static_cast<const uint8_t*> (data), size, limits).run (rootType);
}
} // namespace lyr
