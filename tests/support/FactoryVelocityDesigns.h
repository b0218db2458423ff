#pragma once

// How much louder velocity 127 is than velocity 1 in each factory program, as it was
// voiced, and the largest step a player may hear between neighbouring velocities. The
// piano programs span a played piano's range; the toy, the phone-speaker and the
// organ-like programs are held narrower on purpose. Shared by the factory tool, which
// refuses a program outside its design, and the tests, which read it through the
// hosted plug-in.

#include <juce_core/juce_core.h>

#include <iterator>

namespace lyr::reference
{
struct VelocityDesign
{
    const char* name;
    double minimumRangeDb;
    double maximumRangeDb;
};

inline constexpr double pianoMinimumRangeDb = 25.5;
inline constexpr double largestVelocityStepDb = 1.0;

inline constexpr VelocityDesign velocityDesigns[] = {
    { "Classic Durid U", pianoMinimumRangeDb, 40.0 },
    { "Durid U Line Out", pianoMinimumRangeDb, 40.0 },
    { "Durid U 440Hz", pianoMinimumRangeDb, 40.0 },
    { "Durid U Pro", pianoMinimumRangeDb, 40.0 },
    { "Childhood Core", 14.0, 24.0 },
    { "Gorgeous X", pianoMinimumRangeDb, 40.0 },
    { "Zodad U2", 3.0, 12.0 },
    { "Rarod I Player", pianoMinimumRangeDb, 40.0 },
    { "Rarod I Line Out", pianoMinimumRangeDb, 40.0 },
    { "Rarod I Short Videos", 14.0, 24.0 },
    { "Dizazir Oraz Idada J", pianoMinimumRangeDb, 40.0 },
};

inline const VelocityDesign* velocityDesignOf (const juce::String& programName)
{
    for (const auto& design : velocityDesigns)
        if (programName == design.name)
            return &design;
    return nullptr;
}
} // namespace lyr::reference
