#pragma once

#include "support/TempNames.h"
#include <juce_core/juce_core.h>

#include <cstdlib>

namespace lyrtest
{
// The project images that tests/fixtures/make_lyrp_fixtures.py writes, generated once
// per test process into a temporary directory that is removed at exit. The generator
// shares no code with the reader (its own header layout, zlib CRCs, its own FNV-1a).
// isReady() is false when python3 or the script is missing; callers assert on it.
class LyrpFixtures
{
public:
    static const LyrpFixtures& get()
    {
        static const LyrpFixtures instance;
        return instance;
    }

    bool isReady() const { return ready; }

    juce::File file (const juce::String& name) const { return directory.getChildFile (name); }

    juce::MemoryBlock bytes (const juce::String& name) const
    {
        juce::MemoryBlock block;
        file (name).loadFileAsData (block);
        return block;
    }

    // The catalog record a correct reader builds from a valid project.
    juce::var expectation (const juce::String& name) const
    {
        return juce::JSON::parse (file (name + ".expect.json"));
    }

    // Every case the generator wrote, in its order.
    juce::StringArray caseNames() const
    {
        juce::StringArray names;
        names.addLines (file ("cases.txt").loadFileAsString());
        names.removeEmptyStrings();
        return names;
    }

    ~LyrpFixtures() { directory.deleteRecursively(); }

private:
    LyrpFixtures()
    {
        directory = juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getNonexistentChildFile (lyr::test::uniqueTempName ("lyr-lyrp-fixtures"), "", false);
        // This header lives in tests/support; the generator in tests/fixtures.
        const auto script = juce::File (LYR_TESTS_DIR)
                                .getChildFile ("fixtures").getChildFile ("make_lyrp_fixtures.py");

        if (! script.existsAsFile() || ! directory.createDirectory())
            return;

        const auto command = "python3 \"" + script.getFullPathName() + "\" --out \""
                             + directory.getFullPathName() + "\" > /dev/null";
        ready = std::system (command.toRawUTF8()) == 0 && file ("cases.txt").existsAsFile();
    }

    juce::File directory;
    bool ready = false;
};
} // namespace lyrtest
