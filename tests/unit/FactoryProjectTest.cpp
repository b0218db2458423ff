/*
 * Reads the one project embedded in the program and checks it from the container bytes up to the
 * sound it makes. The checks cover header fields and block CRCs, catalog counts, preset order
 * against the translations text, validation, keyboard coverage of each preset's mapping, per-model
 * sample formats, loop seams and harmonic content, and the pitch heard through lyr::VoiceEngine.
 * factoryDocument decodes once into a function-local static that read-only tests share. Tests that
 * apply preset mappings, which write to the bank, take their own copy from decodeFactoryProject.
 * The pitch test renders a held note with renderNote and measures it with readPitchNear, an
 * autocorrelation period search refined by a parabola.
 */
#include "engine/VoiceEngine.h"
#include "engine/VoiceEngineSettings.h"
#include "library/EmbeddedResources.h"
#include "library/ProjectBankMapping.h"
#include "library/ProjectDecoder.h"
#include "library/ProjectFormat.h"
#include "library/ProjectReader.h"
#include "library/ProjectValidation.h"
#include "shared/ToneParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

namespace
{
struct Image
{
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// Empty unless there is exactly one built-in project, so a second project is never silently
// picked.
Image factoryImage()
{
    const auto resources = lyr::getBuiltInProjectResources();
    if (resources.size() != 1)
        return {};
    return { resources[0].data, resources[0].size };
}

// One decode shared by the tests of this file (decoding takes a moment).
const lyr::ProjectDocument& factoryDocument()
{
    // Initialised on the first call only; the EXPECT inside reports a failed decode in whichever
    // test calls first, and later tests get the same object.
    static const lyr::ProjectDocument document = [] {
        lyr::ProjectDocument d;
        const auto image = factoryImage();
        const auto error = lyr::readProjectView (image.data, image.size, d, lyr::ProjectLimits());
        EXPECT_TRUE (error.isEmpty()) << error;
        return d;
    }();
    return document;
}

// A fresh decode whose bank a test may rebuild.
lyr::ProjectDocument decodeFactoryProject()
{
    // Each call decodes again and returns by value, so a test may rewrite its bank without
    // affecting the shared document or other tests.
    lyr::ProjectDocument document;
    const auto image = factoryImage();
    const auto error = lyr::readProjectView (image.data, image.size, document, lyr::ProjectLimits());
    EXPECT_TRUE (error.isEmpty()) << error;
    return document;
}

juce::var presetTranslations()
{
    int size = 0;
    // The same translations resource the preset browser's texts come from, decoded as UTF-8 of its
    // exact size.
    const char* data = EmbeddedResources::getNamedResource ("PresetTranslations_json", size);
    return juce::JSON::parse (juce::String::fromUTF8 (data, size));
}

juce::String modelOf (const lyr::BankSample& sample)
{
    // The part of the id before the first dot, e.g. "a" for "a.b.c"; the second part is taken as
    // the layer further down.
    return sample.id.upToFirstOccurrenceOf (".", false, false);
}

// Normalised autocorrelation of x over [start, start + length) at a lag.
double autocorrelation (const std::vector<float>& x, int start, int length, int lag)
{
    double xy = 0.0, xx = 0.0, yy = 0.0;
    for (int n = start; n < start + length; ++n)
    {
        xy += (double) x[(size_t) n] * x[(size_t) (n + lag)];
        xx += (double) x[(size_t) n] * x[(size_t) n];
        yy += (double) x[(size_t) (n + lag)] * x[(size_t) (n + lag)];
    }
    return xx > 0.0 && yy > 0.0 ? xy / std::sqrt (xx * yy) : 0.0;
}

struct PitchReading
{
    double hz = 0.0;
    double periodicity = 0.0;        // autocorrelation at the period found
    double halfPeriodLikeness = 1.0; // autocorrelation at half that period
};

// The period within 3 % of the expected one with the highest autocorrelation, refined
// by a parabola through its neighbours.
PitchReading readPitchNear (const std::vector<float>& x, int start, int length, double rate, double expectedHz)
{
    // E.g. 48000 / 440 ≈ 109.09 samples, so lags 105 to 113 are searched.
    const double expectedLag = rate / expectedHz;
    const int lo = (int) std::floor (expectedLag * 0.97), hi = (int) std::ceil (expectedLag * 1.03);

    int best = lo;
    // Below any possible correlation, so the first lag tried always becomes the best.
    double bestR = -2.0;
    for (int lag = lo; lag <= hi; ++lag)
        if (const double r = autocorrelation (x, start, length, lag); r > bestR)
        {
            bestR = r;
            best = lag;
        }

    // Fits a parabola through the correlations at best - 1, best and best + 1. E.g. 0.90, 0.98 and
    // 0.94 give a denominator of -0.12 and an offset of 0.5 × (-0.04) / (-0.12) ≈ 0.17 toward best
    // + 1.
    const double a = autocorrelation (x, start, length, best - 1), c = autocorrelation (x, start, length, best + 1);
    const double denominator = a - 2.0 * bestR + c;
    // A zero denominator means the three points lie on a line, and the whole-sample lag is kept.
    const double offset = denominator != 0.0 ? 0.5 * (a - c) / denominator : 0.0;

    PitchReading reading;
    reading.hz = rate / (best + offset);
    reading.periodicity = bestR;
    // A tone an octave above the expected one would also correlate strongly at half the period, so
    // a low value here rules that out.
    reading.halfPeriodLikeness = autocorrelation (x, start, length, (int) std::lround ((best + offset) / 2.0));
    return reading;
}

// Renders one held note of a preset's mapping through the voice engine (with the
// preset's own voice settings, the LFO left out so the pitch holds still).
std::vector<float> renderNote (lyr::SampleBank& bank, const lyr::ToneParameters& presetTone, int note, int velocity,
                               double rate, int numSamples)
{
    auto tone = presetTone;
    // The offset in cents is filled in from the preset's standard-pitch fields before the voice
    // settings are built, so the render is tuned as the preset asks.
    tone.standardPitchOffsetCents = lyr::standardPitchToCents (tone.standardPitchInputMode, tone.standardPitchCents,
                                                               tone.standardPitchA4Hz, tone.standardPitchCrystalKHz);
    auto settings = lyr::makeVoiceEngineSettings (tone);
    settings.lfoEnabled = false;

    lyr::VoiceEngine engine;
    constexpr int blockSize = 512;
    engine.prepare (rate, blockSize);
    engine.setBank (&bank);
    engine.setPolyphony (tone.polyphony);

    std::vector<float> out ((size_t) numSamples);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    // 48000 samples make 93 full blocks of 512 and a last block of 384.
    for (int done = 0; done < numSamples; done += blockSize)
    {
        const int n = std::min (blockSize, numSamples - done);
        // Only the last block shrinks; avoidReallocating keeps the 512-sample storage, and clear
        // wipes the previous block's output.
        buffer.setSize (2, n, false, false, true);
        buffer.clear();
        midi.clear();
        // A single note-on at the start of the first block and no note-off, so the note is held
        // through the whole render.
        if (done == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), 0);
        engine.renderBlock (buffer, midi, settings);
        for (int i = 0; i < n; ++i)
            out[(size_t) (done + i)] = 0.5f * (buffer.getSample (0, i) + buffer.getSample (1, i));
    }

