#pragma once

// The playing every factory program is balanced and judged on, shared by the factory
// tool (which sets the programs' levels from it) and the tests (which check them
// through the hosted plug-in):
//
//   reference chords  four 10-note chords at velocity 127 with the pedal down;
//   fortissimo        the reference chords, then one of them hammered and a glissando,
//                     all at velocity 127 with the pedal: the hardest playing a program
//                     should take without clipping;
//   pedal held        chords at velocity 127 on a pedal held from the first note to the
//                     end: the reference voicings hammered in turn, and chords widening
//                     from middle C to keys 36-84. Nothing is damped, so every strike
//                     lands on all the strikes before it, not only on a chord's own;
//   reference phrase  chords and a melody at moderate velocities with the pedal, the
//                     playing programs are made equally loud on;
//   velocity sweep    one note at each velocity, heard from a clean start, for the
//                     level and brightness steps between neighbouring velocities.

#include "support/KWeightedLoudness.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace lyr::reference
{
inline constexpr double chordsSeconds = 5.5;
inline constexpr double phraseSeconds = 5.5;

inline constexpr double fortissimoSeconds = 9.0;

// Where every program's true peak on the fortissimo must stay, and the loudness every
// program is set to on the phrase: the level of an instrument track, so that a player
// needs no more gain than the programs give.
inline constexpr double truePeakCeilingDbtp = -0.5;
inline constexpr double phraseLoudnessLufs = -22.0;
inline constexpr double phraseLoudnessTolerance = 0.5; // LU either side of the common level

inline constexpr int chordVoicings[4][10] = {
    { 36, 43, 48, 52, 55, 60, 64, 67, 72, 76 },
    { 33, 40, 45, 48, 52, 57, 60, 64, 69, 72 },
    { 29, 36, 41, 45, 48, 53, 57, 60, 65, 69 },
    { 31, 38, 43, 47, 50, 55, 59, 62, 67, 71 },
};

inline void addChords (juce::MidiMessageSequence& seq)
{
    seq.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0.0);

    for (int i = 0; i < 4; ++i)
        for (int key : chordVoicings[i])
        {
            seq.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 127), 0.01 + i * 1.0);
            seq.addEvent (juce::MidiMessage::noteOff (1, key), 0.6 + i * 1.0);
        }

    seq.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), 4.2);
}

inline juce::MidiMessageSequence chords()
{
    juce::MidiMessageSequence seq;
    addChords (seq);
    seq.updateMatchedPairs();
    return seq;
}

// The chords, then the first of them struck eight times in quick succession and a
// glissando over the white keys up three octaves and down again, with the pedal down:
// each new strike lands on the ringing of the ones before.
inline juce::MidiMessageSequence fortissimo()
{
    juce::MidiMessageSequence seq;
    addChords (seq);

    seq.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 4.4);
    for (int strike = 0; strike < 8; ++strike)
        for (int key : chordVoicings[0])
        {
            const double t = 4.5 + strike * 0.15;
            seq.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 127), t);
            seq.addEvent (juce::MidiMessage::noteOff (1, key), t + 0.1);
        }

    static constexpr int whiteSteps[7] = { 2, 2, 1, 2, 2, 2, 1 };
    std::vector<int> keys;
    for (int key = 60, step = 0; key <= 96; key += whiteSteps[step++ % 7])
        keys.push_back (key);
    for (int i = (int) keys.size() - 2; i >= 0; --i)
        keys.push_back (keys[(size_t) i]);

    for (size_t i = 0; i < keys.size(); ++i)
    {
        const double t = 6.0 + (double) i * 0.03;
        seq.addEvent (juce::MidiMessage::noteOn (1, keys[i], (juce::uint8) 127), t);
        seq.addEvent (juce::MidiMessage::noteOff (1, keys[i]), t + 0.03);
    }
    seq.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), 8.0);

    seq.updateMatchedPairs();
    return seq;
}

// The pedal goes down before the first note and never comes up; the last strike is
// heard ringing to the end.
inline constexpr double pedalHeldSeconds = 7.0;

// Sixteen chords, the reference voicings in turn, four times over.
inline juce::MidiMessageSequence hammeredChordsOnHeldPedal()
{
    juce::MidiMessageSequence seq;
    seq.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0.0);
    for (int chord = 0; chord < 16; ++chord)
        for (int key : chordVoicings[chord % 4])
        {
            const double t = 0.01 + chord * 0.25;
            seq.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 127), t);
            seq.addEvent (juce::MidiMessage::noteOff (1, key), t + 0.15);
        }
    seq.updateMatchedPairs();
    return seq;
}

