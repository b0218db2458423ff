#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace lyr
{
// Writes a juce::var as JSON text in the layout of juce::JSON::toString (multi-line:
// two-space indentation, CR LF line breaks, "key": value), with two differences that
// make the text read back unchanged through juce::JSON::parse and pass the strict
// preflight:
// - doubles carry every digit they need (JUCE's own formatter keeps about sixteen
//   significant digits and loses some values), always with a '.' or an exponent so
//   they read back as doubles, and in a form JUCE's number reader takes exactly;
// - strings are written as raw UTF-8 with JSON's escapes (JUCE writes non-ASCII as
//   \uXXXX, non-BMP characters as surrogate pairs its parser does not rejoin, and BEL
//   as the non-JSON escape \a).
// Non-finite doubles become null, as in JUCE; so does any value that is not a string,
// number, boolean, array or DynamicObject.
// Pure; any thread.
std::string writeJsonText (const juce::var& value);

// Appends the text of one double as writeJsonText writes it.
void appendJsonDouble (std::string& out, double value);
} // namespace lyr