    // Detaches the bank so the engine, destroyed on return, keeps no pointer to it.
    engine.setBank (nullptr);
    return out;
}
} // namespace

TEST (FactoryProjectTest, isTheOneBuiltInProjectAndPassesTheReaderWithEveryChecksumRight)
{
    const auto resources = lyr::getBuiltInProjectResources();
    ASSERT_EQ (resources.size(), 1u);
    EXPECT_STREQ (resources[0].name, "nolwe_first_release_lyrproj");
    ASSERT_NE (resources[0].data, nullptr);
    // Near 4.3 MB: the sounds of four keyboard models, multi-sampled in four velocity
    // layers, and a catalog near its 1 MiB limit (the piano mappings give the softest
    // velocities regions of their own); the plug-in's binary, which carries it, stays
    // below 16 MB.
    EXPECT_GT (resources[0].size, 1000000u);
    EXPECT_LT (resources[0].size, 4500000u);

    const auto* bytes = resources[0].data;
    const auto header = lyr::readProjectHeader (bytes);
    EXPECT_EQ (header.formatMajor, 1);
    EXPECT_EQ (header.formatMinor, 1);
    // The header's recorded size must match the embedded byte count before the block offsets below
    // are derived from its sizes.
    ASSERT_EQ (header.fileSize, resources[0].size);

    // The blocks follow one another: header, catalog, combo, then the IR block, each offset found
    // by adding the sizes before it.
    const auto* catalog = bytes + lyr::projectHeaderSize;
    const auto* combo = catalog + header.catalogSize;
    const auto* irBlock = combo + header.comboSize;
    EXPECT_EQ (lyr::projectCrc32 (catalog, header.catalogSize), header.catalogCrc32);
    EXPECT_EQ (lyr::projectCrc32 (combo, header.comboSize), header.comboCrc32);
    EXPECT_EQ (lyr::projectCrc32 (irBlock, header.irBlockSize), header.irBlockCrc32);
    // The header carries a CRC of its own, computed over the header by a separate function.
    EXPECT_EQ (lyr::computeProjectHeaderCrc32 (bytes), header.headerCrc32);

    // An enciphered container, stored enciphered.
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (combo), 4), "EWMC");

    lyr::ProjectCatalog read;
    const auto error = lyr::readProjectCatalog (bytes, resources[0].size, read, lyr::ProjectLimits());
    ASSERT_TRUE (error.isEmpty()) << error;
    // 11 presets and 6 sample groups, with the first preset as the current one.
    EXPECT_EQ (read.presets.size(), 11u);
    EXPECT_EQ (read.sampleGroups.size(), 6u);
    EXPECT_TRUE (read.model.tags.empty());
    EXPECT_TRUE (read.model.resources.empty());
    EXPECT_EQ (read.currentPresetId, read.presets.front().id);

    // Four impulse responses whose ids and display names are both these strings, in this order.
    const char* speakerIds[] = { "1", "1f", "2", "2f" };
    ASSERT_EQ (read.impulseResponses.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (read.impulseResponses[i].id, speakerIds[i]);
        EXPECT_EQ (read.impulseResponses[i].displayName, speakerIds[i]);
    }
}