// C major chords around middle C, each a chord tone wider at either end than the one
// before, each struck twice, out to keys 36-84.
inline juce::MidiMessageSequence wideningChordsOnHeldPedal()
{
    static constexpr int chordTones[] = { 36, 40, 43, 48, 52, 55, 60, 64, 67, 72, 76, 79, 84 };
    constexpr int middle = 6;

    juce::MidiMessageSequence seq;
    seq.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0.0);
    for (int width = 1, strike = 0; width <= middle; ++width)
        for (int again = 0; again < 2; ++again, ++strike)
            for (int i = middle - width; i <= middle + width; ++i)
            {
                const double t = 0.01 + strike * 0.4;
                seq.addEvent (juce::MidiMessage::noteOn (1, chordTones[i], (juce::uint8) 127), t);
                seq.addEvent (juce::MidiMessage::noteOff (1, chordTones[i]), t + 0.3);
            }
    seq.updateMatchedPairs();
    return seq;
}

// Every playing whose true peak must stay at or below the ceiling.
struct HeadroomPlaying
{
    const char* name;
    juce::MidiMessageSequence (*midi)();
    double seconds;
};

inline const HeadroomPlaying headroomPlayings[] = {
    { "fortissimo", fortissimo, fortissimoSeconds },
    { "hammered chords on a held pedal", hammeredChordsOnHeldPedal, pedalHeldSeconds },
    { "widening chords on a held pedal", wideningChordsOnHeldPedal, pedalHeldSeconds },
};

inline juce::MidiMessageSequence phrase()
{
    juce::MidiMessageSequence seq;
    const auto note = [&seq] (double start, double length, int key, int velocity) {
        seq.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) velocity), start);
        seq.addEvent (juce::MidiMessage::noteOff (1, key), start + length);
    };

    static constexpr int triads[4][3] = { { 60, 64, 67 }, { 57, 60, 64 }, { 53, 57, 60 }, { 55, 59, 62 } };
    static constexpr int bass[4] = { 48, 45, 41, 43 };

    for (int i = 0; i < 4; ++i)
    {
        const double t = i * 1.2;
        seq.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), t + 0.01);
        note (t + 0.02, 0.5, bass[i], 72);

        for (int k : triads[i])
            note (t + 0.02, 0.5, k, 80);

        note (t + 0.6, 0.25, triads[i][2] + 12, 96);
        note (t + 0.9, 0.25, triads[i][1] + 12, 70);
        seq.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), t + 1.18);
    }

    seq.updateMatchedPairs();
    return seq;
}

// A struck key sounds, however softly: a coarse converter must not round a soft note
// away whole, nor a velocity's filter take all of a high one. Every key of a piano's
// keyboard (A0 to C8) is struck alone, from a clean start, at each of these velocities
// from the softest. Above C8 a fundamental soon lies beyond what the toy's 11 kHz and
// the budget organ's 16 kHz converters carry at all.
inline constexpr int lowestStruckKey = 21, highestStruckKey = 108;
inline constexpr int struckVelocities[] = { 1, 2, 3, 5, 8, 12, 20, 30, 40, 64, 100, 127 };
inline constexpr double struckHoldSeconds = 0.1, struckNoteSeconds = 0.15;

// The level of one note in the velocity sweep: K-weighted over its first 300 ms, where
// the strike and the velocity's brightness are.
inline constexpr double sweepNoteSeconds = 0.3;
inline constexpr int sweepKeys[] = { 48, 67 };

inline double sweepNoteLevel (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    return loudness::spanLoudness (audio, sampleRate, 0, std::min (audio.getNumSamples(), (int) (sweepNoteSeconds * sampleRate)));
}

struct VelocitySweep
{
    double rangeDb = 0.0;       // level at velocity 127 less the level at velocity 1
    double largestStepDb = 0.0; // largest change between neighbouring velocities
    int largestStepAt = 0;      // the upper velocity of that step
};

// levels[v - 1] is the level at velocity v.
inline VelocitySweep summariseSweep (const std::vector<double>& levels)
{
    VelocitySweep sweep;
    if (levels.size() < 2)
        return sweep;

    sweep.rangeDb = levels.back() - levels.front();
    for (size_t i = 1; i < levels.size(); ++i)
        if (std::abs (levels[i] - levels[i - 1]) > sweep.largestStepDb)
        {
            sweep.largestStepDb = std::abs (levels[i] - levels[i - 1]);
            sweep.largestStepAt = (int) i + 1;
        }
    return sweep;
}

