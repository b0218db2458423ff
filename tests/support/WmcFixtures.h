#pragma once

#include "support/TempNames.h"
#include <juce_core/juce_core.h>

#include <cstdlib>

namespace lyrtest
{
// The containers that tests/fixtures/make_wmc_fixtures.py writes, generated once per
// test process into a temporary directory that is removed at exit. The generator is
// independent of the reader under test (its own CRC, DPCM encoder and keystream) and
// reads the key from library/DecoderKey.h. Returns an invalid File when python3 or
// the script is missing; callers assert on that.
class WmcFixtures
{
public:
    static const WmcFixtures& get()
    {
        static const WmcFixtures instance;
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

    // The bank and tone a correct reader builds from a valid container.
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

    static juce::File generatorScript()
    {
        // This header lives in tests/support; the generator in tests/fixtures.
        return juce::File (LYR_TESTS_DIR)
            .getChildFile ("fixtures").getChildFile ("make_wmc_fixtures.py");
    }

    ~WmcFixtures() { directory.deleteRecursively(); }

private:
    WmcFixtures()
    {
        directory = juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getNonexistentChildFile (lyr::test::uniqueTempName ("lyr-wmc-fixtures"), "", false);
        const auto script = generatorScript();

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
