/*
 * Keeps the project prefix on a message exactly once: ensureProjectPrefix adds it only where
 * missing and leaves an empty success text empty, and nestProjectMessage strips the inner
 * message's prefix before prefixing context plus inner.
 */
#include "library/ProjectMessages.h"

#include "library/ProjectFormat.h"

#include <cstring>

namespace lyr
{
namespace
{
const char* const projectPrefix = "LYR project: ";
} // namespace

juce::String ensureProjectPrefix (const juce::String& message)
{
    if (message.isEmpty() || message.startsWith (projectPrefix))
        return message;

    return prefixProjectError (message);
}

juce::String withoutProjectPrefix (const juce::String& message)
{
    return message.startsWith (projectPrefix) ? message.substring ((int) std::strlen (projectPrefix)) : message;
}

juce::String nestProjectMessage (const juce::String& context, const juce::String& inner)
{
    return prefixProjectError (context + withoutProjectPrefix (inner));
}
} // namespace lyr