TEST (FactoryProjectTest, presetsAreThePresetBrowsersPresetsInItsOrder)
{
    const auto& document = factoryDocument();
    const auto translations = presetTranslations();

    std::vector<std::pair<juce::String, juce::String>> expected; // id, source name
    // Flattens the categories in their order, so the document's presets must follow category order
    // and then each category's preset order.
    for (const auto& category : *translations["categories"].getArray())
        for (const auto& preset : *category["presets"].getArray())
            expected.emplace_back (preset["id"].toString(), preset["sourceName"].toString());

    ASSERT_EQ (document.presets.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (document.presets[i].id, expected[i].first);
        EXPECT_EQ (document.presets[i].displayName, expected[i].second);
    }
}

TEST (FactoryProjectTest, decodesValidatesAndEveryPresetsMappingCoversTheKeyboard)
{
    auto document = decodeFactoryProject();
    ASSERT_NE (document.combo.sampleBank, nullptr);
    // validateProject must return no message for the decoded project.
    EXPECT_TRUE (lyr::validateProject (document, lyr::ProjectLimits()).isEmpty());

    // Every preset differs from every other in its mapping or its tone.
    for (size_t a = 0; a < document.presets.size(); ++a)
        for (size_t b = a + 1; b < document.presets.size(); ++b)
            EXPECT_FALSE (document.presets[a].sampleMapping == document.presets[b].sampleMapping
                          && lyr::sameProjectTone (document.presets[a].audio, document.presets[b].audio))
                << document.presets[a].displayName << " / " << document.presets[b].displayName;

    auto& bank = *document.combo.sampleBank;
    for (const auto& preset : document.presets)
    {
        SCOPED_TRACE (preset.displayName.toStdString());
        // Each mapping is applied in turn to the same bank, replacing the previous one, before it
        // is checked.
        const auto error = lyr::applyPresetSampleMapping (preset.sampleMapping, bank);
        ASSERT_TRUE (error.isEmpty()) << error;
        EXPECT_TRUE (lyr::mappingMatchesBank (preset.sampleMapping, bank));

        int uncovered = 0;
        // Every key from 0 to 127 with every velocity from 1 to 127, 16256 cells; velocity 0 is
        // left out because MIDI treats a note-on with velocity 0 as a note-off. A negative cell
        // means no region plays there.
        for (int key = 0; key < 128; ++key)
            for (int velocity = 1; velocity < 128; ++velocity)
                uncovered += bank.regionTable[(size_t) lyr::SampleBank::regionTableCell (key, velocity)] < 0 ? 1 : 0;
        EXPECT_EQ (uncovered, 0);
    }
}

