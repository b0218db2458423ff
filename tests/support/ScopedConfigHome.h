#pragma once

#include "support/TempNames.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace lyr::test
{
// Points XDG_CONFIG_HOME at a fresh folder for as long as it lives, so the editor's
// settings file of the person running the tests is neither read nor written.
class ScopedConfigHome
{
public:
    ScopedConfigHome()
    {
        if (const char* old = std::getenv ("XDG_CONFIG_HOME"))
            previous = old;

        root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (uniqueTempName ("lyr-config"));
        root.createDirectory();
        ::setenv ("XDG_CONFIG_HOME", root.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedConfigHome()
    {
        if (previous.has_value())
            ::setenv ("XDG_CONFIG_HOME", previous->c_str(), 1);
        else
            ::unsetenv ("XDG_CONFIG_HOME");

        root.deleteRecursively();
    }

    ScopedConfigHome (const ScopedConfigHome&) = delete;
    ScopedConfigHome& operator= (const ScopedConfigHome&) = delete;

    const juce::File& getRoot() const noexcept { return root; }

private:
    juce::File root;
    std::optional<std::string> previous;
};
} // namespace lyr::test
