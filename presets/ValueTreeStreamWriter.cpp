/*
 * Produces the bytes juce::ValueTree::writeToStream gives, either from a whole tree or from counts
 * and properties the caller supplies one by one. Names and string values go out straight from
 * their UTF-8 bytes when isAscii finds no byte with its top bit set. Any other text goes through
 * JUCE's writeString or var::writeToStream, so both paths give JUCE's bytes. A node is its type
 * name, a property count, name/value pairs, a child count and then each child, so beginNode,
 * property and beginChildren must come in that order with matching counts.
 */
#include "presets/ValueTreeStreamWriter.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace lyr
{
namespace
{
// juce::var's tag for a string in its stream form.
constexpr char stringMarker = 5;

// ORs the bytes together eight at a time through memcpy, which needs no alignment, then the
// remainder one by one; a single test of each byte's top bit decides. For ten bytes, one word
// covers bytes 0 to 7 and the tail loop covers bytes 8 and 9.
bool isAscii (const char* bytes, size_t numBytes) noexcept
{
    uint64_t seen = 0;
    size_t i = 0;

    for (; i + sizeof (seen) <= numBytes; i += sizeof (seen))
    {
        uint64_t word;
        std::memcpy (&word, bytes + i, sizeof (word));
        seen |= word;
    }

    for (; i < numBytes; ++i)
        seen |= (uint8_t) bytes[i];

    return (seen & 0x8080808080808080ull) == 0;
}
} // namespace

// For "abc" this gives 5 + 1 + 3 + 1 = 10.
size_t ValueTreeStreamWriter::stringValueBytes (const juce::String& text) noexcept
{
    // An upper bound for a non-ASCII string too: JUCE never writes more bytes than the
    // string holds. Size prefix, tag, bytes and the terminating zero.
    return 5 + 1 + std::strlen (text.toRawUTF8()) + 1;
}

void ValueTreeStreamWriter::name (const char* text)
{
    const auto numBytes = std::strlen (text);

    // Writing numBytes + 1 bytes copies the terminating zero as well.
    if (isAscii (text, numBytes))
        out.write (text, numBytes + 1);
    else
        out.writeString (juce::String::fromUTF8 (text));
}

void ValueTreeStreamWriter::name (const juce::String& text)
{
    const char* bytes = text.toRawUTF8();
    const auto numBytes = std::strlen (bytes);

    if (isAscii (bytes, numBytes))
        out.write (bytes, numBytes + 1);
    else
        out.writeString (text);
}

void ValueTreeStreamWriter::stringValue (const juce::String& text)
{
    const char* bytes = text.toRawUTF8();
    const auto numBytes = std::strlen (bytes);

    // The size prefix is an int, so a text whose size with tag and zero would not fit goes through
    // JUCE as well.
    if (! isAscii (bytes, numBytes) || numBytes + 2 > (size_t) std::numeric_limits<int>::max())
    {
        juce::var (text).writeToStream (out);
        return;
    }

    // var::writeToStream: the size covers the tag and the terminating zero.
    out.writeCompressedInt ((int) (numBytes + 2));
    // For "abc": size 5, the tag byte, then 'a', 'b', 'c' and the zero.
    out.writeByte (stringMarker);
    out.write (bytes, numBytes + 1);
}

void ValueTreeStreamWriter::value (const juce::var& v)
{
    if (v.isString())
        stringValue (v.toString());
    else
        v.writeToStream (out);
}

void ValueTreeStreamWriter::beginNode (const char* type, int numProperties)
{
    name (type);
    out.writeCompressedInt (numProperties);
}

void ValueTreeStreamWriter::property (const char* propertyName, const juce::String& text)
{
    name (propertyName);
    stringValue (text);
}

void ValueTreeStreamWriter::property (const char* propertyName, int v)
{
    name (propertyName);
    juce::var (v).writeToStream (out);
}

void ValueTreeStreamWriter::beginChildren (int numChildren)
{
    out.writeCompressedInt (numChildren);
}

void ValueTreeStreamWriter::tree (const juce::ValueTree& node)
{
    // An invalid tree is written as JUCE writes a null object.
    if (! node.isValid())
    {
        // An empty string is a single zero byte for the type, followed by zero properties and zero
        // children.
        out.writeString ({});
        out.writeCompressedInt (0);
        out.writeCompressedInt (0);
        return;
    }

    const int numProperties = node.getNumProperties();
    name (node.getType().toString());
    out.writeCompressedInt (numProperties);

    // Properties are taken by index, so they keep the node's own order.
    for (int i = 0; i < numProperties; ++i)
    {
        const auto propertyName = node.getPropertyName (i);
        name (propertyName.toString());
        value (node.getProperty (propertyName));
    }

    beginChildren (node.getNumChildren());

    for (const auto& child : node)
        tree (child);
}
} // namespace lyr
