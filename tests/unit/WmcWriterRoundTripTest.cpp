/*
 * Writes combo documents with writeComboDocument and reads them back through readWmcView or the
 * file-based WmcEwmcSampleDecoder. It checks that sample data and tone survive at every storage
 * depth and channel count, both plain and enciphered. It also pins down quantisation: the stated
 * values, ties rounding to even, and identical bytes under every floating-point rounding mode.
 * Finally it checks the exact payload layout of per-channel deltas. The write, read and payloadOf
 * helpers report a failed call with EXPECT and still return a value, so each test can go on and
 * compare whatever came back.
 */
#include "library/DecoderKey.h"
#include "library/WmcEwmcSampleDecoder.h"
#include "library/WmcFormat.h"
#include "library/WmcReader.h"
#include "library/WmcWriter.h"
#include "support/TempNames.h"
#include "support/ToneComparison.h"
#include "support/WmcWriterBanks.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cstring>

namespace
{
using namespace lyr::test;

juce::MemoryBlock write (const lyr::ComboDocument& document, bool encipher, uint64_t nonce = 0,
                         juce::Random* nonceSource = nullptr)
{
    juce::MemoryBlock image;
    auto result = juce::Result::fail ("not run");
    // The nonce and nonce source are passed through unchanged, so tests that fix the nonce get
    // images they can compare byte for byte.
    lyr::writeComboDocument (result, document, image, encipher, lyr::decoderKey, nonce, nonceSource);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    return image;
}

lyr::ComboDocument read (const juce::MemoryBlock& image)
{
    lyr::ComboDocument document;
    auto result = juce::Result::fail ("not run");
    lyr::readWmcView (result, image.getData(), image.getSize(), document, {}, lyr::decoderKey);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    return document;
}

juce::MemoryBlock payloadOf (const juce::MemoryBlock& image)
{
    lyr::WmcHeaderInfo info;
    EXPECT_TRUE (lyr::readWmcHeader (static_cast<const uint8_t*> (image.getData()), image.getSize(), {},
                                     lyr::decoderKey, info)
                     .wasOk());
    // The payload follows the 64-byte header and the catalog, whose size is taken from the parsed
    // header.
    return { static_cast<const char*> (image.getData()) + 64 + info.catalogSize, (size_t) info.payloadSize };
}

// Converts a count of 16-bit steps to a float sample, one step being 1 / 32768; for example, 3
// steps gives 3 / 32768.
float step16 (float steps) { return steps / 32768.0f; }

TEST (WmcWriterRoundTrip, everyDepthAndChannelCountSurvivesPlainAndEnciphered)
{
    ASSERT_EQ (std::fegetround(), FE_TONEAREST); // the reference quantiser relies on it

    for (const int bits : { 8, 16, 24, 32 })
        for (const int channels : { 1, 2 })
            for (const bool encipher : { false, true })
            {
                SCOPED_TRACE (std::to_string (bits) + " bits, " + std::to_string (channels) + " channels, "
                              + (encipher ? "EWMC" : "WMC"));
                // 20,000 frames cross the encoder's internal piece boundary.
                const auto document = makeWriterDocument ({ { bits, channels, 20000 }, { bits, channels, 37 } },
                                                          (uint32_t) (bits + channels));
                // Both the written image and the read-back document are temporaries; only the
                // decoded copy is kept.
                const auto back = read (write (document, encipher));
                ASSERT_NE (back.sampleBank, nullptr);
                expectReadBackEquals (*document.sampleBank, *back.sampleBank);
                lyr::test::expectToneBitsEqual (back.tone, document.tone);
            }
}

TEST (WmcWriterRoundTrip, mixedBankWithEdgeValuesSurvivesThroughTheFileDecoder)
{
    // Shapes are bits, channels and frames: one sample at each of the four depths, mixing mono and
    // stereo.
    auto document = makeWriterDocument ({ { 8, 1, 300 }, { 16, 2, 257 }, { 24, 1, 1000 }, { 32, 2, 4100 } }, 5);
    auto& samples = document.sampleBank->samples;

    // Edges of the ranges: a two-frame sample at the highest rate and root, a 256-byte
    // id, the lowest rate; a disabled loop whose frames still sit inside the sample.
    lyr::BankSample shortest;
    // "é" is two bytes in UTF-8, so 128 copies make a 256-byte id.
    shortest.id = juce::String::repeatedString (juce::String::fromUTF8 (u8"é"), 128);
    shortest.sourceSampleRate = 768000.0;
    shortest.rootMidiNote = 127;
    shortest.storageBitDepth = 16;
    shortest.channelData[0] = { 1.0f, -1.0f };
    // The end frame and the crossfade both equal the two-frame length, the largest values allowed.
    shortest.loopEndFrame = 2;
    shortest.loopCrossfadeFrames = 2;
    samples.push_back (shortest);
    samples[0].sourceSampleRate = 1000.0;
    samples[0].rootMidiNote = 0;
    samples[2].loopEnabled = false;
    samples[2].loopStartFrame = 999;
    samples[2].loopEndFrame = 1000;
    samples[2].loopCrossfadeFrames = 1000;
    // This sample carries no rate segments at all.
    samples[3].rateSegments.clear();

    const auto image = write (document, true);
    // The sample decoder reads from a container file, so the image is written out first.
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (lyr::test::uniqueTempName ("lyr-writer"), ".ewmc");
    ASSERT_TRUE (file.replaceWithData (image.getData(), image.getSize()));

    const lyr::WmcEwmcSampleDecoder decoder (lyr::decoderKey, {});
    lyr::SampleBankDecodeRequest request;
    request.containerFile = file;
    request.bankId = document.sampleBank->bankId;
    request.memoryBudgetBytes = 64u << 20;
    std::atomic<uint8_t> cancel { 0 };
    lyr::SampleBankDecodeResult result;
    decoder.decodeBank (result, request, &cancel);
    // The file is deleted before the asserts, so a failed check can't leave it behind.
    file.deleteFile();

    // Status 0 is success; the decoder's message is printed otherwise.
    ASSERT_EQ (result.status, 0) << result.message;
    ASSERT_NE (result.bank, nullptr);
    expectReadBackEquals (*document.sampleBank, *result.bank);
}

TEST (WmcWriterRoundTrip, quantisationOfTheDocumentedValuesAndTies)
{
    struct Case
    {
        int bits;
        float value;
        int64_t stored;
    };
    // Turns a step count into a value on the bits-wide scale: steps × 2^(1 − bits), so step(16,
    // 2.5) is 2.5 / 32768.
    const auto step = [] (int bits, double steps) { return static_cast<float> (steps * std::ldexp (1.0, 1 - bits)); };
    // Exact ties round to even: 0.5 → 0, 1.5 → 2, 2.5 → 2, 3.5 → 4, and likewise for negatives.
    // 1.0 saturates to the largest positive code, for example 32767 at 16 bits, while −1.0 maps to
    // the most negative code. Values just off a tie, such as 2.5000002 steps, round to the nearer
    // code.
    const Case cases[] = {
        { 16, 1.0f, 32767 },
        { 16, -1.0f, -32768 },
        { 16, 0.5f, 16384 },
        { 16, -0.5f, -16384 },
        { 16, step (16, 0.5), 0 },
        { 16, step (16, 1.5), 2 },
        { 16, step (16, 2.5), 2 },
        { 16, step (16, 3.5), 4 },
        { 16, step (16, -0.5), 0 },
        { 16, step (16, -1.5), -2 },
        { 16, step (16, -2.5), -2 },
        { 16, step (16, 2.5000002), 3 },
        { 16, step (16, 2.4999998), 2 },
        { 8, 1.0f, 127 },
        { 8, -1.0f, -128 },
        { 8, step (8, 0.5), 0 },
        { 8, step (8, 1.5), 2 },
        { 8, step (8, -126.5), -126 },
        { 24, 1.0f, 8388607 },
        { 24, -1.0f, -8388608 },
        { 24, step (24, 4.5), 4 },
        { 24, step (24, 5.5), 6 },
        { 32, 1.0f, 2147483647 },
        { 32, -1.0f, -2147483647 - 1LL },
        { 32, step (32, 2.5), 2 },
        { 32, step (32, -3.5), -4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.bits) + " bits, value " + std::to_string (c.value));
        EXPECT_EQ (lyr::quantiseWmcValue (c.value, c.bits), c.stored);

        // And through a whole write and read.
        lyr::ComboDocument document;
        document.sampleBank = lyr::createEmptySampleBank();
        document.sampleBank->bankId = "q";
        document.sampleBank->displayName = "q";
        lyr::BankSample sample;
        sample.id = "q";
        sample.storageBitDepth = c.bits;
        sample.channelData[0] = { c.value, 0.0f };
        document.sampleBank->samples.push_back (sample);

        const auto back = read (write (document, false));
        ASSERT_NE (back.sampleBank, nullptr);
        const auto readValue = back.sampleBank->samples[0].channelData[0][0];
        // Reading back divides the stored code by 2^(bits − 1); at 16 bits, a stored 32767 reads
        // back as 32767 / 32768.
        EXPECT_EQ (readValue, static_cast<float> (static_cast<double> (c.stored) / std::ldexp (1.0, c.bits - 1)));
    }

