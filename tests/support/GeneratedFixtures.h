#pragma once

#include "support/TempNames.h"

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace lyr::test
{
// The files one of the Python fixture generators in tests/fixtures writes, generated
// once per test process into a temporary directory that is removed at exit. Each
// generator shares no code with the reader under test. isReady() is false when python3
// or the script is missing; callers assert on it.
class GeneratedFixtures
{
public:
    GeneratedFixtures (const char* scriptName, const char* folderPrefix)
    {
        directory = juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getNonexistentChildFile (lyr::test::uniqueTempName (folderPrefix), "", false);
        const auto script = generatorScript (scriptName);

        if (! script.existsAsFile() || ! directory.createDirectory())
            return;

        const auto command = "python3 \"" + script.getFullPathName() + "\" --out \""
            + directory.getFullPathName() + "\" > /dev/null";
        ready = std::system (command.toRawUTF8()) == 0 && file ("cases.txt").existsAsFile();
    }

    ~GeneratedFixtures() { directory.deleteRecursively(); }

    GeneratedFixtures (const GeneratedFixtures&) = delete;
    GeneratedFixtures& operator= (const GeneratedFixtures&) = delete;

    static juce::File generatorScript (const char* scriptName)
    {
        return juce::File (LYR_TESTS_DIR).getChildFile ("fixtures").getChildFile (scriptName);
    }

    bool isReady() const { return ready; }

    juce::File file (const juce::String& name) const { return directory.getChildFile (name); }

    juce::MemoryBlock bytes (const juce::String& name) const
    {
        juce::MemoryBlock block;
        file (name).loadFileAsData (block);
        return block;
    }

    // What a correct reader builds from a valid file.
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

private:
    juce::File directory;
    bool ready = false;
};
} // namespace lyr::test
