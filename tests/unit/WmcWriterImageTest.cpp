/*
 * Builds small documents with writeComboDocument and checks the resulting image byte by byte: the
 * magic, flags, seed identifier, nonce and CRCs, and how enciphered payloads relate to plain ones.
 * It also checks nonce determinism and the catalog's key order, text layout and number kinds, plus
 * how tone fields and release indices are normalised. write produces a Written, which pairs the
 * image with the header parsed back from it; its accessors slice the catalog and payload using the
 * header's sizes. read decodes an image through readWmcView so round trips can be compared.
 */
#include "library/Crc32.h"
#include "library/DecoderKey.h"
#include "library/WmcFormat.h"
#include "library/WmcKeystream.h"
#include "library/WmcReader.h"
#include "library/WmcWriter.h"
#include "support/ToneComparison.h"
#include "support/WmcWriterBanks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

namespace
{
using namespace lyr::test;

struct Written
{
    juce::MemoryBlock image;
    lyr::WmcHeaderInfo header;

    const uint8_t* bytes() const { return static_cast<const uint8_t*> (image.getData()); }
    // The catalog starts right after the 64-byte header and the payload follows it, each with the
    // size recorded in the header.
    juce::MemoryBlock catalog() const { return { bytes() + 64, (size_t) header.catalogSize }; }
    juce::MemoryBlock payload() const { return { bytes() + 64 + header.catalogSize, (size_t) header.payloadSize }; }
    juce::var catalogObject() const { return juce::JSON::parse (catalog().toString()); }
    uint32_t headerCrc() const { return lyr::wmc::readU32 (bytes() + lyr::wmc::headerCrcOffset); }
};

// A zero nonce with no generator leaves the writer to pick the nonce itself.
Written write (const lyr::ComboDocument& document, bool encipher, uint64_t nonce = 0, juce::Random* source = nullptr)
{
    Written written;
    auto result = juce::Result::fail ("not run");
    lyr::writeComboDocument (result, document, written.image, encipher, lyr::decoderKey, nonce, source);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    // Every write is also checked to give a header that readWmcHeader accepts. It is read with
    // empty limits.
    EXPECT_TRUE (lyr::readWmcHeader (written.bytes(), written.image.getSize(), {}, lyr::decoderKey, written.header).wasOk());
    return written;
}

lyr::ComboDocument read (const Written& written)
{
    lyr::ComboDocument document;
    auto result = juce::Result::fail ("not run");
    lyr::readWmcView (result, written.image.getData(), written.image.getSize(), document, {}, lyr::decoderKey);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    return document;
}

// The DynamicObject keeps properties in the order parsed, so this lists the keys as they appear in
// the catalog text. Anything that is not an object gives an empty list.
juce::StringArray keysOf (const juce::var& object)
{
    juce::StringArray keys;

    if (auto* dynamic = object.getDynamicObject())
        for (const auto& property : dynamic->getProperties())
            keys.add (property.name.toString());

    return keys;
}

// Two samples: 16-bit stereo with 300 frames, and 24-bit mono with 99 frames.
lyr::ComboDocument smallDocument() { return makeWriterDocument ({ { 16, 2, 300 }, { 24, 1, 99 } }, 3); }

TEST (WmcWriterImage, plainHeaderCarriesNoSeedOrNonceAndEqualPayloadCrcs)
{
    const auto written = write (smallDocument(), false);
    const auto& h = written.header;

    // The plain magic is "WMC" followed by a zero byte.
    EXPECT_EQ (std::memcmp (written.bytes(), "WMC\0", 4), 0);
    EXPECT_EQ (lyr::wmc::readU16 (written.bytes() + lyr::wmc::flagsOffset), 0);
    EXPECT_FALSE (h.isEnciphered);
    EXPECT_EQ (h.seedIdentifier, 0u);
    EXPECT_EQ (h.nonce, 0u);
    EXPECT_EQ (h.fileSize, written.image.getSize());
    // No keystream is applied, so the stored payload CRC equals the plain one.
    EXPECT_EQ (h.storedPayloadCrc32, h.plainPayloadCrc32);
    EXPECT_EQ (h.plainPayloadCrc32, lyr::computeCrc32 (written.payload().getData(), h.payloadSize));
    EXPECT_EQ (h.catalogCrc32, lyr::computeCrc32 (written.catalog().getData(), h.catalogSize));
    // Worked payload size: 300 frames × 2 channels × 2 bytes = 1200, plus 99 × 3 = 297, giving
    // 1497.
    EXPECT_EQ (h.payloadSize, 300u * 2 * 2 + 99u * 3);
}

TEST (WmcWriterImage, twoEncipheredWritesDifferInNonceAndPayloadButDecodeAlike)
{
    const auto document = smallDocument();
    // Both writes pass nonce 0, so each gets a nonce of its own.
    const auto first = write (document, true);
    const auto second = write (document, true);
    const auto plain = write (document, false);

    EXPECT_EQ (std::memcmp (first.bytes(), "EWMC", 4), 0);
    EXPECT_EQ (lyr::wmc::readU16 (first.bytes() + lyr::wmc::flagsOffset), 1);
    EXPECT_EQ (first.header.seedIdentifier, lyr::deriveSeedIdentifier (lyr::decoderKey));
    EXPECT_NE (first.header.nonce, 0u);
    EXPECT_NE (second.header.nonce, 0u);
    EXPECT_NE (first.header.nonce, second.header.nonce);

    // Different nonces give different enciphered payloads, so the stored CRC and the header CRC
    // differ too.
    EXPECT_NE (first.payload(), second.payload());
    EXPECT_NE (first.header.storedPayloadCrc32, second.header.storedPayloadCrc32);
    EXPECT_NE (first.headerCrc(), second.headerCrc());

    // The catalog and the plain payload CRC do not depend on the nonce or on enciphering.
    EXPECT_EQ (first.catalog(), second.catalog());
    EXPECT_EQ (first.catalog(), plain.catalog());
    EXPECT_EQ (first.header.catalogCrc32, second.header.catalogCrc32);
    EXPECT_EQ (first.header.plainPayloadCrc32, second.header.plainPayloadCrc32);
    EXPECT_EQ (first.header.plainPayloadCrc32, plain.header.plainPayloadCrc32);

    // Each sample's keystream starts afresh at its own offset, numbered from 1.
    auto deciphered = first.payload();
    auto* bytes = static_cast<uint8_t*> (deciphered.getData());
    // Sample 1 covers bytes 0 to 1199 with stream position 0. Sample 2 starts at byte 1200 for 297
    // bytes, and its stream position restarts at 0 under its own derived key.
    lyr::applyKeystream (bytes, 1200, lyr::deriveSampleKey (lyr::decoderKey, first.header.nonce, 1), 0);
    lyr::applyKeystream (bytes + 1200, 297, lyr::deriveSampleKey (lyr::decoderKey, first.header.nonce, 2), 0);
    EXPECT_EQ (deciphered, plain.payload());

    const auto a = read (first);
    const auto b = read (second);
    ASSERT_NE (a.sampleBank, nullptr);
    ASSERT_NE (b.sampleBank, nullptr);
    expectReadBackEquals (*document.sampleBank, *a.sampleBank);
    expectReadBackEquals (*document.sampleBank, *b.sampleBank);
}

TEST (WmcWriterImage, aGivenNonceOrSeededGeneratorGivesTheSameBytes)
{
    const auto document = smallDocument();
    // A given nonce makes the whole image repeat exactly.
    EXPECT_EQ (write (document, true, 0x1234).image, write (document, true, 0x1234).image);
    EXPECT_EQ (write (document, true, 0x1234).header.nonce, 0x1234u);
    EXPECT_EQ (write (document, false, 0x1234).header.nonce, 0u); // a plain container has none

    // Two generators with the same seed produce the same nonce and therefore the same bytes.
    juce::Random one (42), two (42);
    const auto a = write (document, true, 0, &one);
    const auto b = write (document, true, 0, &two);
    EXPECT_EQ (a.image, b.image);
    EXPECT_NE (a.header.nonce, 0u);
}

TEST (WmcWriterImage, catalogKeysComeInTheContainersOrder)
{
    const auto catalog = write (smallDocument(), true).catalogObject();

    // Key order is part of the format, so the test compares the whole sequence and not just the
    // set of keys.
    EXPECT_EQ (keysOf (catalog), juce::StringArray ({ "schemaVersion", "payloadEncoding", "bankId", "displayName", "tone", "samples", "regions" }));
    EXPECT_EQ (catalog["schemaVersion"], juce::var (1));
    EXPECT_EQ (catalog["payloadEncoding"].toString(), "modular-dpcm-le-v1");

    juce::StringArray toneKeys;
    for (const auto& p : lyr::test::expectedParameters)
        toneKeys.add (p.id);
    EXPECT_EQ (keysOf (catalog["tone"]), toneKeys);
    // standardPitchOffsetCents is left out of the tone object.
    EXPECT_FALSE (catalog["tone"].hasProperty ("standardPitchOffsetCents"));

    const auto& sample = catalog["samples"][0];
    EXPECT_EQ (keysOf (sample), juce::StringArray ({ "id", "sourceSampleRate", "storageBitDepth", "numChannels", "frameCount", "rootMidiNote", "payloadOffset", "payloadBytes", "plainCrc32", "loop", "rateSegments" }));
    EXPECT_EQ (keysOf (sample["loop"]), juce::StringArray ({ "enabled", "startFrame", "endFrame", "crossfadeFrames" }));
    EXPECT_EQ (keysOf (sample["rateSegments"][0]),
               juce::StringArray ({ "storedStartFrame", "storedEndFrame", "rateStartHz", "rateEndHz",
                                    "originalStartFrame", "originalFrameCount" }));
    EXPECT_EQ (keysOf (catalog["regions"][0]),
               juce::StringArray ({ "keyLow", "keyHigh", "velocityLow", "velocityHigh", "sampleIndex",
                                    "releaseSampleIndex", "coarseTuneSemitones", "tuneCents", "gainDb",
                                    "volumeEnvelopeAttackMultiplier", "volumeEnvelopeDecayMultiplier",
                                    "volumeEnvelopeSustainMultiplier", "volumeEnvelopeReleaseMultiplier",
                                    "filterEnvelopeAttackMultiplier", "filterEnvelopeDecayMultiplier",
                                    "filterEnvelopeSustainMultiplier", "filterEnvelopeReleaseMultiplier" }));

    // The second sample starts where the first ends; each CRC is of its plain bytes.
    EXPECT_EQ (catalog["samples"][1]["payloadOffset"], juce::var ((juce::int64) 1200));
    // 297 bytes is 99 frames × 1 channel × 3 bytes.
    EXPECT_EQ (catalog["samples"][1]["payloadBytes"], juce::var ((juce::int64) 297));
}

TEST (WmcWriterImage, catalogTextUsesJucesMultiLineLayout)
{
    const auto text = write (smallDocument(), false).catalog().toString();
    // The expected layout is JUCE's multi-line JSON: CRLF line ends, two-space indent and ": "
    // after each key.
    EXPECT_TRUE (text.startsWith ("{\r\n  \"schemaVersion\": 1,\r\n  \"payloadEncoding\": \"modular-dpcm-le-v1\",\r\n"));
    EXPECT_TRUE (text.endsWith ("\r\n}"));
    EXPECT_FALSE (text.containsChar ('\t')); // the tab in the display name is escaped
}

TEST (WmcWriterImage, everyRegionIsWrittenWithoutAReleaseSample)
{
    auto document = smallDocument();
    // Release indices are set to valid sample indices, so the -1 checked below comes from the
    // writer and not from the input.
    document.sampleBank->regions[0].releaseSampleIndex = 1;
    document.sampleBank->regions[1].releaseSampleIndex = 0;
    const auto written = write (document, false);

    const auto catalog = written.catalogObject();

    for (const auto& region : *catalog["regions"].getArray())
        EXPECT_EQ (region["releaseSampleIndex"], juce::var (-1));

    const auto back = read (written);
    ASSERT_NE (back.sampleBank, nullptr);
    for (const auto& region : back.sampleBank->regions)
        EXPECT_EQ (region.releaseSampleIndex, -1);
}

TEST (WmcWriterImage, toneIsNormalisedTheWayTheReaderStoresIt)
{
    // The first three fields are the input tone values; the last three are what the catalog should
    // hold.
    struct Case
    {
        int mode, firOrder;
        float reducerRate;
        int writtenMode, writtenOrder;
        double writtenRate;
    };
    // The rates round to whole hertz: 22050.5 becomes 22051 and 22049.5 becomes 22050, while
    // 4000.25 gives 4000 and 191999.75 gives 192000.
    const Case cases[] = {
        { 4, 0, 22050.5f, 1, 3, 22051.0 }, // the older mode 4 with its default order
        { 4, 5, 22049.5f, 1, 5, 22050.0 }, // an order of its own stays; halves away from zero
        { 1, 0, 24000.0f, 1, 0, 24000.0 }, // mode 1 keeps order 0
        { 3, 0, 4000.25f, 3, 0, 4000.0 },
        { 0, 32, 191999.75f, 0, 32, 192000.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.mode) + "/" + std::to_string (c.firOrder) + "/" + std::to_string (c.reducerRate));
        auto document = smallDocument();
        document.tone.sampleInterpolationMode = c.mode;
        document.tone.sampleFirOrder = c.firOrder;
        document.tone.reducerSampleRateHz = c.reducerRate;
        // A nonzero offset shows that the field is dropped on write.
        document.tone.standardPitchOffsetCents = 7.0f;
        const auto written = write (document, true);

        const auto tone = written.catalogObject()["tone"];
        EXPECT_EQ (tone["sampleInterpolationMode"], juce::var (c.writtenMode));
        EXPECT_EQ (tone["sampleFirOrder"], juce::var (c.writtenOrder));
        // The rate is stored as a double even when it is a whole number.
        EXPECT_TRUE (tone["reducerSampleRateHz"].isDouble());
        EXPECT_EQ (static_cast<double> (tone["reducerSampleRateHz"]), c.writtenRate);

        // The expected tone is the input with the normalised fields substituted, checked bit for
        // bit after the read.
        auto expected = document.tone;
        expected.sampleInterpolationMode = c.writtenMode;
        expected.sampleFirOrder = c.writtenOrder;
        expected.reducerSampleRateHz = (float) c.writtenRate;
        const auto back = read (written);
        lyr::test::expectToneBitsEqual (back.tone, expected);
        EXPECT_EQ (back.tone.standardPitchOffsetCents, 0.0f); // derived: not written, not read
    }
}

