#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>

namespace lyr
{
// Writes the bytes juce::ValueTree::writeToStream gives for a tree, node by node from
// the values, without a tree built only to be written. Strings are what costs: a saved
// state carries JSON texts of a hundred kilobytes, which JUCE measures and copies one
// code point at a time. A string of ASCII bytes (all the JSON writer ever gives) goes
// out in one copy; any other goes through JUCE, whose treatment of a malformed sequence
// would otherwise have to be reproduced.
//
// The caller gives each node's counts before its properties and children, exactly as
// many as it then writes.
//
// Threads: none of its own; a writer is used by one thread.
class ValueTreeStreamWriter
{
public:
    explicit ValueTreeStreamWriter (juce::OutputStream& destination) noexcept : out (destination) {}

    // A node's type and how many properties follow it.
    void beginNode (const char* type, int numProperties);

    void property (const char* name, const juce::String& text);
    void property (const char* name, int value);

    // How many child nodes follow the properties.
    void beginChildren (int numChildren);

    // A whole tree with its properties and children.
    void tree (const juce::ValueTree& node);

    // The bytes a string property's value takes: what to reserve before writing.
    static size_t stringValueBytes (const juce::String& text) noexcept;

private:
    void name (const char* text);
    void name (const juce::String& text);
    void stringValue (const juce::String& text);
    void value (const juce::var& v);

    juce::OutputStream& out;
};
} // namespace lyr
