#include "editor/vector/BoundedJson.h"

#include "editor/vector/PlainJsonReader.h"

namespace lyr
{
namespace
{
// Follows JUCE's parser far enough to count nesting: it reads strings between double
// or single quotes with backslash escapes. Wherever this scan and the parser could
// disagree the parser stops with an error first, so the depth the parser reaches is
// never deeper than the one counted here.
bool withinStructureLimits (const char* text, size_t size, const JsonTextLimits& limits)
{
    int depth = 0;
    int containers = 0;
    char quote = 0;

    for (size_t i = 0; i < size; ++i)
    {
        const char c = text[i];

        if (quote != 0)
        {
            if (c == '\\')
                ++i;
            else if (c == quote)
                quote = 0;

            continue;
        }

        if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '{' || c == '[')
        {
            if (++depth > limits.maxDepth || ++containers > limits.maxContainers)
                return false;
        }
        else if (c == '}' || c == ']')
        {
            depth = juce::jmax (0, depth - 1);
        }
        else if (c == 0)
        {
            break; // the parser reads a zero as the end of the text
        }
    }

    return true;
}
} // namespace

juce::var parseBoundedJson (const char* utf8, size_t size, const JsonTextLimits& limits)
{
    if (utf8 == nullptr || size == 0 || size > limits.maxBytes || ! withinStructureLimits (utf8, size, limits))
        return {};

    if (auto plain = readPlainJson (utf8, size))
        return std::move (*plain);

    juce::var result;

    if (juce::JSON::parse (juce::String::fromUTF8 (utf8, static_cast<int> (size)), result).failed())
        return {};

    return result;
}
} // namespace lyr