TEST (WmcWriterImage, numbersAreWrittenInTheirOwnKinds)
{
    const auto catalog = write (smallDocument(), false).catalogObject();
    const auto& sample = catalog["samples"][0];

    // Here sourceSampleRate has to parse as a double, and the bit depth, channel count and root
    // note as int.
    EXPECT_TRUE (sample["sourceSampleRate"].isDouble());
    for (const auto* key : { "storageBitDepth", "numChannels", "rootMidiNote" })
        EXPECT_TRUE (sample[key].isInt()) << key;
    for (const auto* key : { "frameCount", "payloadOffset", "payloadBytes", "plainCrc32" })
        EXPECT_TRUE (sample[key].isInt() || sample[key].isInt64()) << key;
    EXPECT_TRUE (sample["loop"]["enabled"].isBool());
    // The comments give the values, which are whole numbers still written as doubles.
    EXPECT_TRUE (sample["rateSegments"][1]["originalStartFrame"].isDouble());        // 2147483647.0
    EXPECT_TRUE (catalog["regions"][0]["volumeEnvelopeDecayMultiplier"].isDouble()); // 10.0

    // A default ToneParameters supplies the fields, since only the kinds matter here.
    const lyr::ToneParameters fields;
    lyr::test::forEachToneValue (fields, [&] (const lyr::test::ExpectedParameter& p, const auto& field) {
        using Field = std::decay_t<decltype (field)>;
        const auto value = catalog["tone"][p.id];
        // The kind expected follows the field's type: double for float, int for int, and bool
        // otherwise.
        const bool typed = std::is_same_v<Field, float> ? value.isDouble() : std::is_same_v<Field, int> ? value.isInt()
                                                                                                        : value.isBool();
        EXPECT_TRUE (typed) << p.id;
    });
}
} // namespace
