// Which factory program reads above its samples' roots the most, from the programs'
// own mappings, so that the bundle benchmark plays the passage where the widened reads
// (every read above the source rate) weigh most, and the held-voice case sounds half
// of its keys above the root.

#include "versus/AboveRootShares.h"

#include "bundle/BundlePlaying.h"
#include "presets/PresetLibrary.h"
#include "shared/ToneParameters.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace lyr::bench
{
namespace
{
constexpr double hostRate = 48000.0;
constexpr uint64_t residentBudget = 536870912u; // the processor's
constexpr int heldVelocity = 90;

struct Read
{
    bool mapped = false;
    double semitonesAboveRoot = 0.0;
    double step = 0.0; // source frames per output frame at the host's rate
};

// How a note reads its sample, as the voice sets it up when struck.
Read readOf (const SampleBank& bank, const ToneParameters& tone, int key, int velocity)
{
    Read read;
    const int region = bank.regionTable[(size_t) SampleBank::regionTableCell (key, velocity)];

    if (region < 0 || (size_t) region >= bank.regions.size())
        return read;

    const auto& r = bank.regions[(size_t) region];
    const auto& sample = bank.samples[(size_t) r.sampleIndex];
    read.mapped = true;
    read.semitonesAboveRoot = (double) r.coarseTuneSemitones + key - sample.rootMidiNote + (double) r.tuneCents / 100.0;
    const double standardCents = standardPitchToCents (tone.standardPitchInputMode, tone.standardPitchCents,
                                                       tone.standardPitchA4Hz, tone.standardPitchCrystalKHz);
    const double sourceRate = sample.rateSegments.empty() ? sample.sourceSampleRate : sample.rateSegments.front().rateStartHz;
    read.step = std::pow (2.0, read.semitonesAboveRoot / 12.0 + standardCents / 1200.0) * sourceRate / hostRate;
    return read;
}

// Eight keys from 48 up that read above the source rate and eight that do not.
std::string heldKeys (const SampleBank& bank, const ToneParameters& tone)
{
    std::vector<int> above, below;

    for (int key = 48; key < 128 && (above.size() < 8 || below.size() < 8); ++key)
    {
        const auto read = readOf (bank, tone, key, heldVelocity);
        auto& side = read.step > 1.0 ? above : below;

        if (read.mapped && side.size() < 8)
            side.push_back (key);
    }

    std::string text;

    for (const auto* side : { &below, &above })
        for (int key : *side)
            text += (text.empty() ? "" : ",") + std::to_string (key);

    return above.size() == 8 && below.size() == 8 ? text : "none";
}
} // namespace

int printAboveRootShares()
{
    const juce::ScopedJuceInitialiser_GUI juceInit;
    PresetLibrary library (residentBudget);
    const auto passage = densePassage();
    int factoryPrograms = 0;

    for (int program = 0; program < library.getNumPrograms(); ++program)
    {
        if (library.getProgramSummary (program).projectId.isEmpty())
            continue; // the built-in programs without project are not the host's

        PresetActivation activation;

        if (const auto error = library.createProgramActivation (program, activation); error.isNotEmpty())
        {
            std::fprintf (stderr, "program %d: %s\n", program, error.toRawUTF8());
            return 1;
        }

        if (activation.document == nullptr || activation.document->combo.sampleBank == nullptr)
        {
            std::fprintf (stderr, "program %d: no bank\n", program);
            return 1;
        }

        const auto& bank = *activation.document->combo.sampleBank;
        const auto& tone = activation.preset.audio;
        int notes = 0, aboveRoot = 0, aboveRate = 0;

        for (const auto& e : passage)
        {
            if (e.kind != PlayedKind::noteOn)
                continue;

            const auto read = readOf (bank, tone, e.key, e.value);
            ++notes;
            aboveRoot += read.mapped && read.semitonesAboveRoot > 0.0 ? 1 : 0;
            aboveRate += read.mapped && read.step > 1.0 ? 1 : 0;
        }

        std::printf ("aboveroot program=%d notes=%d above_root_pct=%.1f above_rate_pct=%.1f held_keys=%s  # %s\n",
                     factoryPrograms++, notes, 100.0 * aboveRoot / notes, 100.0 * aboveRate / notes,
                     heldKeys (bank, tone).c_str(), activation.preset.displayName.toRawUTF8());
    }

    return 0;
}
} // namespace lyr::bench