    // 1.0 at 16 bits reads back as 32767 / 32768; -1.0 and 0.5 read back exactly; at
    // 32 bits the largest value rounds back to 1.0.
    EXPECT_EQ (lyr::quantiseWmcValue (1.0f, 16), 32767);
    EXPECT_EQ (referenceReadBack (-1.0f, 16), -1.0f);
    EXPECT_EQ (referenceReadBack (0.5f, 16), 0.5f);
    EXPECT_EQ (referenceReadBack (1.0f, 32), 1.0f);
}

TEST (WmcWriterRoundTrip, quantisationDoesNotDependOnTheRoundingMode)
{
    // The fast path leans on round-to-nearest; in any other mode the exact path runs.
    const auto document = makeWriterDocument ({ { 8, 1, 5000 }, { 16, 2, 5000 }, { 24, 1, 5000 }, { 32, 2, 5000 } }, 11);
    // The fixed nonce 0x77 makes the enciphered images comparable byte for byte across rounding
    // modes.
    const auto nearest = write (document, true, 0x77);

    for (const int mode : { FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO })
    {
        // fesetround returns 0 only when the mode was set.
        ASSERT_EQ (std::fesetround (mode), 0);
        const auto other = write (document, true, 0x77);
        // Round-to-nearest is restored before the comparison, so a failing check leaves the
        // process in its usual mode.
        std::fesetround (FE_TONEAREST);
        EXPECT_EQ (other, nearest) << "rounding mode " << mode;
    }
}

