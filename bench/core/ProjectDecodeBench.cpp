/*
 * Builds a synthetic project in memory, writes it once to an image, and times the library's work
 * on such images: catalog indexing, full decode, decode with validation and mapping, validation
 * alone, applying a preset's sample mapping, and writing. The first three take an argument that
 * picks the synthetic image or the first built-in project resource. The last three decode the
 * synthetic image once before timing and then work on that document. Every image is built at most
 * once per process, inside the first benchmark that asks for it.
 */
#include "library/EmbeddedResources.h"
#include "library/ProjectBankMapping.h"
#include "library/ProjectDecoder.h"
#include "library/ProjectReader.h"
#include "library/ProjectValidation.h"
#include "library/ProjectWriter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <tuple>

namespace
{
// There are thirty mono samples of 24000 frames each. Region ids are taken modulo sampleCount, so
// they always name an existing "sN".
constexpr int sampleCount = 30;
constexpr int sampleFrames = 24000;
constexpr int mappingCount = 6;
// Presets are picked modulo this in BM_PresetSampleMappingApplication, so it must not exceed the
// number of presets that makeDocument builds.
constexpr int presetCount = 11;

// A project of the factory project's size and shape: about 1.8 MB, eleven presets
// over six sample mappings, four speaker impulse responses, a bank of thirty 16-bit
// samples.
lyr::SampleMapping mappingFor (int m)
{
    lyr::SampleMapping mapping;
    mapping.encryptedBankId = "bench.project.bank";

    // Fifteen non-overlapping six-key regions: i = 0 covers keys 20..25 and i = 14 covers
    // 104..109. The root keyLow + 2 + m % 3 always stays inside its range.
    for (int i = 0; i < 15; ++i)
    {
        lyr::SampleMappingRegion region;
        // For m = 1 and i = 14, (28 + 1) % 30 gives "s29".
        region.encryptedObjectId = "s" + juce::String ((i * 2 + m) % sampleCount);
        region.keyLow = 20 + i * 6;
        region.keyHigh = region.keyLow + 5;
        region.rootMidiNote = region.keyLow + 2 + m % 3;
        region.gainDb = -0.5f * (float) m;
        region.loopEnabled = true;
        region.loopStartFrame = 1000 + 10 * m;
        // The loop runs from frame 1000..1050 up to frame 23900, inside every 24000-frame sample.
        region.loopEndFrame = sampleFrames - 100;
        region.loopCrossfadeFrames = 64;
        mapping.regions.push_back (region);
    }

    return mapping;
}

lyr::ImpulseResponseAsset impulseResponse (int k)
{
    lyr::ImpulseResponseAsset asset;
    asset.id = "ir." + juce::String (k);
    asset.displayName = "Speaker " + juce::String (k);
    asset.sourceSampleRate = 48000.0;
    // Responses 0 and 1 are stereo and 2 and 3 are mono, each 12000 frames long.
    asset.samples.setSize (k < 2 ? 2 : 1, 12000);

    for (int c = 0; c < asset.samples.getNumChannels(); ++c)
        for (int f = 0; f < asset.samples.getNumSamples(); ++f)
            asset.samples.setSample (c, f, (float) (std::exp (-f / 2000.0) * std::sin (0.3 * f + c)));

    return asset;
}

lyr::ProjectDocument makeDocument()
{
    lyr::ProjectDocument document;
    document.model.projectId = "bench.project";
    document.model.displayName = "Bench project";

    for (int k = 0; k < 4; ++k)
        document.impulseResponses.push_back (impulseResponse (k));

    // Preset p uses mapping p % 6 and response p % 4, so presets 6..10 share mappings with 0..4.
    for (int p = 0; p < presetCount; ++p)
    {
        lyr::Preset preset;
        preset.id = "bench.preset." + juce::String (p);
        preset.displayName = "Preset " + juce::String (p);
        preset.sampleMapping = mappingFor (p % mappingCount);
        preset.speakerIrId = "ir." + juce::String (p % 4);
        preset.farSpeakerIrId = "identity";
        preset.audio.irIndex = p % 4 + 1;
        preset.audio.masterGainDb = -6.0f - (float) p;
        document.presets.push_back (preset);
    }

    document.currentPresetId = document.presets[0].id;

    auto bank = lyr::createEmptySampleBank();
    bank->bankId = "bench.project.bank";
    bank->displayName = "Bench project bank";

    for (int i = 0; i < sampleCount; ++i)
    {
        lyr::BankSample sample;
        sample.id = "s" + juce::String (i);
        sample.storageBitDepth = 16;
        sample.channelData[0].resize (sampleFrames);

        for (int f = 0; f < sampleFrames; ++f)
            sample.channelData[0][(size_t) f] = std::nearbyint (26000.0 * std::sin (0.01 * f * (i + 1))) / 32768.0f;

        bank->samples.push_back (std::move (sample));
    }

    // A mapping failure is only printed, and the document is still built and written.
    if (auto failure = lyr::applyPresetSampleMapping (document.presets[0].sampleMapping, *bank); failure.isNotEmpty())
        std::fprintf (stderr, "%s\n", failure.toRawUTF8());

    document.combo.sampleBank = std::move (bank);
    document.combo.tone = document.presets[0].audio;
    return document;
}

const juce::MemoryBlock& projectImage()
{
    // The image is written once per process and the first caller pays for it. A write failure
    // aborts the process, since every benchmark here needs the image.
    static const juce::MemoryBlock image = [] {
        juce::MemoryBlock written;

        if (auto failure = lyr::writeProject (makeDocument(), written, {}); failure.isNotEmpty())
        {
            std::fprintf (stderr, "%s\n", failure.toRawUTF8());
            std::abort();
        }

        return written;
    }();

    return image;
}

// Argument 0: the synthetic project above; 1: the factory project compiled into the module.
const juce::MemoryBlock& imageFor (const benchmark::State& state)
{
    // If there are no built-in resources, this is an empty block and the benchmarks with argument
    // 1 time reads of zero bytes.
    static const juce::MemoryBlock factory = [] {
        const auto resources = lyr::getBuiltInProjectResources();
        return resources.empty() ? juce::MemoryBlock() : juce::MemoryBlock (resources.front().data, resources.front().size);
    }();

    // Any nonzero argument picks the built-in image.
    return state.range (0) == 0 ? projectImage() : factory;
}

void BM_ProjectCatalogIndexing (benchmark::State& state)
{
    const auto& image = imageFor (state);

    for (auto _ : state)
    {
        lyr::ProjectCatalog catalog;
        auto message = lyr::readProjectCatalog (image.getData(), image.getSize(), catalog, {});
        // The message and catalog data are passed to DoNotOptimize so the read cannot be dropped
        // as unused.
        benchmark::DoNotOptimize (message);
        benchmark::DoNotOptimize (catalog.presets.data());
    }

    state.counters["imageBytes"] = (double) image.getSize();
}

void BM_ProjectDecode (benchmark::State& state)
{
    const auto& image = imageFor (state);

    for (auto _ : state)
    {
        lyr::ProjectDocument document;
        auto message = lyr::readProjectView (image.getData(), image.getSize(), document, {});
        benchmark::DoNotOptimize (message);
        benchmark::DoNotOptimize (document.combo.sampleBank.get());
    }

    state.counters["imageBytes"] = (double) image.getSize();
}

// What activating a preset of a project costs: the whole decode (which validates),
// the processor's own validation of the document, and the preset's mapping applied
// to the bank.
void BM_ProjectDecodeValidateAndMap (benchmark::State& state)
{
    const auto& image = imageFor (state);

    for (auto _ : state)
    {
        lyr::ProjectDocument document;
        auto decoded = lyr::readProjectView (image.getData(), image.getSize(), document, {});
        auto validated = lyr::validateProject (document, {});
        // Uses the last preset: on the synthetic image that is preset 10, which has mapping 4.
        auto mapped = lyr::applyPresetSampleMapping (document.presets.back().sampleMapping, *document.combo.sampleBank);
        benchmark::DoNotOptimize (decoded);
        benchmark::DoNotOptimize (validated);
        benchmark::DoNotOptimize (mapped);
    }
}

void BM_ProjectValidate (benchmark::State& state)
{
    lyr::ProjectDocument document;
    // Setup: the factory project reads; its own tests say so.
    std::ignore = lyr::readProjectView (projectImage().getData(), projectImage().getSize(), document, {});

    // The read result is ignored. Only validation of the decoded document is timed.
    for (auto _ : state)
    {
        auto message = lyr::validateProject (document, {});
        benchmark::DoNotOptimize (message);
    }
}

void BM_PresetSampleMappingApplication (benchmark::State& state)
{
    lyr::ProjectDocument document;
    // Setup: the factory project reads; its own tests say so.
    std::ignore = lyr::readProjectView (projectImage().getData(), projectImage().getSize(), document, {});
    int preset = 0;

    for (auto _ : state)
    {
        // The counter cycles through presets 0..10, so consecutive calls map different presets
        // onto the same bank.
        auto message = lyr::applyPresetSampleMapping (document.presets[(size_t) (preset++ % presetCount)].sampleMapping,
                                                      *document.combo.sampleBank);
        benchmark::DoNotOptimize (message);
    }
}

void BM_ProjectWrite (benchmark::State& state)
{
    lyr::ProjectDocument document;
    // Setup: the factory project reads; its own tests say so.
    std::ignore = lyr::readProjectView (projectImage().getData(), projectImage().getSize(), document, {});

    for (auto _ : state)
    {
        // A fresh block each iteration makes every write grow its buffer from empty.
        juce::MemoryBlock image;
        auto message = lyr::writeProject (document, image, {});
        benchmark::DoNotOptimize (message);
        benchmark::DoNotOptimize (image.getData());
    }
}
} // namespace

// Each of the first three benchmarks runs once per image: 0 synthetic, 1 built-in.
BENCHMARK (BM_ProjectCatalogIndexing)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ProjectDecode)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ProjectDecodeValidateAndMap)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
// These three always use the synthetic image.
BENCHMARK (BM_ProjectValidate)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PresetSampleMappingApplication)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ProjectWrite)->Unit (benchmark::kMillisecond);
