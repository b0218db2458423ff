/*
 * Builds the factory project in memory and checks it before it is written.
 * makeFactoryProjectContent renders each keyboard model's samples into one bank, builds the
 * presets from those samples, then runs layer matching, touch shaping, grouping and the bank's
 * region layout. It finishes by balancing levels and running the velocity and struck-key checks,
 * throwing the first error it meets. checkFactoryProjectContent reads the finished content and
 * returns the first failure as text, or an empty string. It checks the model, the bank, each
 * sample's loop and onset, each preset and its regions against the bank's samples, the groups, and
 * the fixed counts.
 */
#include "factory/FactoryProject.h"

#include "factory/FactoryBalance.h"
#include "factory/FactoryDsp.h"
#include "factory/FactoryKeyboardModels.h"
#include "factory/FactoryLayerMatching.h"
#include "factory/FactoryPresets.h"
#include "factory/FactoryTouch.h"
#include "library/ProjectLimits.h"

#include <cmath>
#include <stdexcept>

namespace lyr::factory
{
namespace
{
ProjectModel makeModel()
{
    ProjectModel model;
    model.projectId = "nolwe.first-release";
    model.displayName = "Nolwe First Release";
    model.manufacturer = "Nolwe";
    model.modelName = "First Release";
    model.hardwareRevision = "1";
    model.description = "Four keyboard models (Durid U, Zodad U2, Rarod I and Dizazir Oraz Idada J) "
                        "in eleven presets, with near and far responses of two speakers.";
    model.notes = "Every sample and impulse response was synthesised for this project.";
    return model;
}

// The sample groups in the order of their first preset, with readable names.
std::vector<SampleGroup> makeSampleGroups (const std::vector<Preset>& presets)
{
    struct Name
    {
        const char* id;
        const char* displayName;
    };
    // Entries are taken in the order groups are created, so this order must follow the order in
    // which each mapping first appears in the presets.
    const Name names[] = {
        { "group.durid-u", "Durid U" },
        { "group.durid-u.layered", "Durid U, studio velocity splits" },
        { "group.zodad-u2", "Zodad U2" },
        { "group.rarod-i", "Rarod I" },
        { "group.rarod-i.punchy", "Rarod I, punchy" },
        { "group.dizazir-oraz-idada-j", "Dizazir Oraz Idada J" },
    };

    std::vector<SampleGroup> groups;
    for (const auto& preset : presets)
    {
        SampleGroup* group = nullptr;
        // Mappings are compared by value, so presets whose mappings are equal share one group even
        // if they are separate objects.
        for (auto& g : groups)
            if (g.mapping == preset.sampleMapping)
                group = &g;

        if (group == nullptr)
        {
            // The entry is picked by how many groups exist so far and is clamped to the last one.
            // With six entries, a seventh distinct mapping takes std::min (6, 5) = 5 and so reuses
            // the last entry.
            const auto& name = names[std::min (groups.size(), std::size (names) - 1)];
            groups.push_back ({ name.id, name.displayName, preset.sampleMapping, {} });
            // The pointer into the vector is used only before the next push_back, so no
            // reallocation can invalidate it.
            group = &groups.back();
        }

        group->presetIds.push_back (preset.id);
    }
    return groups;
}

// This is a linear search by id. It returns the first match if ids repeat, and -1 if the id is
// absent.
int indexOfSample (const SampleBank& bank, const juce::String& id)
{
    for (size_t i = 0; i < bank.samples.size(); ++i)
        if (bank.samples[i].id == id)
            return (int) i;
    return -1;
}

// The bank's regions as the mapping lays them out (what applying the mapping gives).
std::vector<BankRegion> projectMapping (const SampleMapping& mapping, const SampleBank& bank)
{
    std::vector<BankRegion> regions;
    for (const auto& m : mapping.regions)
    {
        BankRegion r;
        r.keyLow = m.keyLow;
        r.keyHigh = m.keyHigh;
        r.velocityLow = m.velocityLow;
        r.velocityHigh = m.velocityHigh;
        // A mapping that names a sample missing from the bank gives a region with sampleIndex -1;
        // this function does not reject it.
        r.sampleIndex = indexOfSample (bank, m.encryptedObjectId);
        // No mapping field feeds the release sample, so it is always set to -1.
        r.releaseSampleIndex = -1;
        r.coarseTuneSemitones = m.coarseTuneSemitones;
        r.tuneCents = m.tuneCents;
        r.gainDb = m.gainDb;
        r.volumeEnvelopeAttackMultiplier = m.volumeEnvelopeAttackMultiplier;
        r.volumeEnvelopeDecayMultiplier = m.volumeEnvelopeDecayMultiplier;
        r.volumeEnvelopeSustainMultiplier = m.volumeEnvelopeSustainMultiplier;
        r.volumeEnvelopeReleaseMultiplier = m.volumeEnvelopeReleaseMultiplier;
        r.filterEnvelopeAttackMultiplier = m.filterEnvelopeAttackMultiplier;
        r.filterEnvelopeDecayMultiplier = m.filterEnvelopeDecayMultiplier;
        r.filterEnvelopeSustainMultiplier = m.filterEnvelopeSustainMultiplier;
        r.filterEnvelopeReleaseMultiplier = m.filterEnvelopeReleaseMultiplier;
        regions.push_back (r);
    }
    return regions;
}

// The repeated body of the loop ([loopStart + crossfade, loopEnd)) must hold whole
// cycles of the root: nearly all of its energy on the root's harmonics, and the
// crossfade frames must repeat the body's start so that every blend joins equal values.
juce::String checkLoop (const BankSample& sample)
{
    const int fade = sample.loopCrossfadeFrames;
    const int start = sample.loopStartFrame + fade, end = sample.loopEndFrame, length = end - start;
    const double rootHz = midiNoteToHz (sample.rootMidiNote);
    // Example: a 440 Hz root at 48000 Hz with a 10909-frame body gives 440 x 10909 / 48000 =
    // 99.997, so cycles is 100. That makes loopHz 4800000 / 10909 = 440.004, about 0.01 cents
    // sharp, which passes.
    const int cycles = (int) std::lround (rootHz * length / sample.sourceSampleRate);
    const double loopHz = cycles * sample.sourceSampleRate / length;
    const double cents = 1200.0 * std::log2 (loopHz / rootHz);

    // If cycles rounds to 0, loopHz is 0 and cents is infinite, so the function returns here. Past
    // this point cycles is at least 1, which keeps the step of the bin loop below from being zero.
    if (std::abs (cents) > 1.0)
        return sample.id + ": loop is " + juce::String (cents, 2) + " cents off its root note";

    for (int c = 0; c < sample.numChannels; ++c)
    {
        const auto& x = sample.channelData[(size_t) c];
        double total = 0.0, harmonic = 0.0;
        for (int n = start; n < end; ++n)
            total += (double) x[(size_t) n] * x[(size_t) n];

        // Parseval: the time-domain energy equals the spectrum's, so only the bins on
        // the harmonics need computing.
        for (int bin = 0; 2 * bin <= length; bin += cycles)
        {
            double re = 0.0, im = 0.0;
            for (int n = 0; n < length; ++n)
            {
                // The product is reduced modulo length in 64-bit arithmetic. This avoids int
                // overflow in bin x n and keeps the angle within one turn.
                const double w = 2.0 * pi * (double) (((int64_t) bin * n) % length) / length;
                re += x[(size_t) (start + n)] * std::cos (w);
                im -= x[(size_t) (start + n)] * std::sin (w);
            }
            // For a real signal, each bin strictly between 0 and Nyquist has a mirror bin of equal
            // energy, so it counts twice. The DC and Nyquist bins have no mirror and count once.
            const double weight = (bin == 0 || 2 * bin == length) ? 1.0 : 2.0;
            harmonic += weight * (re * re + im * im) / length;
        }

        // A silent channel fails. Otherwise at most 0.1 % of the body's energy may lie off the
        // harmonics.
        if (total <= 0.0 || harmonic / total < 0.999)
            return sample.id + ": loop energy is not on the root's harmonics";

        // The last fade frames of the body must equal the fade frames just before the body, which
        // begin at loopStartFrame. The comparison is exact float equality.
        for (int j = 0; j < fade; ++j)
            if (x[(size_t) (end - fade + j)] != x[(size_t) (start - fade + j)])
                return sample.id + ": the crossfade blends different values";

        // The seam: the step from the body's last frame back to its first is no larger
        // than the largest step inside it.
        double largestStep = 0.0;
        for (int n = start + 1; n < end; ++n)
            largestStep = std::max (largestStep, (double) std::abs (x[(size_t) n] - x[(size_t) n - 1]));
        // The 1.0001 factor allows for float rounding when the seam step equals the largest step.
        const double seamStep = std::abs (x[(size_t) start] - x[(size_t) end - 1]);
        if (seamStep > largestStep * 1.0001)
            return sample.id + ": loop seam steps further than any step inside the loop";
    }

    return {};
}

// A note that leaps to a sizeable part of its level within a fraction of a millisecond
// ticks on every key, whatever the envelope's attack: the first 0.2 ms stay below a
// tenth of the first 20 ms's peak.
juce::String checkOnset (const BankSample& sample)
{
    // At 48000 Hz, early is ceil (9.6) = 10 frames and opening is 960 frames. The opening count
    // truncates rather than rounds up.
    const int early = (int) std::ceil (0.0002 * sample.sourceSampleRate);
    const int opening = (int) (0.02 * sample.sourceSampleRate);
    for (int c = 0; c < sample.numChannels; ++c)
    {
        const auto& x = sample.channelData[(size_t) c];
        float earlyPeak = 0.0f, openingPeak = 0.0f;
        // The bound on x.size() keeps samples shorter than 20 ms in range.
        for (int n = 0; n < opening && n < (int) x.size(); ++n)
        {
            openingPeak = std::max (openingPeak, std::abs (x[(size_t) n]));
            if (n < early)
                earlyPeak = std::max (earlyPeak, std::abs (x[(size_t) n]));
        }
        // In a silent opening both peaks are 0, so the comparison is false and the sample passes.
        if (earlyPeak > 0.1f * openingPeak)
            return sample.id + ": the onset steps to " + juce::String (100.0f * earlyPeak / openingPeak, 0)
                + " % of its peak within 0.2 ms";
    }
    return {};
}
} // namespace

FactoryProjectContent makeFactoryProjectContent()
{
    FactoryProjectContent content;
    content.model = makeModel();

    auto bank = createEmptySampleBank();
    bank->bankId = factoryBankId();
    bank->displayName = "Nolwe First Release";
    // The order of the models here fixes the order of the samples in the bank.
    for (auto model : { KeyboardModelId::duridU, KeyboardModelId::zodadU2, KeyboardModelId::rarodI,
                        KeyboardModelId::dizazirOrazIdada })
        for (auto& sample : renderKeyboardModel (model))
            bank->samples.push_back (std::move (sample));

    // Presets are built while the samples are still reachable through bank, because each region
    // copies its sample's root note and loop.
    content.presets = makeFactoryPresets (bank->samples);
    // This requires at least one preset; the first preset becomes the current one.
    content.currentPresetId = content.presets.front().id;
    // From here the bank is reached only through content.combo.sampleBank.
    content.combo.sampleBank = std::move (bank);
    content.impulseResponses = makeSpeakerImpulseResponses();

    // These two steps take the whole content and run before grouping and region layout, so both of
    // those see their results.
    matchLayersThroughPresets (content);
    shapePianoTouch (content);
    content.sampleGroups = makeSampleGroups (content.presets);
    // The bank's regions are laid out by the current preset's mapping.
    content.combo.sampleBank->regions = projectMapping (content.presets.front().sampleMapping, *content.combo.sampleBank);

    // The levels are heard through the whole signal chain, so they are set last; the
    // container keeps the current preset's tone as balanced.
    if (auto error = balancePresetLevels (content); error.isNotEmpty())
        throw std::runtime_error (error.toStdString());
    if (auto error = checkVelocityResponses (content); error.isNotEmpty())
        throw std::runtime_error (error.toStdString());
    if (auto error = checkStruckKeysSound (content); error.isNotEmpty())
        throw std::runtime_error (error.toStdString());
    content.combo.tone = content.presets.front().audio;
    return content;
}

juce::String checkFactoryProjectContent (const FactoryProjectContent& content)
{
    // The limits are default-constructed and shared by the model and group checks.
    const ProjectLimits limits;

    if (auto error = validateProjectModel (content.model, limits); error.isNotEmpty())
        return error;

    // This assumes the combo holds a bank; makeFactoryProjectContent always sets one.
    const auto& bank = *content.combo.sampleBank;
    juce::String error;
    if (! SampleBank::validate (bank, error))
        return "bank: " + error;

    // The checks stop at the first sample that fails, loop before onset.
    for (const auto& sample : bank.samples)
    {
        if (auto loopError = checkLoop (sample); loopError.isNotEmpty())
            return loopError;
        if (auto onsetError = checkOnset (sample); onsetError.isNotEmpty())
            return onsetError;
    }

    for (const auto& preset : content.presets)
    {
        if (auto presetError = preset.validate(); presetError.isNotEmpty())
            return preset.displayName + ": " + presetError;

        for (const auto& region : preset.sampleMapping.regions)
        {
            const int index = indexOfSample (bank, region.encryptedObjectId);
            if (index < 0)
                return preset.displayName + ": no sample " + region.encryptedObjectId;

            const auto& sample = bank.samples[(size_t) index];
            // A region must match its sample exactly on the root note, loop start, loop end and
            // crossfade.
            if (sample.rootMidiNote != region.rootMidiNote || sample.loopStartFrame != region.loopStartFrame
                || sample.loopEndFrame != region.loopEndFrame || sample.loopCrossfadeFrames != region.loopCrossfadeFrames)
                return preset.displayName + ": region disagrees with sample " + region.encryptedObjectId;
        }
    }

    if (auto groupError = validateSampleGroups (content.sampleGroups, content.presets, limits.maxSampleGroups);
        groupError.isNotEmpty())
        return groupError;

    // The fixed counts are checked only after the groups validate against the presets.
    if (content.sampleGroups.size() != 6 || content.presets.size() != 11 || content.impulseResponses.size() != 4)
        return "the project must hold eleven presets, six sample groups and four impulse responses";

    return {};
}
} // namespace lyr::factory
