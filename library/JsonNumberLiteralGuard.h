#pragma once

#include <cstdint>

namespace lyr
{
// JUCE 7's JSON parser reads a number by accumulating its integer digits in a signed
// 64-bit value and its exponent digits in an int, without overflow checks, and after
// a minus it takes whatever character follows the blanks as the first digit. So a
// long digit run is undefined behaviour inside the parser, and a minus before a quote
// makes the parser read on past what a strict pass takes for the start of a string,
// nesting brackets that pass never counted. Valid JSON has neither.
//
// The guard follows the number tokens of a text, byte by byte, and refuses:
// - a minus whose next byte after blanks (the parser's blanks: space, tab, line feed,
//   carriage return, vertical tab, form feed) is not a digit;
// - an integer part whose magnitude exceeds 2^63 - 1, whatever follows it;
// - an exponent whose value exceeds 999,999,999 (the parser skips its leading zeros).
// Any digit outside a string is taken to begin a number; that can only refuse text the
// parser would reject anyway.
//
// Feed it every byte inside the root value and outside strings, the quote that opens
// a string included. A plain value: one per pass, on the thread that runs the pass.
class JsonNumberLiteralGuard
{
public:
    enum class Verdict : uint8_t
    {
        ok,
        // An integer literal outside the signed 64-bit range: more than 2^63 - 1, or
        // below -2^63.
        integerOutOfRange,
        // Any other literal the parser cannot read safely: a minus without digits, an
        // exponent too long, or integer digits that overflow the parser's accumulator
        // (-2^63 itself, or the integer part of a fraction).
        malformed
    };

    Verdict accept (uint8_t c) noexcept
    {
        switch (state)
        {
            case State::idle:
                begin (c);
                return Verdict::ok;

            case State::afterMinus:
                if (isParserBlank (c))
                    return Verdict::ok;

                if (! isDigit (c))
                    return Verdict::malformed;

                state = State::integerDigits;
                magnitude = static_cast<uint64_t> (c - '0');
                return Verdict::ok;

            case State::integerDigits:
                if (isDigit (c))
                    return addIntegerDigit (static_cast<uint64_t> (c - '0'));

                if (c == '.')
                {
                    state = State::fractionDigits;
                    return Verdict::ok;
                }

                acceptExponentMarkOrEnd (c);
                return Verdict::ok;

            case State::fractionDigits:
                if (! isDigit (c))
                    acceptExponentMarkOrEnd (c);

                return Verdict::ok;

            case State::exponentStart:
                if (c == '+' || c == '-')
                {
                    state = State::exponentSign;
                    return Verdict::ok;
                }

                [[fallthrough]];

            case State::exponentSign:
            case State::exponentDigits:
                if (! isDigit (c))
                {
                    begin (c);
                    return Verdict::ok;
                }

                state = State::exponentDigits;
                exponent = exponent * 10 + static_cast<uint64_t> (c - '0');
                return exponent <= maxExponent ? Verdict::ok : Verdict::malformed;
        }

        return Verdict::ok;
    }

private:
    enum class State : uint8_t
    {
        idle,
        afterMinus,
        integerDigits,
        fractionDigits,
        exponentStart,
        exponentSign,
        exponentDigits
    };

    static constexpr uint64_t largestMagnitude = 0x7fffffffffffffffull;
    // Far beyond any double's exponent, and far below the int the parser sums it in.
    static constexpr uint64_t maxExponent = 999999999;

    static bool isDigit (uint8_t c) noexcept { return c >= '0' && c <= '9'; }

    static bool isParserBlank (uint8_t c) noexcept
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }

    // A byte that ends the previous token may begin the next.
    void begin (uint8_t c) noexcept
    {
        state = State::idle;
        negative = false;
        magnitude = 0;
        exponent = 0;

        if (c == '-')
        {
            state = State::afterMinus;
            negative = true;
        }
        else if (isDigit (c))
        {
            state = State::integerDigits;
            magnitude = static_cast<uint64_t> (c - '0');
        }
    }

    Verdict addIntegerDigit (uint64_t digit) noexcept
    {
        if (magnitude <= (largestMagnitude - digit) / 10)
        {
            magnitude = magnitude * 10 + digit;
            return Verdict::ok;
        }

        // Only -2^63 lies in range while overflowing the parser's accumulator.
        const bool isMostNegative = negative && magnitude == largestMagnitude / 10 && digit == 8;
        return isMostNegative ? Verdict::malformed : Verdict::integerOutOfRange;
    }

    void acceptExponentMarkOrEnd (uint8_t c) noexcept
    {
        if (c == 'e' || c == 'E')
            state = State::exponentStart;
        else
            begin (c);
    }

    State state = State::idle;
    bool negative = false;
    uint64_t magnitude = 0;
    uint64_t exponent = 0;
};
} // namespace lyr
