#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace lyr::test
{
// Writes the value-tree stream form byte by byte, so that tests can state exactly the
// counts, sizes, tags and names a damaged or hostile blob carries. Written from the
// format, not through JUCE's writer, which could not produce most of these blobs.
class RawValueTreeStream
{
public:
    // A type or property name with its terminating zero byte.
    RawValueTreeStream& name (const std::string& text)
    {
        bytes.insert (bytes.end(), text.begin(), text.end());
        bytes.push_back (0);
        return *this;
    }

    // A compressed integer in its shortest form: sign and length byte, then the
    // little-endian magnitude.
    RawValueTreeStream& count (int64_t value)
    {
        auto magnitude = (uint64_t) (value < 0 ? -value : value);
        std::vector<uint8_t> digits;

        while (magnitude > 0)
        {
            digits.push_back ((uint8_t) magnitude);
            magnitude >>= 8;
        }

        bytes.push_back ((uint8_t) (digits.size() | (value < 0 ? 0x80u : 0u)));
        bytes.insert (bytes.end(), digits.begin(), digits.end());
        return *this;
    }

    RawValueTreeStream& raw (std::initializer_list<uint8_t> values)
    {
        bytes.insert (bytes.end(), values.begin(), values.end());
        return *this;
    }

    RawValueTreeStream& repeat (uint8_t value, size_t times)
    {
        bytes.insert (bytes.end(), times, value);
        return *this;
    }

    // Values as juce::var writes them: size, tag, payload.
    RawValueTreeStream& intValue (int32_t v) { return count (5).raw ({ 1 }).little (v); }
    RawValueTreeStream& doubleValue (double v)
    {
        uint64_t b;
        std::memcpy (&b, &v, 8);
        return count (9).raw ({ 4 }).little (b);
    }
    RawValueTreeStream& int64Value (int64_t v) { return count (9).raw ({ 6 }).little ((uint64_t) v); }
    RawValueTreeStream& boolValue (bool v) { return count (1).raw ({ (uint8_t) (v ? 2 : 3) }); }
    RawValueTreeStream& voidValue() { return count (0); }
    RawValueTreeStream& undefinedValue() { return count (1).raw ({ 9 }); }

    RawValueTreeStream& stringValue (const std::string& text)
    {
        count ((int64_t) text.size() + 2).raw ({ 5 });
        return name (text);
    }

    RawValueTreeStream& binaryValue (const std::vector<uint8_t>& payload)
    {
        count ((int64_t) payload.size() + 1).raw ({ 8 });
        bytes.insert (bytes.end(), payload.begin(), payload.end());
        return *this;
    }

    // An array whose elements are already encoded in `elements`.
    RawValueTreeStream& arrayValue (int64_t numElements, const RawValueTreeStream& elements)
    {
        RawValueTreeStream body;
        body.count (numElements);
        body.bytes.insert (body.bytes.end(), elements.bytes.begin(), elements.bytes.end());
        count ((int64_t) body.bytes.size() + 1).raw ({ 7 });
        bytes.insert (bytes.end(), body.bytes.begin(), body.bytes.end());
        return *this;
    }

    RawValueTreeStream& append (const RawValueTreeStream& other)
    {
        bytes.insert (bytes.end(), other.bytes.begin(), other.bytes.end());
        return *this;
    }

    template <typename T>
    RawValueTreeStream& little (T value)
    {
        for (size_t i = 0; i < sizeof (T); ++i)
            bytes.push_back ((uint8_t) ((uint64_t) value >> (8 * i)));

        return *this;
    }

    std::vector<uint8_t> bytes;
};
} // namespace lyr::test
