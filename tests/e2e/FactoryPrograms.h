#pragma once

#include <juce_core/juce_core.h>

#include <cctype>
#include <string>

// The factory programs as the instrument ships them, written out here so that the
// tests compare the plug-in against what the sounds were designed with: names in host
// order and a handful of tone values that tell the programs apart.

namespace lyr::e2e
{
struct FactoryProgram
{
    const char* name;
    float masterGainDb;
    int polyphony;
    float releaseMs;
    float filterCutoffHz;
    bool reverbEnabled;
    bool irEnabled;
    bool reducerEnabled;
    float reducerSampleRateHz; // 0 where the program leaves the converter off
    bool saturationEnabled;
    float saturationDriveDb;
    double standardPitchCents; // the offset the program's own pitch input asks for
};

inline constexpr FactoryProgram factoryPrograms[] = {
    { "Classic Durid U", -5.94f, 16, 320.0f, 7200.0f, false, true, true, 22050.0f, true, 4.0f, 13.7948 },
    { "Durid U Line Out", -7.47f, 16, 320.0f, 12000.0f, false, false, true, 32000.0f, true, 2.0f, 13.7948 },
    { "Durid U 440Hz", -4.87f, 16, 320.0f, 7200.0f, false, true, true, 22050.0f, true, 4.0f, 0.0 },
    { "Durid U Pro", -5.63f, 32, 450.0f, 11000.0f, true, true, false, 0.0f, true, 2.0f, 0.0 },
    { "Childhood Core", -3.46f, 24, 700.0f, 3600.0f, true, true, true, 11025.0f, true, 9.0f, -18.0 },
    { "Gorgeous X", -5.05f, 48, 1400.0f, 700.0f, true, true, false, 0.0f, true, 3.0f, 0.0 },
    { "Zodad U2", -11.33f, 8, 180.0f, 5200.0f, false, true, true, 16000.0f, true, 2.0f, -6.9388 },
    { "Rarod I Player", -6.83f, 32, 420.0f, 8500.0f, true, true, false, 0.0f, true, 5.0f, 0.0 },
    { "Rarod I Line Out", -8.39f, 32, 420.0f, 12000.0f, false, false, false, 0.0f, true, 3.0f, 0.0 },
    { "Rarod I Short Videos", -5.26f, 32, 260.0f, 550.0f, true, true, true, 32000.0f, true, 12.0f, 0.0 },
    { "Dizazir Oraz Idada J", -5.36f, 48, 600.0f, 10000.0f, true, true, true, 24000.0f, true, 2.0f, 0.0 },
};

inline constexpr int factoryProgramCount = (int) (sizeof (factoryPrograms) / sizeof (factoryPrograms[0]));

// The factory programs' names, in program order.
inline juce::StringArray factoryProgramNames()
{
    juce::StringArray names;

    for (const auto& program : factoryPrograms)
        names.add (program.name);

    return names;
}

// A program's name as a test name: its letters and digits (for a table of programs).
inline std::string programTestName (int program)
{
    std::string name;

    for (const char* c = factoryPrograms[program].name; *c != 0; ++c)
        if (std::isalnum ((unsigned char) *c))
            name += *c;

    return name;
}
} // namespace lyr::e2e
