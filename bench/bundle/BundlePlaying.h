#pragma once

// The playing the bundle benchmarks give the built plug-in and FluidSynth alike, as
// timed MIDI events, so that both sides play exactly the same notes:
//
//   dense passage  6 s of 16-note chords, one every half second over five octaves
//                  (keys 29-96), each key let go after 0.4 s with the sustain pedal
//                  down from the start and changed at 2 s and 4 s as a pianist
//                  changes it, so the voices pile up to whatever polyphony allows;
//   held voices    16 keys on each of the 16 channels struck at once and held.
//
// Channels are 1-16 as in JUCE's MidiMessage; times in seconds from the start.

#include <vector>

namespace lyr::bench
{
enum class PlayedKind
{
    noteOn,
    noteOff,
    pedal
};

struct PlayedEvent
{
    double seconds;
    PlayedKind kind;
    int channel;
    int key;   // unused for the pedal
    int value; // velocity, or the pedal's controller value
};

inline constexpr double densePassageSeconds = 6.0;
inline constexpr int densePassageChordKeys = 16;

// Two hands' worth of a triad doubled over five octaves on each root of a I-vi-IV-V
// turn, major or minor as the chord asks.
inline std::vector<int> densePassageChord (int chord)
{
    static constexpr int roots[4] = { 36, 33, 29, 31 };
    static constexpr bool minor[4] = { false, true, false, false };
    const int root = roots[chord % 4];
    const int third = minor[chord % 4] ? 3 : 4;
    std::vector<int> keys;

    for (int octave = 0; (int) keys.size() < densePassageChordKeys; octave += 12)
        for (int step : { 0, third, 7 })
            if ((int) keys.size() < densePassageChordKeys)
                keys.push_back (root + octave + step);

    return keys;
}

inline std::vector<PlayedEvent> densePassage()
{
    std::vector<PlayedEvent> events;
    events.push_back ({ 0.0, PlayedKind::pedal, 1, 0, 127 });

    for (int chord = 0; chord < 12; ++chord)
    {
        const double start = 0.01 + 0.5 * chord;
        int voice = 0;

        for (int key : densePassageChord (chord))
        {
            // Uneven velocities, as hands play: 80-112.
            const int velocity = 80 + (chord * 7 + voice++ * 11) % 33;
            events.push_back ({ start, PlayedKind::noteOn, 1, key, velocity });
            events.push_back ({ start + 0.4, PlayedKind::noteOff, 1, key, 0 });
        }
    }

    // The pedal lifted just before a chord and pressed again just after it.
    for (double change : { 2.0, 4.0 })
    {
        events.push_back ({ change - 0.02, PlayedKind::pedal, 1, 0, 0 });
        events.push_back ({ change + 0.05, PlayedKind::pedal, 1, 0, 127 });
    }

    return events;
}

// `keys` (16 of them) on each channel, struck together at the start and held.
inline std::vector<PlayedEvent> heldNotes (const std::vector<int>& keys, int velocity = 90)
{
    std::vector<PlayedEvent> events;

    for (int channel = 1; channel <= 16; ++channel)
        for (int key : keys)
            events.push_back ({ 0.0, PlayedKind::noteOn, channel, key, velocity });

    return events;
}
} // namespace lyr::bench
