/*
 * Turns a juce::var into indented JSON text. writeJsonText starts appendValue at indent 0, which
 * dispatches on the value's kind and recurses through appendArray and appendObject with two more
 * spaces per level. Every line ends in CRLF. Doubles go through appendJsonDouble, which picks a
 * plain, small-fraction, subnormal or exponent form from the shortest scientific digits. Each form
 * stays inside the digit and exponent limits of JUCE's number reader.
 */
#include "library/JsonTextWriter.h"

#include <charconv>
#include <cmath>

namespace lyr
{
namespace
{
constexpr int indentSize = 2;
constexpr const char* newLine = "\r\n";

// JUCE's number reader keeps at most eighteen digits (zeros after the point count),
// returns 0 for a decimal exponent below -308 and hands the rest to strtod. Every form
// written below stays inside those rules, so strtod sees all the digits.
constexpr int readerDigitLimit = 18;
constexpr int lowestReaderExponent = -308;

void appendSpaces (std::string& out, int count) { out.append (static_cast<size_t> (count), ' '); }

void appendString (std::string& out, const juce::String& text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';

    for (auto* p = text.toRawUTF8(); *p != 0; ++p)
    {
        const auto c = static_cast<unsigned char> (*p);

        switch (c)
        {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;

            default:
                if (c < 0x20 || c == 0x7f)
                {
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                }
                else
                {
                    out += static_cast<char> (c); // multi-byte UTF-8 sequences pass through whole
                }
                break;
        }
    }

    out += '"';
}

void appendInteger (std::string& out, juce::int64 value)
{
    // 24 bytes hold any int64, whose longest form, -9223372036854775808, has 20 characters.
    char buffer[24];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value);
    out.append (buffer, result.ptr);
}

void appendValue (std::string& out, const juce::var& value, int indent);

void appendArray (std::string& out, const juce::Array<juce::var>& array, int indent)
{
    out += '[';

    // An empty array is written as [] on one line.
    if (! array.isEmpty())
    {
        out += newLine;

        for (int i = 0; i < array.size(); ++i)
        {
            appendSpaces (out, indent + indentSize);
            appendValue (out, array.getReference (i), indent + indentSize);
            // A comma follows each item but the last.
            out += i < array.size() - 1 ? ",\r\n" : newLine;
        }

        appendSpaces (out, indent);
    }

    out += ']';
}

void appendObject (std::string& out, juce::DynamicObject& object, int indent)
{
    const auto& properties = object.getProperties(); // JUCE offers no const accessor
    // Unlike an array, an object always opens a new line, so an empty object at indent 2 is
    // written {, CRLF, two spaces, }.
    out += '{';
    out += newLine;

    for (int i = 0; i < properties.size(); ++i)
    {
        appendSpaces (out, indent + indentSize);
        appendString (out, properties.getName (i).toString());
        out += ": ";
        appendValue (out, properties.getValueAt (i), indent + indentSize);
        out += i < properties.size() - 1 ? ",\r\n" : newLine;
    }

    appendSpaces (out, indent);
    out += '}';
}

void appendValue (std::string& out, const juce::var& value, int indent)
{
    // Bool is tested before the integer kinds, and any value matched by none of these tests, such
    // as a void var, is written null.
    if (value.isString())
        appendString (out, value.toString());
    else if (value.isBool())
        out += static_cast<bool> (value) ? "true" : "false";
    else if (value.isInt() || value.isInt64())
        appendInteger (out, static_cast<juce::int64> (value));
    else if (value.isDouble())
        appendJsonDouble (out, static_cast<double> (value));
    else if (value.isArray())
        appendArray (out, *value.getArray(), indent);
    else if (auto* object = value.getDynamicObject())
        appendObject (out, *object, indent);
    else
        out += "null";
}
} // namespace

void appendJsonDouble (std::string& out, double value)
{
    // NaN and the infinities have no JSON spelling, so they become null.
    if (! std::isfinite (value))
    {
        out += "null";
        return;
    }

    // Zero keeps its sign and the .0 that marks a double.
    if (value == 0.0)
    {
        out += std::signbit (value) ? "-0.0" : "0.0";
        return;
    }

    // The shortest digits that identify the value, as d.ddde±XX.
    char buffer[40];
    // Scientific to_chars without a precision gives the shortest digits that convert back to the
    // value; the sign is written separately.
    const auto converted = std::to_chars (buffer, buffer + sizeof (buffer), std::abs (value),
                                          std::chars_format::scientific);
    char digits[24];
    int count = 0;
    const char* p = buffer;

    // This collects the mantissa digits without the point: 1.25e+03 gives digits 125 and count 3,
    // and the loop below gives exponent 3.
    for (; p < converted.ptr && *p != 'e'; ++p)
        if (*p != '.')
            digits[count++] = *p;

    int exponent = 0;
    bool negativeExponent = false;

    for (++p; p < converted.ptr; ++p)
    {
        if (*p == '-')
            negativeExponent = true;
        else if (*p != '+')
            exponent = exponent * 10 + (*p - '0');
    }

    if (negativeExponent)
        exponent = -exponent;

    if (value < 0.0)
        out += '-';

    const auto appendDigits = [&] (int from, int to) { out.append (digits + from, digits + to); };

    // This handles exponents 0 to 16. 1250.0 has exponent 3, so four integer digits, and is
    // written as 125, one zero, then .0; 3.14 splits after its first digit.
    if (exponent >= 0 && exponent + 2 <= readerDigitLimit)
    {
        // Plain, with a fraction; an integral value ends in ".0".
        const int integerDigits = exponent + 1;

        if (count <= integerDigits)
        {
            appendDigits (0, count);
            out.append (static_cast<size_t> (integerDigits - count), '0');
            out += ".0";
        }
        else
        {
            appendDigits (0, integerDigits);
            out += '.';
            appendDigits (integerDigits, count);
        }
    }
    else if (exponent < 0 && exponent >= -5 && -exponent - 1 + count <= readerDigitLimit)
    {
        // This handles exponents -1 to -5 while the leading zeros plus the digits fit in 18.
        // 0.00125 has exponent -3 and is written 0., two zeros, then 125.
        out += "0.";
        out.append (static_cast<size_t> (-exponent - 1), '0');
        appendDigits (0, count);
    }
    else if (exponent < lowestReaderExponent)
    {
        // Subnormal: the reader would take a smaller exponent as zero, so the leading
        // zeros move into the fraction (about sixteen digits in all, inside the limit).
        out += "0.";
        // For 5e-310 the exponent is -310, so one zero goes in: 0.05e-308.
        out.append (static_cast<size_t> (lowestReaderExponent - 1 - exponent), '0');
        appendDigits (0, count);
        out += "e-308";
    }
    else
    {
        // Every other value gets one digit, the rest after a point, and an exponent with no plus
        // sign: 1e+20 becomes 1e20 and 1.5e-07 becomes 1.5e-7.
        appendDigits (0, 1);

        if (count > 1)
        {
            out += '.';
            appendDigits (1, count);
        }

        out += 'e';
        appendInteger (out, exponent);
    }
}

std::string writeJsonText (const juce::var& value)
{
    std::string out;
    appendValue (out, value, 0);
    return out;
}
} // namespace lyr
