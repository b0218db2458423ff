#pragma once

// How much louder velocity 127 is than velocity 1 in each factory program, as it was
// voiced, and the largest step a player may hear between neighbouring velocities. The
// piano programs span a played piano's range; the toy, the phone-speaker and the
// organ-like programs are held narrower on purpose. Brightness changes with velocity
// too, but in no step a player hears as a switch of sound (largestBrightnessStepSemitones,
// FactoryReferencePlaying.h). Shared by the factory tool, which
// refuses a program outside its design, and the tests, which read it through the
// hosted plug-in.

#include <juce_core/juce_core.h>

#include <iterator>

namespace lyr::reference
{
// A layer split that changes the colour by more than this in one velocity is heard as
// a switch of sound in a slow crescendo.
inline constexpr double largestBrightnessStepSemitones = 0.5;

struct VelocityDesign
{
    const char* name;
    double minimumRangeDb;
    double maximumRangeDb;
    // The brightness steps are judged from this velocity up, and held to this size. A
    // coarse converter's quantization, which follows the level of the note rather than
    // its strike, colours the softest notes of a program voiced on it: through 12 bits
    // its products lie within the centroid's 60 dB below velocity 16 of the piano's
    // range and move it by up to 1.4 semitones between neighbouring velocities that play
    // the same sample. Through the toy's 8 bits they do at every velocity of a low note,
    // by up to a semitone either way, as they did before its layers were matched.
    int brightnessFromVelocity = 1;
    double largestBrightnessStepSemitones = reference::largestBrightnessStepSemitones;
};

inline constexpr double pianoMinimumRangeDb = 28.0;
inline constexpr double largestVelocityStepDb = 1.0;

inline constexpr int coarseConverterFromVelocity = 16;
inline constexpr double eightBitBrightnessStepSemitones = 1.0;

inline constexpr VelocityDesign velocityDesigns[] = {
    { "Classic Durid U", pianoMinimumRangeDb, 40.0, coarseConverterFromVelocity },
    { "Durid U Line Out", pianoMinimumRangeDb, 40.0 },
    { "Durid U 440Hz", pianoMinimumRangeDb, 40.0, coarseConverterFromVelocity },
    { "Durid U Pro", pianoMinimumRangeDb, 40.0 },
    { "Childhood Core", 14.0, 26.0, 1, eightBitBrightnessStepSemitones },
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