TEST (WmcWriterRoundTrip, payloadBytesAreLittleEndianDeltasPerChannel)
{
    lyr::ComboDocument document;
    document.sampleBank = lyr::createEmptySampleBank();
    document.sampleBank->bankId = "bytes";
    document.sampleBank->displayName = "bytes";
    lyr::BankSample sample;
    sample.id = "stereo";
    sample.storageBitDepth = 16;
    sample.numChannels = 2;
    sample.channelData[0] = { 1.0f, -1.0f, 0.0f };                   // u: 7FFF, 8000, 0000
    sample.channelData[1] = { step16 (3.0f), 0.0f, step16 (-2.0f) }; // u: 0003, 0000, FFFE
    document.sampleBank->samples.push_back (sample);
    sample.id = "24";
    sample.storageBitDepth = 24;
    sample.numChannels = 1;
    sample.channelData[0] = { -1.0f, 1.0f }; // u: 800000, 7FFFFF
    // Channel 1 is cleared so the mono 24-bit sample carries data on one channel only.
    sample.channelData[1].clear();
    document.sampleBank->samples.push_back (sample);

    const auto payload = payloadOf (write (document, false));
    // Channels are interleaved frame by frame. Each value is stored as the difference from the
    // previous value of the same channel, wrapped to the storage width, and written least
    // significant byte first.
    const uint8_t expected[] = {
        0xff, 0x7f, 0x03, 0x00, // frame 0: deltas from 0
        0x01, 0x00, 0xfd, 0xff, // 8000 - 7FFF = 1, 0000 - 0003 = FFFD
        0x00, 0x80, 0xfe, 0xff, // 0000 - 8000 = 8000, FFFE - 0000 = FFFE
        0x00, 0x00, 0x80,       // second sample starts from 0 again
        0xff, 0xff, 0xff,       // 7FFFFF - 800000 = FFFFFF
    };
    ASSERT_EQ (payload.getSize(), sizeof (expected));
    EXPECT_EQ (std::memcmp (payload.getData(), expected, sizeof (expected)), 0);
}
} // namespace
