#pragma once

#include "support/LittleEndian.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace lyr::test
{
// Seeded damage for byte images and the texts inside them. Each mutation test keeps
// its own mix of these edits and its own format knowledge (which fields, which
// checksums to repair); what they share is here, so that one seed always gives the
// same mutants and every test draws from the same primitives.
//
// The sequence edits take std::vector<uint8_t> and std::string alike: a catalog's
// text takes the same damage as a container's bytes.
class ByteMutator
{
public:
    explicit ByteMutator (uint32_t seed) : random (seed) {}

    // A whole number from 0 to n - 1; n must not be 0.
    size_t below (size_t n) { return std::uniform_int_distribution<size_t> (0, n - 1) (random); }

    uint8_t anyByte() { return (uint8_t) below (256); }

    uint32_t anyWord() { return (uint32_t) random(); }

    template <typename T, size_t N>
    const T& oneOf (const T (&choices)[N])
    {
        return choices[below (N)];
    }

    // One bit of one byte at or after `from` flipped.
    template <typename Sequence>
    void flipBit (Sequence& bytes, size_t from = 0)
    {
        if (bytes.size() <= from)
            return;

        const auto mask = (typename Sequence::value_type) (1u << below (8));
        auto& element = bytes[from + below (bytes.size() - from)];
        element = (typename Sequence::value_type) (element ^ mask);
    }

    // One to maxFlips single-bit flips at or after `from`.
    template <typename Sequence>
    void flipBits (Sequence& bytes, size_t maxFlips, size_t from = 0)
    {
        for (size_t n = 1 + below (maxFlips); n > 0; --n)
            flipBit (bytes, from);
    }

    // `value` written over one byte anywhere.
    template <typename Sequence>
    void putAnywhere (Sequence& bytes, uint8_t value)
    {
        if (! bytes.empty())
            bytes[below (bytes.size())] = (typename Sequence::value_type) value;
    }

    // One to maxEdits bytes damaged, each by one flipped bit or by a new value: small
    // and large departures from a valid byte.
    template <typename Sequence>
    void damageBytes (Sequence& bytes, size_t maxEdits)
    {
        for (size_t n = 1 + below (maxEdits); n > 0; --n)
        {
            if (below (2) == 0)
                flipBit (bytes);
            else
                putAnywhere (bytes, anyByte());
        }
    }

    // One to maxEdits elements replaced, erased or inserted, each new one taken from
    // `pool` (the characters or bytes a parser gives meaning to).
    template <typename Sequence>
    void mutateCharacters (Sequence& text, std::string_view pool, size_t maxEdits)
    {
        for (size_t n = 1 + below (maxEdits); n > 0 && ! text.empty(); --n)
        {
            const auto at = below (text.size());
            const auto c = (typename Sequence::value_type) pool[below (pool.size())];

            switch (below (3))
            {
                case 0: text[at] = c; break;
                case 1: text.erase (text.begin() + (std::ptrdiff_t) at); break;
                default: text.insert (text.begin() + (std::ptrdiff_t) at, c); break;
            }
        }
    }

    // One to maxCount random bytes inserted before one of the bytes there are.
    template <typename Sequence>
    void insertBytes (Sequence& bytes, size_t maxCount)
    {
        const auto at = bytes.empty() ? 0 : below (bytes.size());

        for (size_t n = 1 + below (maxCount); n > 0; --n)
            bytes.insert (bytes.begin() + (std::ptrdiff_t) at, (typename Sequence::value_type) anyByte());
    }

    // A run of one to maxLength elements dropped.
    template <typename Sequence>
    void eraseSpan (Sequence& bytes, size_t maxLength)
    {
        if (bytes.empty())
            return;

        const auto from = below (bytes.size());
        const auto length = spanLength (bytes.size() - from, maxLength);
        bytes.erase (bytes.begin() + (std::ptrdiff_t) from, bytes.begin() + (std::ptrdiff_t) (from + length));
    }

    // A stretch of up to maxLength elements copied in at another place: well-formed
    // pieces where they do not belong, duplicate keys and records.
    template <typename Sequence>
    void duplicateSpan (Sequence& bytes, size_t maxLength)
    {
        if (bytes.empty())
            return;

        const auto piece = anyPiece (bytes, maxLength);
        bytes.insert (bytes.begin() + (std::ptrdiff_t) below (bytes.size()), piece.begin(), piece.end());
    }

    // A stretch of up to maxLength elements written over up to maxLength others:
    // swapped records and broken nesting, the length changing or not.
    template <typename Sequence>
    void copyOver (Sequence& bytes, size_t maxLength)
    {
        if (bytes.empty())
            return;

        const auto piece = anyPiece (bytes, maxLength);
        const auto to = below (bytes.size());
        const auto cut = below (std::min (maxLength, bytes.size() - to) + 1);
        bytes.erase (bytes.begin() + (std::ptrdiff_t) to, bytes.begin() + (std::ptrdiff_t) (to + cut));
        bytes.insert (bytes.begin() + (std::ptrdiff_t) to, piece.begin(), piece.end());
    }

    // Cut short anywhere, down to nothing.
    template <typename Sequence>
    void truncate (Sequence& bytes)
    {
        if (! bytes.empty())
            bytes.resize (below (bytes.size()));
    }

    // One to maxExtra copies of one byte appended: trailing data after a valid end.
    template <typename Sequence>
    void extend (Sequence& bytes, size_t maxExtra)
    {
        const auto extra = 1 + below (maxExtra);
        bytes.insert (bytes.end(), extra, (typename Sequence::value_type) anyByte());
    }

    // `pattern` written over the bytes from a random place on, cut at the end.
    void overwrite (std::vector<uint8_t>& bytes, const std::vector<uint8_t>& pattern)
    {
        if (bytes.empty())
            return;

        const auto at = below (bytes.size());

        for (size_t k = 0; k < pattern.size() && at + k < bytes.size(); ++k)
            bytes[at + k] = pattern[k];
    }

    // A fixed-width little-endian field moved by up to maxDistance either way.
    void nudgeField (std::vector<uint8_t>& bytes, size_t at, size_t width, uint64_t maxDistance)
    {
        const auto value = loadLittleEndian (bytes.data() + at, width) + (uint64_t) below (2 * maxDistance + 1) - maxDistance;
        storeLittleEndian (bytes.data() + at, width, value);
    }

    // Up to maxReplacements JSON values of the text (a number, string, literal, or the
    // place just before an object or array) replaced by one of `values`, typically a
    // value on or past a boundary, or of another type. Keys stay as they are.
    template <size_t N>
    void replaceValues (std::string& text, const char* const (&values)[N], size_t maxReplacements = 1)
    {
        for (size_t n = 1 + below (maxReplacements); n > 0; --n)
        {
            const auto starts = valueStarts (text);

            if (starts.empty())
                return;

            const auto at = starts[below (starts.size())];
            text.replace (at, valueEnd (text, at) - at, oneOf (values));
        }
    }

private:
    // One to maxLength, cut at what is left: runs that reach the end come up often.
    size_t spanLength (size_t left, size_t maxLength) { return std::min (1 + below (maxLength), left); }

    // A copy of a run of one to maxLength elements; `bytes` must not be empty.
    template <typename Sequence>
    Sequence anyPiece (const Sequence& bytes, size_t maxLength)
    {
        const auto from = below (bytes.size());
        const auto length = spanLength (bytes.size() - from, maxLength);
        return Sequence (bytes.begin() + (std::ptrdiff_t) from, bytes.begin() + (std::ptrdiff_t) (from + length));
    }

    static bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    // Where values begin: after a colon or an opening bracket, or after a comma when no
    // quote follows (after a comma in an object a key follows, and keys stay).
    static std::vector<size_t> valueStarts (const std::string& text)
    {
        std::vector<size_t> starts;
        char before = 0;

        for (size_t i = 0; i < text.size(); ++i)
        {
            const auto c = text[i];

            if (isSpace (c))
                continue;

            if (before == ':' || before == '[' || (before == ',' && c != '"'))
                starts.push_back (i);

            before = c;
        }

        return starts;
    }

    static size_t valueEnd (const std::string& text, size_t at)
    {
        auto end = at;

        if (text[end] == '"')
        {
            for (++end; end < text.size() && text[end] != '"';)
                end += text[end] == '\\' ? 2u : 1u;

            return std::min (end + 1, text.size());
        }

        while (end < text.size() && ! isSpace (text[end]) && std::string_view (",:{}[]").find (text[end]) == std::string_view::npos)
            ++end;

        return end;
    }

    std::mt19937 random;
};
} // namespace lyr::test
