/*
 * Renders each preset through renderPreset and turns the audio into checks on level, velocity
 * response and silent keys. measurePresetLevels collects the true peak of every headroom playing,
 * the DC level of the first playing's held chord, and the loudness and channel correlation of the
 * reference phrase. balancePresetLevels uses those to rewrite each preset's masterGainDb, which is
 * the only state this file changes. measureVelocityResponse sweeps every velocity at each sweep
 * key, and checkVelocityResponses holds the result to the preset's design. Each check returns its
 * failures joined with "; ", so an empty string means every preset passed.
 */
#include "factory/FactoryBalance.h"

#include "factory/FactoryAudition.h"
#include "support/FactoryReferencePlaying.h"
#include "support/FactoryVelocityDesigns.h"
#include "support/TruePeak.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace lyr::factory
{
namespace
{
// The host renders in other block sizes and settles its gain ramps differently; the
// fortissimo keeps this much more headroom than the ceiling asks (read through the
// bundle at 512-sample blocks it has matched the tool's 256 within 0.01 dB).
constexpr double peakMarginDb = 0.15;

// Steps read through the bundle match the tool's within 0.01 dB: the tool keeps this
// much below the limit.
constexpr double velocityStepMarginDb = 0.05;

// The brightness steps read through a host have matched the tool's within a few
// hundredths of a semitone; the tool keeps this much below the limit.
constexpr double brightnessStepMarginSemitones = 0.05;

// The softest velocities are where a mapping's own gains bend the curve (a touch shaped
// for another program can lift them over the ones above); a fall there is a fault, not
// a layer's colour, and is allowed only as rounding.
constexpr int softestVelocities = 16;
constexpr double softestFallToleranceDb = 0.05;

// Normalised cross-product of the two channels, without removing the mean. Identical channels give
// 1, and right equal to minus left gives -1. If either channel is all zero it returns 1, so
// silence never reads as a wide image. It reads channel 1, so the buffer must be stereo.
double correlation (const juce::AudioBuffer<float>& audio)
{
    double lr = 0.0, ll = 0.0, rr = 0.0;
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        const double l = audio.getSample (0, i), r = audio.getSample (1, i);
        lr += l * r;
        ll += l * l;
        rr += r * r;
    }
    return ll > 0.0 && rr > 0.0 ? lr / std::sqrt (ll * rr) : 1.0;
}

// One note on MIDI channel 1 that starts at time 0 and is released at holdSeconds.
// updateMatchedPairs links the note-off to its note-on so the sequence is consistent for
// rendering.
juce::MidiMessageSequence singleNote (int key, int velocity, double holdSeconds)
{
    juce::MidiMessageSequence seq;
    seq.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) velocity), 0.0);
    seq.addEvent (juce::MidiMessage::noteOff (1, key), holdSeconds);
    seq.updateMatchedPairs();
    return seq;
}
} // namespace

PresetLevels measurePresetLevels (const FactoryProjectContent& content, const Preset& preset)
{
    PresetLevels levels;
    for (const auto& playing : reference::headroomPlayings)
    {
        const auto audio = renderPreset (content, preset, playing.midi(), playing.seconds);
        levels.truePeaksDbtp.push_back (loudness::truePeakDbtp (audio));

        // The address comparison picks out the first headroom playing. Only its held chord is
        // measured for DC.
        if (&playing == &reference::headroomPlayings[0])
        {
            // Seconds become sample indices at the audition rate. For example, a chord from 1.5 s
            // to 3.0 s gives from = 72000 and a length of 72000 samples.
            const int from = (int) (reference::heldChordStartSeconds * auditionRate);
            levels.chordsDcDbfs = reference::dcDbfs (audio, from, (int) (reference::heldChordEndSeconds * auditionRate) - from);
        }
    }

    const auto phrase = renderPreset (content, preset, reference::phrase(), reference::phraseSeconds);
    levels.phraseLufs = loudness::integratedLoudness (phrase, auditionRate);
    levels.phraseCorrelation = correlation (phrase);
    return levels;
}

double loudestTruePeakDbtp (const PresetLevels& levels)
{
    // -200 dB stands in for an empty list, so that any measured peak compares higher.
    return levels.truePeaksDbtp.empty() ? -200.0 : *std::max_element (levels.truePeaksDbtp.begin(), levels.truePeaksDbtp.end());
}

juce::String balancePresetLevels (FactoryProjectContent& content)
{
    juce::StringArray failures;
    for (auto& preset : content.presets)
    {
        const auto levels = measurePresetLevels (content, preset);
        // Each preset is measured at its current gain. For example, a reference of -18 LUFS and a
        // measured -21 LUFS give change = +3 dB, so a master gain of -6 dB becomes -3 dB.
        const double change = reference::phraseLoudnessLufs - levels.phraseLufs;
        // Hundredths of a decibel: the catalog keeps them exactly as written.
        const double gain = std::round ((preset.audio.masterGainDb + change) * 100.0) / 100.0;
        // The peak is predicted by shifting the measured loudest peak by the rounded gain change,
        // without rendering again. The audition chain applies master gain last, so the shift is
        // exact.
        const double peak = loudestTruePeakDbtp (levels) + (gain - preset.audio.masterGainDb);

        // The reported allowance is the reference loudness minus the overshoot. For example, with
        // a ceiling of -1 dBTP and a predicted peak of -0.5, the overshoot is 0.65 dB including
        // the margin.
        if (peak > reference::truePeakCeilingDbtp - peakMarginDb)
            failures.add (preset.displayName + ": at " + juce::String (reference::phraseLoudnessLufs, 1)
                          + " LUFS the hardest playing peaks at " + juce::String (peak, 2) + " dBTP (it allows "
                          + juce::String (reference::phraseLoudnessLufs - (peak - reference::truePeakCeilingDbtp + peakMarginDb), 2)
                          + " LUFS)");

        // The new gain is written even when the preset fails the peak check.
        preset.audio.masterGainDb = (float) gain;
    }
    return failures.joinIntoString ("; ");
}