TEST (FactoryProjectTest, fourKeyboardModelsEachWithItsOwnRateDepthAndSpan)
{
    const auto& bank = *factoryDocument().combo.sampleBank;

    struct Character
    {
        double rate;
        int bits;
        int channels;
        std::set<int> roots;
        std::set<juce::String> layers;
    };
    std::map<juce::String, Character> models;

    for (const auto& sample : bank.samples)
    {
        // try_emplace stores only the first sample's rate, depth and channel count for a model;
        // every later sample of that model is compared against them.
        auto [entry, added] = models.try_emplace (modelOf (sample), Character { sample.sourceSampleRate, sample.storageBitDepth, sample.numChannels, {}, {} });
        auto& model = entry->second;
        EXPECT_EQ (model.rate, sample.sourceSampleRate) << sample.id;
        EXPECT_EQ (model.bits, sample.storageBitDepth) << sample.id;
        EXPECT_EQ (model.channels, sample.numChannels) << sample.id;
        model.roots.insert (sample.rootMidiNote);
        // The second dot-separated part of the id names the layer.
        model.layers.insert (sample.id.fromFirstOccurrenceOf (".", false, false).upToFirstOccurrenceOf (".", false, false));
    }

    ASSERT_EQ (models.size(), 4u);
    std::set<std::pair<double, int>> characters;
    int layered = 0;
    for (const auto& [name, model] : models)
    {
        SCOPED_TRACE (name.toStdString());
        characters.insert ({ model.rate, model.bits });
        EXPECT_GE (model.roots.size(), 6u);
        // The highest root minus the lowest must be at least 48 semitones.
        EXPECT_GE (*model.roots.rbegin() - *model.roots.begin(), 48); // four octaves and more
        layered += model.layers.size() > 1 ? 1 : 0;
    }
    // Four distinct (rate, bit depth) pairs, so no two models share both.
    EXPECT_EQ (characters.size(), 4u);
    // At least three of the four models have more than one layer.
    EXPECT_GE (layered, 3);
}

TEST (FactoryProjectTest, everySustainLoopIsSeamlessAndRepeatsWholeCyclesOfItsRoot)
{
    const auto& bank = *factoryDocument().combo.sampleBank;

    for (const auto& sample : bank.samples)
    {
        SCOPED_TRACE (sample.id.toStdString());
        ASSERT_TRUE (sample.loopEnabled);

        // A voice plays the loop once, then repeats its body [start + crossfade, end),
        // blending the last crossfade frames toward the loop's first ones.
        const int fade = sample.loopCrossfadeFrames;
        const int start = sample.loopStartFrame + fade, end = sample.loopEndFrame, length = end - start;
        ASSERT_GT (length, fade);

        // The body holds a whole number of cycles of a frequency within a cent of the root's.
        const double rootHz = 440.0 * std::pow (2.0, (sample.rootMidiNote - 69) / 12.0);
        // E.g. root 60, rate 44100 and a 10000-frame body: 261.63 × 10000 / 44100 ≈ 59.33 rounds
        // to 59 cycles, which play at 260.19 Hz, about 9.6 cents flat, so that loop would fail.
        const int cycles = (int) std::lround (rootHz * length / sample.sourceSampleRate);
        EXPECT_NEAR (1200.0 * std::log2 (cycles * sample.sourceSampleRate / length / rootHz), 0.0, 1.0);

        for (int c = 0; c < sample.numChannels; ++c)
        {
            const auto& x = sample.channelData[(size_t) c];

            // Each blend joins equal values...
            float largestBlendGap = 0.0f;
            for (int j = 0; j < fade; ++j)
                largestBlendGap = std::max (largestBlendGap, std::abs (x[(size_t) (end - fade + j)] - x[(size_t) (sample.loopStartFrame + j)]));
            EXPECT_LT (largestBlendGap, 1.0e-6f);

            // ...and wrapping from the body's last frame to its first is no bigger a step
            // than the steps inside it: no click at the seam.
            float largestStep = 0.0f;
            for (int n = start + 1; n < end; ++n)
                largestStep = std::max (largestStep, std::abs (x[(size_t) n] - x[(size_t) n - 1]));
            EXPECT_LE (std::abs (x[(size_t) start] - x[(size_t) end - 1]), largestStep);

            // Nearly all of the body's energy lies on the harmonics of those cycles
            // (Parseval: compare the harmonic bins with the time-domain energy).
            double total = 0.0, harmonic = 0.0;
            for (int n = start; n < end; ++n)
                total += (double) x[(size_t) n] * x[(size_t) n];
            // Only multiples of the cycle count below half the body length are measured. Each is
            // doubled for its negative-frequency twin, and Parseval's relation Σx² = (1/N) Σ|X_k|²
            // lets the sum be compared with the time-domain energy.
            for (int bin = cycles; 2 * bin < length; bin += cycles)
            {
                double re = 0.0, im = 0.0;
                for (int n = 0; n < length; ++n)
                {
                    // bin × n is reduced modulo length in 64-bit arithmetic, so the product cannot
                    // overflow an int and the angle stays within one turn, which keeps cos and sin
                    // accurate.
                    const double w = 2.0 * juce::MathConstants<double>::pi * (double) (((int64_t) bin * n) % length) / length;
                    re += x[(size_t) (start + n)] * std::cos (w);
                    im -= x[(size_t) (start + n)] * std::sin (w);
                }
                harmonic += 2.0 * (re * re + im * im) / length;
            }
            // Bin 0 is never summed, so a DC offset, like energy between harmonics, counts against
            // the 99 %.
            EXPECT_GT (harmonic / total, 0.99);
        }
    }
}

