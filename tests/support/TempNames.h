#pragma once

#include <juce_core/juce_core.h>

#include <unistd.h>

namespace lyr::test
{
// A temporary-file prefix no other test process uses at the same time: CTest runs
// tests in parallel processes, and a name that is merely free when looked at can be
// taken by another process before it is created (and deleted by it afterwards).
inline juce::String uniqueTempName (const juce::String& prefix)
{
    return prefix + "-" + juce::String ((int) ::getpid()) + "-" + juce::String::toHexString (juce::Random().nextInt64());
}
} // namespace lyr::test