std::vector<VelocityResponse> measureVelocityResponse (const FactoryProjectContent& content, const Preset& preset)
{
    std::vector<VelocityResponse> responses;
    const auto* design = reference::velocityDesignOf (preset.displayName);
    // Without a design, brightness is judged from velocity 1.
    const int brightnessFrom = design != nullptr ? design->brightnessFromVelocity : 1;

    for (int key : reference::sweepKeys)
    {
        std::vector<double> levels, centroids, powerCentroids;
        // Index i of each vector holds velocity i + 1, so there are 127 entries per key.
        for (int velocity = 1; velocity <= 127; ++velocity)
        {
            const auto audio = renderPreset (content, preset, singleNote (key, velocity, reference::sweepNoteSeconds),
                                             reference::sweepNoteSeconds);
            levels.push_back (reference::sweepNoteLevel (audio, auditionRate));
            centroids.push_back (reference::centroidHz (audio, auditionRate));
            powerCentroids.push_back (reference::centroidHz (audio, auditionRate, reference::CentroidWeighting::power));
        }

        const auto sweep = reference::summariseSweep (levels);
        VelocityResponse response;
        response.key = key;
        response.rangeDb = sweep.rangeDb;
        response.largestStepDb = sweep.largestStepDb;
        response.largestStepAt = sweep.largestStepAt;
        response.brightness = reference::summariseBrightness (centroids, brightnessFrom);
        response.powerBrightness = reference::summariseBrightness (powerCentroids, brightnessFrom);
        // Compares each velocity from 1 to 15 with the one above it. softestFallDb starts at 0, so
        // a curve that only rises stays 0. For example, levels of -40.0 then -40.1 dB give 0.1,
        // which is more than the 0.05 dB tolerance.
        for (size_t i = 1; i < (size_t) softestVelocities; ++i)
            response.softestFallDb = std::max (response.softestFallDb, levels[i - 1] - levels[i]);
        responses.push_back (response);
    }
    return responses;
}

juce::String checkVelocityResponses (const FactoryProjectContent& content)
{
    juce::StringArray failures;
    for (const auto& preset : content.presets)
    {
        const auto* design = reference::velocityDesignOf (preset.displayName);
        if (design == nullptr)
        {
            // A preset without a design is reported and not measured at all.
            failures.add (preset.displayName + ": no velocity design");
            continue;
        }

        // Each failing key adds its own entry. The margins are subtracted from the limits, so the
        // tool is stricter than the tests it has to satisfy.
        for (const auto& response : measureVelocityResponse (content, preset))
            if (response.rangeDb < design->minimumRangeDb || response.rangeDb > design->maximumRangeDb
                || response.largestStepDb > reference::largestVelocityStepDb - velocityStepMarginDb
                || response.softestFallDb > softestFallToleranceDb
                || response.brightness.largestStepSemitones > design->largestBrightnessStepSemitones - brightnessStepMarginSemitones)
                failures.add (preset.displayName + ": key " + juce::String (response.key) + " velocity range "
                              + juce::String (response.rangeDb, 1) + " dB, largest step "
                              + juce::String (response.largestStepDb, 2) + " dB at " + juce::String (response.largestStepAt)
                              + ", softest velocities fall by " + juce::String (response.softestFallDb, 2)
                              + " dB, brightness step " + juce::String (response.brightness.largestStepSemitones, 2)
                              + " semitones at " + juce::String (response.brightness.largestStepAt));
    }
    return failures.joinIntoString ("; ");
}

juce::String checkStruckKeysSound (const FactoryProjectContent& content)
{
    juce::StringArray failures;
    for (const auto& preset : content.presets)
    {
        juce::StringArray silent;
        for (int velocity : reference::struckVelocities)
            for (int key = reference::lowestStruckKey; key <= reference::highestStruckKey; ++key)
            {
                // The note is held for struckHoldSeconds inside a render of struckNoteSeconds.
                const auto audio = renderPreset (content, preset, singleNote (key, velocity, reference::struckHoldSeconds),
                                                 reference::struckNoteSeconds);
                // getMagnitude is the absolute peak over all channels. Only exact digital zero
                // counts as silent, so any non-zero sample passes.
                if (audio.getMagnitude (0, audio.getNumSamples()) == 0.0f)
                    silent.add (juce::String (key) + " at " + juce::String (velocity));
            }
        if (! silent.isEmpty())
            failures.add (preset.displayName + ": silent keys " + silent.joinIntoString (", "));
    }
    return failures.joinIntoString ("; ");
}
} // namespace lyr::factory
