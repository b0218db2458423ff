#pragma once

#include "library/ProjectDocument.h"

#include <cmath>
#include <memory>
#include <tuple>

namespace lyr::test
{
// A valid project document assembled in memory, in canonical form (PCM already on
// each sample's storage grid, tone values as a preset reads them back), so that
// writing and decoding it gives the same document again.
//
// The shared bank "doc.bank" holds three samples; presets "doc.grand" and "doc.soft"
// share mapping A (two regions over "doc.low" and "doc.high"), "doc.bell" uses mapping
// B (two regions over "doc.bell" and "doc.low" with a root of its own). The current
// preset is "doc.grand", so the container holds mapping A's projection and its tone.
// Two impulse responses: "ir.near" (mono, 50 frames) and "ir.far" (stereo, 40 frames).
struct ProjectDocumentBuilder
{
    static constexpr const char* bankId = "doc.bank";

    // A value on the storage grid of `bits`: exactly what decoding gives back.
    static float onGrid (double x, int bits)
    {
        const double half = std::ldexp (1.0, bits - 1);
        return (float) (std::nearbyint (x * half) / half);
    }

    static lyr::BankSample sample (const juce::String& id, int channels, int frames, int bits, int root, double rate)
    {
        lyr::BankSample s;
        s.id = id;
        s.sourceSampleRate = rate;
        s.rootMidiNote = root;
        s.storageBitDepth = bits;
        s.numChannels = channels;

        for (int c = 0; c < channels; ++c)
        {
            auto& data = s.channelData[(size_t) c];
            data.resize ((size_t) frames);

            for (int i = 0; i < frames; ++i)
                data[(size_t) i] = onGrid (0.8 * std::sin (0.07 * i + 0.5 * c + root), bits);
        }

        return s;
    }

    static lyr::SampleMappingRegion region (const juce::String& sampleId, int keyLow, int keyHigh, int root)
    {
        lyr::SampleMappingRegion r;
        r.encryptedObjectId = sampleId;
        r.keyLow = keyLow;
        r.keyHigh = keyHigh;
        r.rootMidiNote = root;
        return r;
    }

    static lyr::SampleMapping mappingA()
    {
        lyr::SampleMapping m;
        m.encryptedBankId = bankId;

        auto low = region ("doc.low", 0, 59, 48);
        low.velocityHigh = 100;
        low.tuneCents = 3.5f;
        low.volumeEnvelopeAttackMultiplier = 1.25f;
        low.filterEnvelopeReleaseMultiplier = 0.5f;

        auto high = region ("doc.high", 60, 127, 72);
        high.coarseTuneSemitones = -12;
        high.gainDb = -1.25f;
        high.loopEnabled = true;
        high.loopStartFrame = 20;
        high.loopEndFrame = 280;
        high.loopCrossfadeFrames = 10;

        m.regions = { low, high };
        return m;
    }

    static lyr::SampleMapping mappingB()
    {
        lyr::SampleMapping m;
        m.encryptedBankId = bankId;
        auto bell = region ("doc.bell", 0, 127, 84);
        bell.gainDb = -6.0f;
        auto low = region ("doc.low", 0, 127, 50);
        low.velocityLow = 1;
        low.velocityHigh = 64;
        m.regions = { bell, low };
        return m;
    }

    static lyr::ToneParameters tone (float masterGainDb, int irIndex, int farIrIndex)
    {
        lyr::ToneParameters t;
        t.masterGainDb = masterGainDb;
        t.filterCutoffHz = 7000.0f;
        t.reverbDryWet = 0.25f;
        t.irIndex = irIndex;
        t.farIrIndex = farIrIndex;
        return t;
    }

    static lyr::Preset preset (const juce::String& id, const juce::String& name, lyr::SampleMapping mapping,
                               lyr::ToneParameters audio, const juce::String& near, const juce::String& far)
    {
        lyr::Preset p;
        p.id = id;
        p.displayName = name;
        p.speakerIrId = near;
        p.farSpeakerIrId = far;
        p.sampleMapping = std::move (mapping);
        p.audio = audio;
        return p;
    }

    static lyr::ImpulseResponseAsset impulseResponse (const juce::String& id, const juce::String& name, int channels,
                                                      int frames, double rate, int seed)
    {
        lyr::ImpulseResponseAsset asset;
        asset.id = id;
        asset.displayName = name;
        asset.sourceSampleRate = rate;
        asset.sourceUri = "https://example.invalid/ir/" + id;
        asset.licenseSpdx = "CC0-1.0";
        asset.samples.setSize (channels, frames);

        for (int c = 0; c < channels; ++c)
            for (int f = 0; f < frames; ++f)
                asset.samples.setSample (c, f, (float) ((seed * 31 + (f * channels + c) * 17) % 97 - 48) / 64.0f);

        return asset;
    }

