/*
 * Runs the Python reader as a child process on fixture containers and on images built by
 * writeComboDocument, then checks its JSON against the document that was written. runReader starts
 * python3 and collects its output and exit code. The first test checks that the reader accepts the
 * fixtures' expectation files and rejects a damaged payload. The second writes one multi-sample
 * document both plain and enciphered. expectIndependentReadMatches then compares the header, tone,
 * samples, rate segments, quantised values and regions field by field, with floating values
 * compared as exact bit patterns.
 */
#include "library/DecoderKey.h"
#include "library/WmcFormat.h"
#include "library/WmcWriter.h"
#include "support/ToneFields.h"
#include "support/WmcFixtures.h"
#include "support/WmcWriterBanks.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace
{
using namespace lyr::test;

// The independent reader next to the fixture generator: its own CRC, keystream and
// DPCM decoder, and its own check of the writer's key order and number kinds.
juce::File independentReader()
{
    // The fixture directory is found from the LYR_TESTS_DIR path.
    return juce::File (LYR_TESTS_DIR)
        .getChildFile ("fixtures")
        .getChildFile ("read_wmc_container.py");
}

struct Run
{
    // If the process cannot start, the exit code stays -1 and the output stays empty, so every
    // caller's exit-code check fails.
    int exitCode = -1;
    juce::String output;
};

Run runReader (const juce::StringArray& arguments)
{
    // python3 has to be found on the search path for the child process to start.
    juce::StringArray command { "python3", independentReader().getFullPathName() };
    command.addArray (arguments);
    juce::ChildProcess process;
    Run run;

    if (! process.start (command))
        return run;

    // ChildProcess::start with default flags captures both stdout and stderr, so reader
    // diagnostics show up in failure messages. The output is read fully before waiting for the
    // process to end.
    run.output = process.readAllProcessOutput();
    // The wait is bounded at 60 seconds; the exit code is read after it.
    process.waitForProcessToFinish (60000);
    run.exitCode = (int) process.getExitCode();
    return run;
}

// The reader writes floating values as "0x"-prefixed hex of their bits, so comparing against
// doubleBits is exact and involves no decimal round trip.
uint64_t bitsFromHex (const juce::var& text)
{
    const auto s = text.toString();
    EXPECT_TRUE (s.startsWith ("0x")) << s;
    return (uint64_t) s.substring (2).getHexValue64();
}

void expectInt (const juce::var& value, int64_t expected, const char* what)
{
    // JUCE JSON parsing can give either int or int64 for an integer, so either kind is accepted,
    // but a double is not.
    EXPECT_TRUE (value.isInt() || value.isInt64()) << what;
    EXPECT_EQ (static_cast<juce::int64> (value), expected) << what;
}

void expectIndependentReadMatches (const juce::var& content, const lyr::ComboDocument& document,
                                   const lyr::WmcHeaderInfo& header)
{
    const auto& bank = *document.sampleBank;
    // The magic expected follows the header's enciphered flag: "EWMC" when enciphered, "WMC"
    // otherwise.
    EXPECT_EQ (content["header"]["magic"].toString(), header.isEnciphered ? "EWMC" : "WMC");
    EXPECT_EQ ((uint64_t) content["header"]["nonce"].toString().getHexValue64(), header.nonce);
    EXPECT_EQ (content["bankId"].toString(), bank.bankId);
    EXPECT_EQ (content["displayName"].toString(), bank.displayName);

    // The if constexpr chain picks the comparison from the C++ type of each tone field. A float is
    // compared by bits, an int by kind and value, and anything else by var equality.
    lyr::test::forEachToneValue (document.tone, [&] (const lyr::test::ExpectedParameter& p, const auto& field) {
        using Field = std::decay_t<decltype (field)>;
        const auto value = content["tone"][p.id];

        if constexpr (std::is_same_v<Field, float>)
            EXPECT_EQ (bitsFromHex (value), doubleBits (field)) << p.id;
        else if constexpr (std::is_same_v<Field, int>)
            expectInt (value, field, p.id);
        else
            EXPECT_EQ (value, juce::var (field)) << p.id;
    });

    const auto* samples = content["samples"].getArray();
    ASSERT_NE (samples, nullptr);
    // Sizes are asserted before indexing, so a short array ends the test instead of reading past
    // it.
    ASSERT_EQ ((size_t) samples->size(), bank.samples.size());

    for (size_t i = 0; i < bank.samples.size(); ++i)
    {
        SCOPED_TRACE ("sample " + std::to_string (i));
        const auto& s = bank.samples[i];
        const auto& e = samples->getReference ((int) i);
        EXPECT_EQ (e["id"].toString(), s.id);
        EXPECT_EQ (bitsFromHex (e["sourceSampleRate"]), doubleBits (s.sourceSampleRate));
        expectInt (e["storageBitDepth"], s.storageBitDepth, "storageBitDepth");
        expectInt (e["numChannels"], s.numChannels, "numChannels");
        expectInt (e["frameCount"], s.getFrameCount(), "frameCount");
        expectInt (e["rootMidiNote"], s.rootMidiNote, "rootMidiNote");
        EXPECT_EQ (e["loop"]["enabled"], juce::var (s.loopEnabled));
        expectInt (e["loop"]["startFrame"], s.loopStartFrame, "startFrame");
        expectInt (e["loop"]["endFrame"], s.loopEndFrame, "endFrame");
        expectInt (e["loop"]["crossfadeFrames"], s.loopCrossfadeFrames, "crossfadeFrames");

        ASSERT_EQ ((size_t) e["rateSegments"].size(), s.rateSegments.size());

        for (size_t k = 0; k < s.rateSegments.size(); ++k)
        {
            const auto& written = s.rateSegments[k];
            const auto& read = e["rateSegments"][(int) k];
            EXPECT_EQ (bitsFromHex (read["storedStartFrame"]), doubleBits (written.storedStartFrame));
            EXPECT_EQ (bitsFromHex (read["storedEndFrame"]), doubleBits (written.storedEndFrame));
            EXPECT_EQ (bitsFromHex (read["rateStartHz"]), doubleBits (written.rateStartHz));
            EXPECT_EQ (bitsFromHex (read["rateEndHz"]), doubleBits (written.rateEndHz));
            EXPECT_EQ (bitsFromHex (read["originalStartFrame"]), doubleBits (written.originalStartFrame));
            EXPECT_EQ (bitsFromHex (read["originalFrameCount"]), doubleBits (written.originalFrameCount));
        }

        // The reader reports one array of decoded values per channel.
        ASSERT_EQ (e["values"].size(), s.numChannels);

        for (int c = 0; c < s.numChannels; ++c)
        {
            const auto* values = e["values"][c].getArray();
            ASSERT_NE (values, nullptr);
            ASSERT_EQ ((size_t) values->size(), s.channelData[(size_t) c].size());
            int mismatches = 0;

            // Reporting stops after five mismatches per channel to keep the failure output short.
            for (size_t f = 0; f < s.channelData[(size_t) c].size() && mismatches < 5; ++f)
            {
                // The stored value is the float sample quantised at its storage bit depth. The
                // reader's own DPCM decode must reproduce exactly these integers.
                const auto expected = referenceQuantise (s.channelData[(size_t) c][f], s.storageBitDepth);

                if (static_cast<juce::int64> (values->getReference ((int) f)) != expected)
                {
                    ++mismatches;
                    ADD_FAILURE() << "channel " << c << " frame " << f << ": stored "
                                  << static_cast<juce::int64> (values->getReference ((int) f)) << ", expected " << expected;
                }
            }
        }
    }

    const auto* regions = content["regions"].getArray();
    ASSERT_NE (regions, nullptr);
    ASSERT_EQ ((size_t) regions->size(), bank.regions.size());

    for (size_t i = 0; i < bank.regions.size(); ++i)
    {
        const auto& r = bank.regions[i];
        const auto& e = regions->getReference ((int) i);
        expectInt (e["keyLow"], r.keyLow, "keyLow");
        expectInt (e["keyHigh"], r.keyHigh, "keyHigh");
        expectInt (e["velocityLow"], r.velocityLow, "velocityLow");
        expectInt (e["velocityHigh"], r.velocityHigh, "velocityHigh");
        expectInt (e["sampleIndex"], r.sampleIndex, "sampleIndex");
        // The writer stores -1 here whatever the region holds.
        expectInt (e["releaseSampleIndex"], -1, "releaseSampleIndex");
        expectInt (e["coarseTuneSemitones"], r.coarseTuneSemitones, "coarseTuneSemitones");
        EXPECT_EQ (bitsFromHex (e["tuneCents"]), doubleBits (r.tuneCents));
        EXPECT_EQ (bitsFromHex (e["gainDb"]), doubleBits (r.gainDb));
        EXPECT_EQ (bitsFromHex (e["volumeEnvelopeSustainMultiplier"]), doubleBits (r.volumeEnvelopeSustainMultiplier));
        EXPECT_EQ (bitsFromHex (e["filterEnvelopeReleaseMultiplier"]), doubleBits (r.filterEnvelopeReleaseMultiplier));
    }
}

TEST (WmcWriterCrossCheck, theIndependentReaderAgreesWithTheGeneratorsExpectations)
{
    // First the checker itself, on the containers the generator wrote with the bank
    // and tone it expects.
    const auto& fixtures = WmcFixtures::get();
    ASSERT_TRUE (fixtures.isReady()) << "python3 or the fixture generator is missing";

    for (const auto* name : { "valid_plain.wmc", "valid_enciphered.ewmc" })
    {
        // The reader gets the container plus a --expect file next to it, named with ".expect.json"
        // appended. Exit code 0 means everything matched.
        const auto run = runReader ({ fixtures.file (name).getFullPathName(), "--expect",
                                      fixtures.file (juce::String (name) + ".expect.json").getFullPathName() });
        EXPECT_EQ (run.exitCode, 0) << name << ": " << run.output;
    }

    // And it refuses damage: a flipped payload byte of a valid container.
    auto damaged = fixtures.bytes ("valid_enciphered.ewmc");
    // Flips the low bit of the last byte. The payload follows the catalog, so this byte is
    // payload, and the reader must exit with 1.
    static_cast<uint8_t*> (damaged.getData())[damaged.getSize() - 1] ^= 1;
    juce::TemporaryFile file (".ewmc");
    ASSERT_TRUE (file.getFile().replaceWithData (damaged.getData(), damaged.getSize()));
    EXPECT_EQ (runReader ({ file.getFile().getFullPathName() }).exitCode, 1);
}

TEST (WmcWriterCrossCheck, theIndependentReaderReadsWhatTheWriterWrites)
{
    // The bank contains 8-, 16-, 24- and 32-bit samples, mono and stereo, at various frame counts.
    // The last sample has only two frames.
    auto document = makeWriterDocument ({ { 8, 1, 300 }, { 16, 2, 257 }, { 24, 1, 500 }, { 32, 2, 129 }, { 16, 1, 2 } }, 9);
    auto& shortest = document.sampleBank->samples.back();
    // The shortest sample gets a disabled loop, loop fields of 1 and no rate segments. This covers
    // a sample without any segments.
    shortest.loopEnabled = false;
    shortest.loopStartFrame = shortest.loopEndFrame = shortest.loopCrossfadeFrames = 1;
    shortest.rateSegments.clear();

    for (const bool encipher : { false, true })
    {
        SCOPED_TRACE (encipher ? "EWMC" : "WMC");
        juce::MemoryBlock image;
        // The result starts as a failure, so a write that never reports success cannot pass.
        auto result = juce::Result::fail ("not run");
        // Nonce 0 leaves the choice to the writer; enciphered writes then get a nonzero nonce.
        lyr::writeComboDocument (result, document, image, encipher, lyr::decoderKey, 0);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

        lyr::WmcHeaderInfo header;
        // The header is parsed here so the nonce the writer chose can be checked against the
        // reader's.
        ASSERT_TRUE (lyr::readWmcHeader (static_cast<const uint8_t*> (image.getData()), image.getSize(), {},
                                         lyr::decoderKey, header)
                         .wasOk());

        juce::TemporaryFile file (encipher ? ".ewmc" : ".wmc");
        ASSERT_TRUE (file.getFile().replaceWithData (image.getData(), image.getSize()));
        // On success the reader prints the container's content as JSON on its output.
        const auto run = runReader ({ file.getFile().getFullPathName(), "--writer-layout" });
        ASSERT_EQ (run.exitCode, 0) << run.output;

        const auto content = juce::JSON::parse (run.output);
        // Only the first 400 characters of unparsable output are shown.
        ASSERT_NE (content.getDynamicObject(), nullptr) << run.output.substring (0, 400);
        expectIndependentReadMatches (content, document, header);
    }
}
} // namespace
