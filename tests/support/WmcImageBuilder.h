/*
 * Assembles a complete WMC or EWMC image in memory from a list of sample shapes: a 64-byte header,
 * a JSON catalog text, then the payload. build fills the payload with pseudo-random delta bytes or
 * zeros and records each sample's offset, size and plain CRC in the catalog. It then takes the
 * whole payload's plain CRC, optionally enciphers each sample in place, and last writes the header
 * with the sizes and CRCs of what the image actually holds. The catalog's tone is a default
 * ToneParameters turned into an object through the shared field table.
 */
#pragma once

#include "library/Crc32.h"
#include "library/WmcKeystream.h"
#include "support/LittleEndian.h"
#include "support/ToneFields.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace lyr::test
{
// Builds WMC/EWMC images of synthetic banks in memory, for benchmarks and for tests
// that need containers far larger than the fixture generator should write. It uses
// the system's CRC and keystream (what it exercises is the reader's speed and its
// failure paths, not those two); the independent generator covers correctness.
struct SyntheticSample
{
    // Each stored value takes bits / 8 bytes, so 16 gives 2 and 24 gives 3; a sample holds frames
    // × channels values.
    int bits = 16;
    int channels = 1;
    int64_t frames = 0;
    bool silent = false; // all-zero PCM; otherwise a deterministic full-scale pattern
};

class WmcImageBuilder
{
public:
    static juce::MemoryBlock build (const std::vector<SyntheticSample>& samples, bool encipher, uint64_t key,
                                    uint64_t nonce = 0x5EED5EED5EED5EEDull, const juce::String& bankId = "synthetic.bank")
    {
        std::vector<uint8_t> payload;
        juce::Array<juce::var> sampleList;
        size_t total = 0;

        // Sizes the whole payload first so each sample is written at its offset in one buffer.
        // resize zero-fills, which is all a silent sample needs. Example: 300 frames, 2 channels
        // and 16 bits come to 1200 bytes.
        for (const auto& s : samples)
            total += (size_t) s.frames * (size_t) s.channels * (size_t) (s.bits / 8);

        payload.resize (total);
        uint64_t offset = 0;

        for (size_t i = 0; i < samples.size(); ++i)
        {
            const auto& s = samples[i];
            const auto bytes = (uint64_t) s.frames * (uint64_t) s.channels * (uint64_t) (s.bits / 8);
            auto* data = payload.data() + offset;

            if (! s.silent)
                encodePattern (s, data);

            // Taken before encipherment, so the catalog's CRC describes the plain bytes.
            const auto plainCrc = lyr::computeCrc32 (data, bytes);

            auto* entry = new juce::DynamicObject();
            entry->setProperty ("id", "s" + juce::String ((int) i));
            entry->setProperty ("sourceSampleRate", 48000.0);
            entry->setProperty ("storageBitDepth", s.bits);
            entry->setProperty ("numChannels", s.channels);
            entry->setProperty ("frameCount", (juce::int64) s.frames);
            entry->setProperty ("rootMidiNote", 60);
            entry->setProperty ("payloadOffset", (juce::int64) offset);
            entry->setProperty ("payloadBytes", (juce::int64) bytes);
            entry->setProperty ("plainCrc32", (juce::int64) plainCrc);
            auto* loop = new juce::DynamicObject();
            loop->setProperty ("enabled", false);
            loop->setProperty ("startFrame", 0);
            loop->setProperty ("endFrame", 0);
            loop->setProperty ("crossfadeFrames", 0);
            entry->setProperty ("loop", juce::var (loop));
            entry->setProperty ("rateSegments", juce::Array<juce::var>());
            sampleList.add (juce::var (entry));
            offset += bytes;
        }

        // Also taken before encipherment and stored at header offset 60, while offset 56 holds the
        // CRC of the bytes actually stored.
        const auto plainPayloadCrc = lyr::computeCrc32 (payload.data(), payload.size());

        if (encipher)
        {
            uint64_t at = 0;

            for (size_t i = 0; i < samples.size(); ++i)
            {
                const auto bytes = (uint64_t) samples[i].frames * (uint64_t) samples[i].channels
                    * (uint64_t) (samples[i].bits / 8);
                // Each sample is enciphered separately, with a key derived from the key, the nonce
                // and its index counted from 1, and its keystream starts at position 0. Sizes are
                // recomputed as in the first loop, so the boundaries match.
                lyr::applyKeystream (payload.data() + at, (size_t) bytes, lyr::deriveSampleKey (key, nonce, i + 1), 0);
                at += bytes;
            }
        }

        auto* region = new juce::DynamicObject();
        region->setProperty ("keyLow", 0);
        region->setProperty ("keyHigh", 127);
        region->setProperty ("velocityLow", 1);
        region->setProperty ("velocityHigh", 127);
        region->setProperty ("sampleIndex", 0);
        region->setProperty ("releaseSampleIndex", -1);
        region->setProperty ("coarseTuneSemitones", 0);
        region->setProperty ("tuneCents", 0.0);
        region->setProperty ("gainDb", 0.0);

        auto* root = new juce::DynamicObject();
        root->setProperty ("schemaVersion", 1);
        root->setProperty ("payloadEncoding", "modular-dpcm-le-v1");
        root->setProperty ("bankId", bankId);
        root->setProperty ("displayName", "Synthetic bank");
        root->setProperty ("tone", defaultTone());
        root->setProperty ("samples", sampleList);
        root->setProperty ("regions", juce::Array<juce::var> { juce::var (region) });
        const auto catalog = juce::JSON::toString (juce::var (root), true).toStdString();

        uint8_t header[64] {};
        std::memcpy (header, encipher ? "EWMC" : "WMC\0", 4);
        // All header fields are little-endian at fixed offsets. For a plain image the flag at 10,
        // the seed identifier at 12 and the nonce at 16 are zero, and bytes 44 to 47 are never
        // written.
        lyr::test::storeLittleEndian (header + 4, 2, 1);
        lyr::test::storeLittleEndian (header + 6, 2, 0);
        lyr::test::storeLittleEndian (header + 8, 2, 64);
        lyr::test::storeLittleEndian (header + 10, 2, encipher ? 1 : 0);
        lyr::test::storeLittleEndian (header + 12, 4, encipher ? lyr::deriveSeedIdentifier (key) : 0);
        lyr::test::storeLittleEndian (header + 16, 8, encipher ? nonce : 0);
        // Total image length, then catalog and payload lengths, matching the block allocated
        // below.
        lyr::test::storeLittleEndian (header + 24, 8, 64 + catalog.size() + payload.size());
        lyr::test::storeLittleEndian (header + 32, 8, catalog.size());
        lyr::test::storeLittleEndian (header + 40, 8, payload.size());
        lyr::test::storeLittleEndian (header + 52, 4, lyr::computeCrc32 (catalog.data(), catalog.size()));
        lyr::test::storeLittleEndian (header + 56, 4, lyr::computeCrc32 (payload.data(), payload.size()));
        lyr::test::storeLittleEndian (header + 60, 4, plainPayloadCrc);
        // Written last, over all 64 bytes while its own four bytes are still zero; checking it
        // means zeroing them first.
        lyr::test::storeLittleEndian (header + 48, 4, lyr::computeCrc32 (header, 64));

        juce::MemoryBlock image (64 + catalog.size() + payload.size());
        auto* out = static_cast<uint8_t*> (image.getData());
        std::memcpy (out, header, 64);
        std::memcpy (out + 64, catalog.data(), catalog.size());

        // With an empty payload the copy is skipped, and the image holds the header and catalog
        // only.
        if (! payload.empty())
            std::memcpy (out + 64 + catalog.size(), payload.data(), payload.size());

        return image;
    }

private:
    // A default-constructed tone as a JSON object keyed by parameter id. Floats are widened to
    // double; ints and bools go in as they are.
    static juce::var defaultTone()
    {
        const lyr::ToneParameters tone;
        auto* object = new juce::DynamicObject();

        lyr::test::forEachToneValue (tone, [&] (const lyr::test::ExpectedParameter& p, const auto& value) {
            if constexpr (std::is_same_v<std::decay_t<decltype (value)>, float>)
                object->setProperty (p.id, (double) value);
            else
                object->setProperty (p.id, value);
        });

        return juce::var (object);
    }

    // A full-scale pseudo-random walk, DPCM-coded: each stored delta is simply random.
    static void encodePattern (const SyntheticSample& s, uint8_t* out)
    {
        const auto width = s.bits / 8;
        const auto count = (uint64_t) s.frames * (uint64_t) s.channels;
        // The state is seeded only from the bit depth, so samples of equal depth get the same byte
        // sequence from their start.
        uint64_t state = uint64_t { 0x9E3779B97F4A7C15u } ^ (uint64_t) s.bits;

        for (uint64_t v = 0; v < count; ++v)
        {
            // A 64-bit linear congruential step. Its upper 32 bits are the delta, written
            // little-endian in width bytes, so a 24-bit value keeps the delta's low three bytes.
            state = state * uint64_t { 6364136223846793005u } + uint64_t { 1442695040888963407u };
            const auto delta = (uint32_t) (state >> 32);

            for (int b = 0; b < width; ++b)
                out[v * (uint64_t) width + (uint64_t) b] = (uint8_t) (delta >> (8 * b));
        }
    }
};
} // namespace lyr::test