    // The bank as mapping A projects it: one region per mapping region, each used
    // sample carrying that region's root and loop values.
    static std::unique_ptr<lyr::SampleBank> projectedBank()
    {
        auto bank = lyr::createEmptySampleBank();
        bank->bankId = bankId;
        bank->displayName = juce::String::fromUTF8 ("Document bank \xe9\x9f\xb3");
        bank->samples.push_back (sample ("doc.low", 1, 400, 16, 48, 44100.0));
        bank->samples.push_back (sample ("doc.high", 2, 300, 24, 72, 48000.0));
        bank->samples.push_back (sample ("doc.bell", 1, 128, 8, 84, 22050.0));

        auto& high = bank->samples[1];
        high.loopEnabled = true;
        high.loopStartFrame = 20;
        high.loopEndFrame = 280;
        high.loopCrossfadeFrames = 10;

        for (const auto& r : mappingA().regions)
        {
            lyr::BankRegion b;
            b.keyLow = r.keyLow;
            b.keyHigh = r.keyHigh;
            b.velocityLow = r.velocityLow;
            b.velocityHigh = r.velocityHigh;
            b.sampleIndex = r.encryptedObjectId == "doc.low" ? 0 : 1;
            b.coarseTuneSemitones = r.coarseTuneSemitones;
            b.tuneCents = r.tuneCents;
            b.gainDb = r.gainDb;
            b.volumeEnvelopeAttackMultiplier = r.volumeEnvelopeAttackMultiplier;
            b.filterEnvelopeReleaseMultiplier = r.filterEnvelopeReleaseMultiplier;
            bank->regions.push_back (b);
        }

        juce::String error;
        std::ignore = lyr::SampleBank::prepareForRealtime (*bank, error); // a test checks the bank it needs
        return bank;
    }

    static lyr::ProjectDocument make()
    {
        lyr::ProjectDocument document;
        document.model.projectId = "doc.project";
        document.model.displayName = juce::String::fromUTF8 ("Document Project \xe6\xb5\x8b\xe8\xaf\x95");
        document.model.manufacturer = "Fixture Works";
        document.model.description = "Two lines,\n\tthe second indented.";
        // A character beyond the BMP and a control character: both must survive the catalog text.
        document.model.notes = juce::String::fromUTF8 ("Bell \xf0\x9f\x94\x94, a \x01 byte, a \"quote\" and a \\.");
        document.model.tags = { "piano" };

        lyr::ModelResource photo;
        photo.id = "res.photo";
        photo.kind = "image";
        photo.mediaType = "image/png";
        photo.sha256Hex = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
        document.model.resources = { photo };
        document.model.modelImageAssetId = "res.photo";

        document.impulseResponses.push_back (impulseResponse ("ir.near", "Near", 1, 50, 48000.0, 1));
        document.impulseResponses.push_back (impulseResponse ("ir.far", juce::String::fromUTF8 ("Far \xe8\xbf\x9c"), 2, 40, 44100.0, 2));

        document.presets.push_back (preset ("doc.grand", "Grand", mappingA(), tone (-4.5f, 1, 2), "ir.near", "ir.far"));
        document.presets.push_back (preset ("doc.soft", "Soft", mappingA(), tone (-8.0f, 0, 1), "identity", "ir.near"));
        document.presets.push_back (preset ("doc.bell", "Bell", mappingB(), tone (-6.0f, 0, 0), "identity", "identity"));
        document.presets.back().origin = lyr::Preset::originBuiltIn;
        document.currentPresetId = "doc.grand";

        document.combo.sampleBank = projectedBank();
        document.combo.tone = document.presets.front().audio;
        return document;
    }

    // The groups a writer derives for make()'s presets.
    static std::vector<lyr::SampleGroup> derivedGroups()
    {
        lyr::SampleGroup a { "sample-group.1", juce::String::fromUTF8 ("\xe9\x87\x87\xe6\xa0\xb7\xe7\xbb\x84 1"), mappingA(), { "doc.grand", "doc.soft" } };
        lyr::SampleGroup b { "sample-group.2", juce::String::fromUTF8 ("\xe9\x87\x87\xe6\xa0\xb7\xe7\xbb\x84 2"), mappingB(), { "doc.bell" } };
        return { a, b };
    }
};
} // namespace lyr::test
