#include "library/Crc32.h"
#include "library/DecoderKey.h"
#include "library/PcmBounds.h"
#include "library/WmcKeystream.h"
#include "library/WmcReader.h"
#include "support/LittleEndian.h"
#include "support/WmcImageBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

namespace
{
constexpr size_t headerBytes = 64;
const lyr::WmcReadLimits limits { 1ull << 30, 1ull << 30 };

uint64_t readLittleEndian (const uint8_t* p, int bytes)
{
    uint64_t value = 0;

    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | p[i];

    return value;
}

std::vector<uint8_t> toBytes (const juce::MemoryBlock& block)
{
    const auto* p = static_cast<const uint8_t*> (block.getData());
    return { p, p + block.getSize() };
}

size_t payloadStart (const std::vector<uint8_t>& image)
{
    return headerBytes + (size_t) readLittleEndian (image.data() + 32, 8);
}

// Stores a header field and seals the header again, as a writer of a damaged file would.
void setHeaderField (std::vector<uint8_t>& image, size_t at, uint32_t value)
{
    lyr::test::storeLittleEndian (image.data() + at, 4, value);
    lyr::test::storeLittleEndian (image.data() + 48, 4, 0);
    lyr::test::storeLittleEndian (image.data() + 48, 4, lyr::computeCrc32 (image.data(), headerBytes));
}

void resealStoredPayloadCrc (std::vector<uint8_t>& image)
{
    const auto start = payloadStart (image);
    setHeaderField (image, 56, lyr::computeCrc32 (image.data() + start, image.size() - start));
}

juce::Result read (const std::vector<uint8_t>& image, lyr::ComboDocument& document)
{
    auto result = juce::Result::ok();
    lyr::readWmcView (result, image.data(), image.size(), document, limits, lyr::decoderKey);
    return result;
}

// The definition: each channel's running sum of its stored deltas modulo 2^bits,
// read as a signed value and divided by 2^(bits - 1), in double precision.
std::vector<std::vector<float>> referenceDecode (const uint8_t* plain, const lyr::test::SyntheticSample& s)
{
    const int width = s.bits / 8;
    std::vector<std::vector<float>> channels ((size_t) s.channels);

    for (int c = 0; c < s.channels; ++c)
    {
        uint64_t sum = 0;
        const uint64_t modulus = uint64_t { 1 } << s.bits;

        for (int64_t f = 0; f < s.frames; ++f)
        {
            const auto* p = plain + ((size_t) f * (size_t) s.channels + (size_t) c) * (size_t) width;
            sum = (sum + readLittleEndian (p, width)) % modulus;
            const auto value = sum >= modulus / 2 ? (double) sum - (double) modulus : (double) sum;
            channels[(size_t) c].push_back ((float) (value / (double) (modulus / 2)));
        }
    }

    return channels;
}

// The decode works on stretches of 4096 frames; samples that end just before, on and
// just after a stretch, odd frame counts, every depth and both channel counts, several
// samples back to back (the stored CRC runs on from one to the next), plain and
// enciphered, must all come out exactly as the definition says.
TEST (WmcFusedDecode, everyLayoutAcrossStretchBoundariesMatchesTheDefinition)
{
    const std::vector<std::vector<lyr::test::SyntheticSample>> banks {
        { { 16, 1, 4095 }, { 16, 1, 4096 }, { 16, 1, 4097 } },
        { { 8, 2, 8193 }, { 24, 1, 3 }, { 32, 2, 4096 } },
        { { 24, 2, 12289 }, { 8, 1, 2 }, { 16, 2, 4099 }, { 32, 1, 5 } },
    };

    for (size_t b = 0; b < banks.size(); ++b)
    {
        const auto& samples = banks[b];
        const auto plainImage = toBytes (lyr::test::WmcImageBuilder::build (samples, false, lyr::decoderKey));
        const auto* plain = plainImage.data() + payloadStart (plainImage);

        for (bool encipher : { false, true })
        {
            lyr::ComboDocument document;
            const auto image = toBytes (lyr::test::WmcImageBuilder::build (samples, encipher, lyr::decoderKey));
            const auto result = read (image, document);
            ASSERT_TRUE (result.wasOk()) << "bank " << b << ": " << result.getErrorMessage();
            ASSERT_EQ (document.sampleBank->samples.size(), samples.size());
            size_t offset = 0;

            for (size_t i = 0; i < samples.size(); ++i)
            {
                const auto expected = referenceDecode (plain + offset, samples[i]);
                const auto& decoded = document.sampleBank->samples[i];

                for (size_t c = 0; c < expected.size(); ++c)
                    ASSERT_EQ (decoded.channelData[c], expected[c])
                        << "bank " << b << " sample " << i << " channel " << c << (encipher ? " EWMC" : " WMC");

                offset += (size_t) samples[i].frames * (size_t) samples[i].channels * (size_t) (samples[i].bits / 8);
            }
        }
    }
}

// The running sums are taken in vector lanes for the common layouts (eight at a time
// for 16-bit mono, four for 16-bit stereo, 24-bit and 8-bit mono) and one by one for
// what is left: every length around those steps, within one stretch and across one,
// must come out exactly as the definition says.
TEST (WmcFusedDecode, lengthsAroundTheLaneStepsOfEveryLayoutMatchTheDefinition)
{
    std::vector<lyr::test::SyntheticSample> samples;

    for (const auto& [bits, channels] : { std::pair { 24, 1 }, { 16, 2 }, { 8, 1 }, { 16, 1 }, { 24, 2 }, { 8, 2 } })
        for (int64_t frames : { 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 17, 4095, 4096, 4097, 4101, 8195 })
            samples.push_back ({ bits, channels, frames });

    const auto plainImage = toBytes (lyr::test::WmcImageBuilder::build (samples, false, lyr::decoderKey));
    const auto* plain = plainImage.data() + payloadStart (plainImage);

    for (bool encipher : { false, true })
    {
        lyr::ComboDocument document;
        const auto image = toBytes (lyr::test::WmcImageBuilder::build (samples, encipher, lyr::decoderKey));
        const auto result = read (image, document);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        ASSERT_EQ (document.sampleBank->samples.size(), samples.size());
        size_t offset = 0;

        for (size_t i = 0; i < samples.size(); ++i)
        {
            const auto expected = referenceDecode (plain + offset, samples[i]);
            const auto& decoded = document.sampleBank->samples[i];

            for (size_t c = 0; c < expected.size(); ++c)
                ASSERT_EQ (decoded.channelData[c], expected[c])
                    << samples[i].bits << "-bit, " << samples[i].channels << " channels, " << samples[i].frames
                    << " frames, channel " << c << (encipher ? " EWMC" : " WMC");

            offset += (size_t) samples[i].frames * (size_t) samples[i].channels * (size_t) (samples[i].bits / 8);
        }
    }
}

// Damage found late in the pass (the last stretch of the last sample) or only by the
// whole-payload checks must give the messages, in the order, a check before decoding
// would give: the stored bytes' CRC first, then the plain container's CRC fields, then
// what decoding finds.
TEST (WmcFusedDecode, lateDamageReportsTheSameMessageInTheSameOrder)
{
    const std::vector<lyr::test::SyntheticSample> samples { { 16, 1, 4096 }, { 16, 2, 8195 } };

    struct Case
    {
        const char* name;
        bool encipher;
        bool flipLastPayloadByte;
        bool resealStoredCrc;
        bool spoilPlainPayloadCrc;
        const char* message;
    };

    const Case cases[] {
        { "last byte, stale stored CRC", true, true, false, false, "WMC/EWMC stored payload CRC32 mismatch" },
        { "last byte, stale stored CRC, plain", false, true, false, false, "WMC/EWMC stored payload CRC32 mismatch" },
        { "last byte, resealed", true, true, true, false, "Sample payload CRC32 mismatch (wrong seed or corrupt data)" },
        { "last byte, resealed, plain", false, true, true, false, "Plain WMC stored/plain CRC fields disagree" },
        { "whole-payload plain CRC", true, false, false, true, "Combined plain payload CRC32 mismatch" },
        { "whole-payload plain CRC, plain", false, false, false, true, "Plain WMC stored/plain CRC fields disagree" },
        { "both damaged", true, true, false, true, "WMC/EWMC stored payload CRC32 mismatch" },
    };

    for (const auto& c : cases)
    {
        auto image = toBytes (lyr::test::WmcImageBuilder::build (samples, c.encipher, lyr::decoderKey));

        if (c.flipLastPayloadByte)
            image.back() ^= 0x40;

        if (c.resealStoredCrc)
            resealStoredPayloadCrc (image);

        if (c.spoilPlainPayloadCrc)
            setHeaderField (image, 60, (uint32_t) readLittleEndian (image.data() + 60, 4) ^ 1u);

        lyr::ComboDocument document;
        EXPECT_EQ (read (image, document).getErrorMessage(), c.message) << c.name;
        EXPECT_EQ (document.sampleBank, nullptr) << c.name;
    }
}

// A sample layout the reader refuses, in a container whose payload is also damaged, is
// reported as the payload's damage, as when the payload was checked first.
TEST (WmcFusedDecode, damagedPayloadOutranksALayoutRefusal)
{
    const std::vector<lyr::test::SyntheticSample> samples { { 16, 1, 4097 } };

    for (bool damagePayload : { false, true })
    {
        auto image = toBytes (lyr::test::WmcImageBuilder::build (samples, true, lyr::decoderKey, 7, "bank"));
        const auto start = payloadStart (image);
        // One byte more payload than the samples cover; the stored CRC is resealed over
        // the longer payload.
        image.insert (image.begin() + (std::ptrdiff_t) start, 0);
        lyr::test::storeLittleEndian (image.data() + 40, 8, readLittleEndian (image.data() + 40, 8) + 1);
        lyr::test::storeLittleEndian (image.data() + 24, 8, image.size());
        resealStoredPayloadCrc (image);

        if (damagePayload)
            image[start + 100] ^= 1;

        lyr::ComboDocument document;
        EXPECT_EQ (read (image, document).getErrorMessage(),
                   damagePayload ? "WMC/EWMC stored payload CRC32 mismatch" : "Sample records do not cover the payload exactly");
        EXPECT_EQ (document.sampleBank, nullptr);
    }
}

// The bound check a decoder makes on the values it has just written must agree with
// the bank validation it lets skip, wherever the bad value sits in a stretch.
TEST (WmcFusedDecode, writtenValueCheckAgreesWithBankValidation)
{
    const float values[] { 0.0f, 1.0f, -1.0f, 16.0f, -16.0f, std::nextafter (16.0f, 17.0f), -17.0f,
                           std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min() };

    for (size_t length : { size_t { 2 }, size_t { 4097 } })
        for (size_t position : { size_t { 0 }, length / 2, length - 1 })
            for (float value : values)
            {
                auto bank = lyr::createEmptySampleBank();
                bank->bankId = "bounds";
                lyr::BankSample sample;
                sample.id = "s";
                sample.storageBitDepth = 16;
                sample.channelData[0].assign (length, 0.5f);
                sample.channelData[0][position] = value;
                bank->samples.push_back (sample);
                bank->regions.push_back ({ 0, 127, 1, 127, 0 });

                juce::String error;
                const bool valid = lyr::SampleBank::validate (*bank, error);
                const auto& data = bank->samples[0].channelData[0];
                EXPECT_EQ (lyr::isPcmBounded (data.data(), data.size()), valid)
                    << "value " << value << " at " << position << " of " << length;

                if (! valid)
                {
                    EXPECT_EQ (error, "sample contains non-finite or unbounded PCM at index 0");
                }

                juce::String skipped;
                EXPECT_TRUE (lyr::SampleBank::validate (*bank, skipped, nullptr, nullptr,
                                                        lyr::SampleBank::PcmCheck::alreadyChecked))
                    << skipped;
            }
}
} // namespace