TEST (FactoryProjectTest, everyPresetSoundsAtThePitchOfTheKeysPlayed)
{
    auto document = decodeFactoryProject();
    ASSERT_NE (document.combo.sampleBank, nullptr);
    auto& bank = *document.combo.sampleBank;

    constexpr double rate = 48000.0;
    // One second at 48 kHz; the window covers 0.5 s to about 0.83 s.
    constexpr int numSamples = 48000;
    constexpr int windowStart = 24000, windowLength = 16000; // after every strike has died away

    for (const auto& preset : document.presets)
    {
        // renderNote plays whatever mapping the bank holds, so each preset's mapping is applied
        // first.
        ASSERT_TRUE (lyr::applyPresetSampleMapping (preset.sampleMapping, bank).isEmpty());
        const auto& tone = preset.audio;
        const double offsetCents = lyr::standardPitchToCents (tone.standardPitchInputMode, tone.standardPitchCents,
                                                              tone.standardPitchA4Hz, tone.standardPitchCrystalKHz);

        // Low, middle and high keys at a soft and a hard velocity, six renders per preset.
        for (int note : { 40, 60, 81 })
        {
            for (int velocity : { 40, 110 })
            {
                SCOPED_TRACE (preset.displayName.toStdString() + " note " + std::to_string (note) + " velocity "
                              + std::to_string (velocity));
                const auto out = renderNote (bank, tone, note, velocity, rate, numSamples);

                double energy = 0.0;
                for (int n = windowStart; n < windowStart + windowLength; ++n)
                    energy += (double) out[(size_t) n] * out[(size_t) n];
                // The RMS over the window must stay above the threshold.
                EXPECT_GT (std::sqrt (energy / windowLength), 0.003); // about -50 dBFS

                // The expected frequency includes the preset's standard-pitch offset, e.g. note 81
                // with no offset is 880 Hz.
                const double expectedHz = 440.0 * std::pow (2.0, (note - 69) / 12.0 + offsetCents / 1200.0);
                const auto reading = readPitchNear (out, windowStart, windowLength, rate, expectedHz);
                EXPECT_GT (reading.periodicity, 0.95);
                EXPECT_LT (reading.halfPeriodLikeness, 0.8); // not an octave higher
                // The measured pitch must lie within 3 cents of the expected one.
                EXPECT_NEAR (1200.0 * std::log2 (reading.hz / expectedHz), 0.0, 3.0);
            }
        }
    }
}