// The brightness of one note in the velocity sweep: the mean frequency (spectral
// centroid) of the mid signal over the note's first 8192 samples at 48 kHz, the strike
// and the start of its sustain. Weighted by magnitude, as an ear weighs a spectrum more
// evenly than its power does, but only over the bins within 60 dB of the spectrum's
// peak: a 12- or 14-bit converter's noise floor, spread thin over thousands of bins,
// otherwise outweighs a soft note's few harmonics and reads as a one-semitone step
// between neighbouring soft velocities that play the same sample. Weighted by power,
// the reading leans on the lowest harmonics; it is reported beside it.
inline constexpr double sweepBrightnessSeconds = 8192.0 / 48000.0;
inline constexpr double brightnessFloorDb = 60.0;

enum class CentroidWeighting
{
    magnitudeNearPeak,
    power
};

inline double centroidHz (const juce::AudioBuffer<float>& audio, double sampleRate,
                          CentroidWeighting weighting = CentroidWeighting::magnitudeNearPeak)
{
    constexpr int order = 13, size = 1 << order;
    const int length = std::min ({ size, audio.getNumSamples(), (int) std::lround (sweepBrightnessSeconds * sampleRate) });
    juce::dsp::FFT fft (order);
    std::vector<float> frame (2 * (size_t) size, 0.0f);
    const int right = audio.getNumChannels() > 1 ? 1 : 0;
    for (int i = 0; i < length; ++i)
    {
        const double window = 0.5 - 0.5 * std::cos (2.0 * loudness::pi * i / length);
        frame[(size_t) i] = (float) (window * 0.5 * (audio.getSample (0, i) + audio.getSample (right, i)));
    }
    fft.performFrequencyOnlyForwardTransform (frame.data());

    const auto bins = frame.begin() + size / 2;
    const double floor = (double) *std::max_element (frame.begin() + 1, bins) * std::pow (10.0, -brightnessFloorDb / 20.0);
    double weighted = 0.0, total = 0.0;
    for (int bin = 1; bin < size / 2; ++bin)
    {
        const double magnitude = frame[(size_t) bin];
        if (weighting == CentroidWeighting::magnitudeNearPeak && magnitude < floor)
            continue;
        const double weight = weighting == CentroidWeighting::power ? magnitude * magnitude : magnitude;
        weighted += weight * bin * sampleRate / size;
        total += weight;
    }
    return total > 0.0 ? weighted / total : 0.0;
}

struct BrightnessSweep
{
    double largestStepSemitones = 0.0; // largest change of the centroid between neighbouring velocities
    int largestStepAt = 0;             // the upper velocity of that step
    double riseSemitones = 0.0;        // the centroid at velocity 127 above that at velocity 1
};

// centroids[v - 1] is the centroid at velocity v; steps are counted from the one
// above fromVelocity, the rise over the whole range.
inline BrightnessSweep summariseBrightness (const std::vector<double>& centroids, int fromVelocity = 1)
{
    BrightnessSweep sweep;
    if (centroids.size() < 2 || centroids.front() <= 0.0)
        return sweep;

    sweep.riseSemitones = 12.0 * std::log2 (centroids.back() / centroids.front());
    for (size_t i = (size_t) std::max (1, fromVelocity); i < centroids.size(); ++i)
    {
        const double step = std::abs (12.0 * std::log2 (centroids[i] / centroids[i - 1]));
        if (step > sweep.largestStepSemitones)
        {
            sweep.largestStepSemitones = step;
            sweep.largestStepAt = (int) i + 1;
        }
    }
    return sweep;
}

inline double peakDbfs (const juce::AudioBuffer<float>& audio)
{
    return juce::Decibels::gainToDecibels ((double) audio.getMagnitude (0, audio.getNumSamples()), -200.0);
}

// The largest offset of a channel from zero over [start, start + length), in dBFS: a
// weighted mean under a four-term Blackman-Harris window, whose side lobes (below
// -92 dB) keep the notes' own energy out of the reading. The span should hold notes
// that sound steadily: a note that starts or stops inside it brings the part cycle of
// its onset, which no window can tell from an offset.
inline double dcDbfs (const juce::AudioBuffer<float>& audio, int start, int length)
{
    double largest = 0.0;

    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        double weighted = 0.0, total = 0.0;
        for (int i = 0; i < length; ++i)
        {
            const double x = 2.0 * loudness::pi * i / (length - 1);
            const double w = 0.35875 - 0.48829 * std::cos (x) + 0.14128 * std::cos (2.0 * x) - 0.01168 * std::cos (3.0 * x);
            weighted += w * audio.getSample (c, start + i);
            total += w;
        }
        largest = std::max (largest, std::abs (weighted / total));
    }

    return juce::Decibels::gainToDecibels (largest, -200.0);
}

// The reference chords' last chord while the pedal holds it: no note starts or stops.
inline constexpr double heldChordStartSeconds = 3.15, heldChordEndSeconds = 4.15;

} // namespace lyr::reference
