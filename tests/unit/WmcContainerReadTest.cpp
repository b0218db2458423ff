/*
 * Runs every container the fixture generator writes through two read paths. One is the file-based
 * WmcEwmcSampleDecoder; the other is readWmcView, which reads from bytes in memory. Results are
 * compared with the generator's JSON expectation, or with a fixed failure message and status.
 * Valid files must give the same bank through both paths, and the view must also yield the
 * expected tone. Each damaged file has a row naming the message the file path reports, plus the
 * view's message where it differs. A coverage test ties these rows to the generator's case list in
 * both directions, and the last tests probe header limits, read-limit checks and the cancel flag
 * directly.
 */
#include "library/DecoderKey.h"
#include "library/WmcEwmcSampleDecoder.h"
#include "library/WmcFormat.h"
#include "library/WmcReader.h"
#include "support/ToneFields.h"
#include "support/WmcFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

namespace
{
using lyr::test::WmcFixtures;

// Builds a decode request for a named fixture with a 64 MiB budget (64 << 20 = 67108864 bytes).
lyr::SampleBankDecodeRequest requestFor (const juce::String& name, const juce::String& bankId)
{
    lyr::SampleBankDecodeRequest request;
    request.containerFile = WmcFixtures::get().file (name);
    request.bankId = bankId;
    request.memoryBudgetBytes = 64u << 20;
    return request;
}

lyr::SampleBankDecodeResult decodeFile (const juce::String& name, const juce::String& bankId)
{
    // Decodes with the shared decoderKey. The cancel flag stays 0, so no run is cut short here.
    const lyr::WmcEwmcSampleDecoder decoder (lyr::decoderKey, {});
    std::atomic<uint8_t> cancel { 0 };
    lyr::SampleBankDecodeResult result;
    // decodeBank fills result in place: a status, a message and, on success, a bank.
    decoder.decodeBank (result, requestFor (name, bankId), &cancel);
    return result;
}

juce::Result decodeView (const juce::String& name, lyr::ComboDocument& document,
                         const lyr::WmcReadLimits& limits = {})
{
    const auto bytes = WmcFixtures::get().bytes (name);
    // Starts as a failure so that a reader that never set the result could not pass as a success.
    auto result = juce::Result::fail ("not run");
    // Reads directly from the fixture's bytes into document, using the given limits or the
    // defaults.
    lyr::readWmcView (result, bytes.getData(), bytes.getSize(), document, limits, lyr::decoderKey);
    return result;
}

// The float a correct decoder produces for a signed stored value: s / 2^(bits - 1)
// in double precision, rounded once to float.
float expectedPcm (int64_t stored, int bits)
{
    // For example, a 16-bit stored -16384 gives -16384 / 32768 = -0.5, and an 8-bit 127 gives 127
    // / 128 = 0.9921875. Dividing by a power of two is exact in double, so the only rounding is
    // the final cast to float.
    return static_cast<float> (static_cast<double> (stored) / std::ldexp (1.0, bits - 1));
}

void expectBankMatches (const lyr::SampleBank& bank, const juce::var& expect, const juce::String& name)
{
    SCOPED_TRACE (name.toStdString());
    // Every comparison is exact equality against the expectation's numbers.
    EXPECT_EQ (bank.bankId, expect["bankId"].toString());
    EXPECT_EQ (bank.displayName, expect["displayName"].toString());
    // Banks from both paths must come back prepared for realtime use with a zero tail.
    EXPECT_TRUE (bank.preparedForRealtime);
    EXPECT_EQ (bank.tailSeconds, 0.0);

    const auto* samples = expect["samples"].getArray();
    ASSERT_NE (samples, nullptr);
    ASSERT_EQ (bank.samples.size(), (size_t) samples->size());

    for (size_t i = 0; i < bank.samples.size(); ++i)
    {
        SCOPED_TRACE ("sample " + std::to_string (i));
        const auto& s = bank.samples[i];
        const auto& e = samples->getReference ((int) i);
        const int bits = e["storageBitDepth"];
        EXPECT_EQ (s.id, e["id"].toString());
        EXPECT_EQ (s.sourceSampleRate, (double) e["sourceSampleRate"]);
        EXPECT_EQ (s.rootMidiNote, (int) e["rootMidiNote"]);
        EXPECT_EQ (s.storageBitDepth, bits);
        EXPECT_EQ (s.numChannels, (int) e["numChannels"]);
        EXPECT_EQ (s.loopEnabled, (bool) e["loop"]["enabled"]);
        EXPECT_EQ (s.loopStartFrame, (int) e["loop"]["startFrame"]);
        EXPECT_EQ (s.loopEndFrame, (int) e["loop"]["endFrame"]);
        EXPECT_EQ (s.loopCrossfadeFrames, (int) e["loop"]["crossfadeFrames"]);

        const auto* segments = e["rateSegments"].getArray();
        // Segment boundaries and rates are compared as doubles, each field exactly.
        ASSERT_EQ (s.rateSegments.size(), (size_t) segments->size());

        for (size_t g = 0; g < s.rateSegments.size(); ++g)
        {
            const auto& es = segments->getReference ((int) g);
            EXPECT_EQ (s.rateSegments[g].storedStartFrame, (double) es["storedStartFrame"]);
            EXPECT_EQ (s.rateSegments[g].storedEndFrame, (double) es["storedEndFrame"]);
            EXPECT_EQ (s.rateSegments[g].rateStartHz, (double) es["rateStartHz"]);
            EXPECT_EQ (s.rateSegments[g].rateEndHz, (double) es["rateEndHz"]);
            EXPECT_EQ (s.rateSegments[g].originalStartFrame, (double) es["originalStartFrame"]);
            EXPECT_EQ (s.rateSegments[g].originalFrameCount, (double) es["originalFrameCount"]);
        }

        const auto* channels = e["values"].getArray();
        ASSERT_EQ (channels->size(), s.numChannels);
        // channelData always has a second slot; it must be empty exactly when the sample is mono.
        EXPECT_EQ (s.channelData[1].empty(), s.numChannels == 1);

        for (int c = 0; c < s.numChannels; ++c)
        {
            const auto* values = channels->getReference (c).getArray();
            const auto& data = s.channelData[(size_t) c];
            ASSERT_EQ (data.size(), (size_t) values->size());
            // Each channel holds exactly frameCount decoded values, matching the expectation's
            // value list one for one.
            ASSERT_EQ ((juce::int64) data.size(), (juce::int64) e["frameCount"]);
            size_t mismatches = 0;

            // Counts mismatches instead of failing on each frame, so a bad channel produces one
            // failure that carries its count.
            for (size_t f = 0; f < data.size(); ++f)
                if (data[f] != expectedPcm ((juce::int64) values->getReference ((int) f), bits))
                    ++mismatches;

            EXPECT_EQ (mismatches, 0u) << "channel " << c;
        }
    }

    const auto* regions = expect["regions"].getArray();
    ASSERT_EQ (bank.regions.size(), (size_t) regions->size());

    for (size_t i = 0; i < bank.regions.size(); ++i)
    {
        SCOPED_TRACE ("region " + std::to_string (i));
        const auto& r = bank.regions[i];
        const auto& e = regions->getReference ((int) i);
        EXPECT_EQ (r.keyLow, (int) e["keyLow"]);
        EXPECT_EQ (r.keyHigh, (int) e["keyHigh"]);
        EXPECT_EQ (r.velocityLow, (int) e["velocityLow"]);
        EXPECT_EQ (r.velocityHigh, (int) e["velocityHigh"]);
        EXPECT_EQ (r.sampleIndex, (int) e["sampleIndex"]);
        // No expected region carries a release sample, whatever releaseSampleIndex the catalog
        // gives.
        EXPECT_EQ (r.releaseSampleIndex, -1);
        EXPECT_EQ (r.coarseTuneSemitones, (int) e["coarseTuneSemitones"]);
        // Expected numbers are read as double and then narrowed once to float to match the
        // region's float fields.
        EXPECT_EQ (r.tuneCents, (float) (double) e["tuneCents"]);
        EXPECT_EQ (r.gainDb, (float) (double) e["gainDb"]);
        EXPECT_EQ (r.volumeEnvelopeAttackMultiplier, (float) (double) e["volumeEnvelopeAttackMultiplier"]);
        EXPECT_EQ (r.volumeEnvelopeDecayMultiplier, (float) (double) e["volumeEnvelopeDecayMultiplier"]);
        EXPECT_EQ (r.volumeEnvelopeSustainMultiplier, (float) (double) e["volumeEnvelopeSustainMultiplier"]);
        EXPECT_EQ (r.volumeEnvelopeReleaseMultiplier, (float) (double) e["volumeEnvelopeReleaseMultiplier"]);
        EXPECT_EQ (r.filterEnvelopeAttackMultiplier, (float) (double) e["filterEnvelopeAttackMultiplier"]);
        EXPECT_EQ (r.filterEnvelopeDecayMultiplier, (float) (double) e["filterEnvelopeDecayMultiplier"]);
        EXPECT_EQ (r.filterEnvelopeSustainMultiplier, (float) (double) e["filterEnvelopeSustainMultiplier"]);
        EXPECT_EQ (r.filterEnvelopeReleaseMultiplier, (float) (double) e["filterEnvelopeReleaseMultiplier"]);
    }
}

void expectToneMatches (const lyr::ToneParameters& tone, const juce::var& expect, const juce::String& name)
{
    SCOPED_TRACE (name.toStdString());

    // forEachToneValue visits each tone field together with its catalog id. The field's type
    // selects a float, int or bool comparison. An id missing from the expectation ends that
    // field's check through the ASSERT inside the lambda.
    lyr::test::forEachToneValue (tone, [&] (const lyr::test::ExpectedParameter& p, const auto& field) {
        using Field = std::decay_t<decltype (field)>;
        const auto& value = expect[p.id];
        ASSERT_FALSE (value.isVoid()) << p.id;

        if constexpr (std::is_same_v<Field, float>)
            EXPECT_EQ (field, (float) (double) value) << p.id;
        else if constexpr (std::is_same_v<Field, int>)
            EXPECT_EQ (field, (int) value) << p.id;
        else
            EXPECT_EQ (field, (bool) value) << p.id;
    });

    // Derived, never read: the reader keeps the value of the record it started from.
    EXPECT_EQ (tone.standardPitchOffsetCents, lyr::ToneParameters {}.standardPitchOffsetCents);
}

class WmcFixtureTest : public ::testing::Test
{
protected:
    // Stops each fixture test at once if the generated files are not ready, rather than reporting
    // every row as a mismatch.
    void SetUp() override { ASSERT_TRUE (WmcFixtures::get().isReady()) << "fixture generator did not run"; }
};

//==============================================================================
struct ValidCase
{
    // Name of a generated fixture file.
    const char* file;
    // The bankId that is placed in the decode request for this file.
    const char* bankId;
};

// Every fixture expected to decode, each paired with its bank id.
const ValidCase validCases[] = {
    { "valid_plain.wmc", "fixture.bank" },
    { "valid_enciphered.ewmc", "fixture.bank" },
    { "valid_minimal_tone.ewmc", "fixture.minimal" },
    { "valid_fir_order_kept.wmc", "fixture.fir" },
    { "valid_schema_float.ewmc", "fixture.bank" },
    { "valid_catalog_1mib.ewmc", "fixture.big" },
    { "budget_one_sample.ewmc", "fixture.tiny" },
    { "budget_two_segments.ewmc", "fixture.tiny" },
};

TEST_F (WmcFixtureTest, validContainersDecodeToTheGeneratorsBankAndTone)
{
    for (const auto& c : validCases)
    {
        // The generator's expectation JSON for this file; it must be an object before anything is
        // compared.
        const auto expect = WmcFixtures::get().expectation (c.file);
        ASSERT_TRUE (expect.isObject()) << c.file;

        const auto fromFile = decodeFile (c.file, c.bankId);
        EXPECT_EQ (fromFile.status, 0) << c.file << ": " << fromFile.message;
        // Both the success status and the success message must match exactly.
        EXPECT_EQ (fromFile.message, "WMC/EWMC bank decoded");
        ASSERT_NE (fromFile.bank, nullptr) << c.file;
        expectBankMatches (*fromFile.bank, expect, c.file);

        lyr::ComboDocument document;
        document.tone.polyphony = 99; // the reader starts from the defaults, not from this
        const auto fromView = decodeView (c.file, document);
        ASSERT_TRUE (fromView.wasOk()) << c.file << ": " << fromView.getErrorMessage();
        // A successful view installs a bank in the document, which is then held to the same
        // expectation as the file path's bank.
        ASSERT_NE (document.sampleBank, nullptr);
        expectBankMatches (*document.sampleBank, expect, c.file);
        // The tone is checked only on the view path, against the expectation's tone object.
        expectToneMatches (document.tone, expect["tone"], c.file);
    }
}

TEST_F (WmcFixtureTest, aSuccessfulViewReplacesTheDocumentsBankAndAFailedOneKeepsIt)
{
    lyr::ComboDocument document;
    // The sequence is a valid read, then a second valid read that must install a different bank,
    // then two failing reads. The failing reads must leave that second bank in place, and the
    // tone's masterGainDb must still equal its value after the first read.
    ASSERT_TRUE (decodeView ("valid_plain.wmc", document).wasOk());
    const auto* first = document.sampleBank.get();
    const auto firstTone = document.tone;

    ASSERT_TRUE (decodeView ("budget_one_sample.ewmc", document).wasOk());
    EXPECT_NE (document.sampleBank.get(), first);
    EXPECT_EQ (document.sampleBank->bankId, "fixture.tiny");

    const auto* second = document.sampleBank.get();
    // A payload CRC failure and a tone-range failure each leave the document's bank pointer
    // unchanged.
    EXPECT_TRUE (decodeView ("crc_combined_plain.ewmc", document).failed());
    EXPECT_EQ (document.sampleBank.get(), second);
    EXPECT_TRUE (decodeView ("tone_attack_below_range.ewmc", document).failed());
    EXPECT_EQ (document.sampleBank.get(), second);
    EXPECT_EQ (document.tone.masterGainDb, firstTone.masterGainDb);
}

//==============================================================================
// Every damaged container the generator writes, with the exact message and status
// of a file read through the decoder. A row's view message differs only where the
// decoder's own limits do (a file's container limit is its own size).
struct DamageCase
{
    // Generated file name; the loops use it as the trace label.
    const char* file;
    // Exact message the file path reports.
    const char* message;
    // Expected status: 4 on every failing row and 0 on the one row that decodes.
    int status;
    // Left null when the view reports the same message as the file path.
    const char* viewMessage = nullptr;
};

// Messages shared by several rows that fail in the same check.
constexpr const char* layout = "Sample payload layout or decoded size is invalid";
constexpr const char* sampleCrc = "Sample payload CRC32 mismatch (wrong seed or corrupt data)";
constexpr const char* seed = "WMC/EWMC seed identifier or nonce is invalid";
constexpr const char* sizes = "WMC/EWMC declared file or catalog size is invalid";
// Used for an empty samples array and for 4097 samples or regions.
constexpr const char* counts = "WMC/EWMC catalog has an invalid sample or region count";

// Some rows fix the order of checks. With both arrays missing, the message names regions, so
// regions is required before samples. A 64-deep catalog passes the nesting limit and fails later
// on schemaVersion, like the empty object, while 65 levels fails on depth. A 12-bit sample depth
// is within numeric range but not an allowed depth, while 40 is out of range. A fractional
// plainCrc32 gets its custom message, and a payload falling short of the records has its own
// message, separate from the general layout failure.
const DamageCase damageCases[] = {
    { "header_63_bytes.ewmc", "Read limits are invalid", 4, "WMC/EWMC input view is null or too small" },
    { "header_magic.ewmc", "Container magic is neither WMC nor EWMC", 4 },
    { "header_magic_wmc_no_zero.wmc", "Container magic is neither WMC nor EWMC", 4 },
    { "header_major_2.ewmc", "Unsupported WMC/EWMC format version", 4 },
    { "header_minor_1.ewmc", "Unsupported WMC/EWMC format version", 4 },
    { "header_size_65.ewmc", "Invalid WMC/EWMC fixed-header size", 4 },
    { "header_flags_wmc_1.wmc", "Container magic and payload flags disagree", 4 },
    { "header_flags_ewmc_0.ewmc", "Container magic and payload flags disagree", 4 },
    { "header_flags_2.ewmc", "Container magic and payload flags disagree", 4 },
    { "header_crc.ewmc", "WMC/EWMC header CRC32 mismatch", 4 },
    { "header_crc_before_seed.ewmc", "WMC/EWMC header CRC32 mismatch", 4 },
    { "header_wmc_nonce.wmc", seed, 4 },
    { "header_wmc_seed.wmc", seed, 4 },
    { "header_ewmc_nonce_zero.ewmc", seed, 4 },
    { "header_ewmc_other_key.ewmc", seed, 4 },
    { "header_file_size.ewmc", sizes, 4 },
    { "header_catalog_size_zero.ewmc", sizes, 4 },
    { "header_catalog_size_over.ewmc", sizes, 4 },
    { "header_truncated_file.ewmc", sizes, 4 },
    { "header_sections_mismatch.ewmc", "WMC/EWMC section sizes overflow or do not cover the file exactly", 4 },
    { "header_sections_overflow.ewmc", "WMC/EWMC section sizes overflow or do not cover the file exactly", 4 },

    { "crc_catalog.ewmc", "WMC/EWMC catalog CRC32 mismatch", 4 },
    { "crc_stored_payload.ewmc", "WMC/EWMC stored payload CRC32 mismatch", 4 },
    { "crc_wmc_fields_disagree.wmc", "Plain WMC stored/plain CRC fields disagree", 4 },
    { "crc_combined_plain.ewmc", "Combined plain payload CRC32 mismatch", 4 },
    { "crc_sample_flipped_byte.ewmc", sampleCrc, 4 },
    { "crc_sample_flipped_byte.wmc", sampleCrc, 4 },
    { "crc_sample_catalog.ewmc", sampleCrc, 4 },

    { "text_nul.ewmc", "WMC/EWMC catalog contains an embedded NUL byte", 4 },
    { "text_array_root.ewmc", "WMC/EWMC catalog root must be a strict JSON object", 4 },
    { "text_bom.ewmc", "WMC/EWMC catalog root must be a strict JSON object", 4 },
    { "text_single_quote.ewmc", "WMC/EWMC catalog must use double-quoted JSON strings", 4 },
    { "text_trailing.ewmc", "WMC/EWMC catalog has data after the root object", 4 },
    { "text_second_root.ewmc", "WMC/EWMC catalog has data after the root object", 4 },
    { "text_depth_65.ewmc", "WMC/EWMC catalog exceeds the JSON nesting-depth limit", 4 },
    { "text_depth_64.ewmc", "Missing numeric catalog property: schemaVersion", 4 },
    { "text_mismatched.ewmc", "WMC/EWMC catalog has mismatched JSON delimiters", 4 },
    { "text_unbalanced.ewmc", "WMC/EWMC catalog is truncated or has unbalanced JSON", 4 },
    { "text_parse_error.ewmc", "WMC/EWMC catalog is not a JSON object", 4 },
    { "text_empty_object.ewmc", "Missing numeric catalog property: schemaVersion", 4 },
    { "text_huge_integer.ewmc", "WMC/EWMC catalog has an integer literal outside the signed 64-bit range", 4 },
    // Invalid UTF-8 in a key nobody reads is carried through and harms nothing.
    { "text_invalid_utf8.ewmc", "WMC/EWMC bank decoded", 0 },

    { "root_schema_missing.ewmc", "Missing numeric catalog property: schemaVersion", 4 },
    { "root_schema_2.ewmc", "Invalid numeric catalog property: schemaVersion", 4 },
    { "root_schema_string.ewmc", "Invalid numeric catalog property: schemaVersion", 4 },
    { "root_schema_bool.ewmc", "Invalid numeric catalog property: schemaVersion", 4 },
    { "root_encoding_other.ewmc", "Unsupported WMC/EWMC payload encoding", 4 },
    { "root_encoding_65_bytes.ewmc", "Catalog string is empty or exceeds its limit: payloadEncoding", 4 },
    { "root_encoding_number.ewmc", "Missing or invalid string catalog property: payloadEncoding", 4 },
    { "root_bank_id_empty.ewmc", "Catalog string is empty or exceeds its limit: bankId", 4 },
    { "root_bank_id_257_bytes.ewmc", "Catalog string is empty or exceeds its limit: bankId", 4 },
    { "root_display_name_1025_bytes.ewmc", "Catalog string is empty or exceeds its limit: displayName", 4 },
    { "root_display_name_missing.ewmc", "Missing or invalid string catalog property: displayName", 4 },
    { "root_tone_missing.ewmc", "Missing catalog object: tone", 4 },
    { "root_tone_array.ewmc", "Missing catalog object: tone", 4 },
    { "root_samples_missing.ewmc", "Missing catalog array: samples", 4 },
    { "root_samples_object.ewmc", "Missing catalog array: samples", 4 },
    { "root_regions_missing.ewmc", "Missing catalog array: regions", 4 },
    { "root_both_arrays_missing.ewmc", "Missing catalog array: regions", 4 },
    { "root_samples_empty.ewmc", counts, 4 },
    { "root_samples_4097.ewmc", counts, 4 },
    { "root_regions_4097.ewmc", counts, 4 },

    { "tone_reducer_enabled_missing.ewmc", "Missing or invalid boolean catalog property: reducerEnabled", 4 },
    { "tone_reducer_enabled_number.ewmc", "Missing or invalid boolean catalog property: reducerEnabled", 4 },
    { "tone_lfo_enabled_null.ewmc", "Missing or invalid boolean catalog property: lfoEnabled", 4 },
    { "tone_master_gain_missing.ewmc", "Missing numeric catalog property: masterGainDb", 4 },
    { "tone_master_gain_string.ewmc", "Invalid numeric catalog property: masterGainDb", 4 },
    { "tone_attack_below_range.ewmc", "Invalid numeric catalog property: attackMs", 4 },
    { "tone_saturation_mix_huge.ewmc", "Invalid numeric catalog property: saturationMix", 4 },
    { "tone_polyphony_fraction.ewmc", "Catalog property must be an integer: polyphony", 4 },
    { "tone_polyphony_zero.ewmc", "Invalid numeric catalog property: polyphony", 4 },
    { "tone_interpolation_5.ewmc", "Invalid numeric catalog property: sampleInterpolationMode", 4 },
    { "tone_optional_int_range.ewmc", "Invalid numeric catalog property: farIrIndex", 4 },
    { "tone_optional_float_range.ewmc", "Invalid numeric catalog property: reverbWidth", 4 },
    { "tone_decay_curve_negative.ewmc", "Invalid numeric catalog property: envelopeDecayCurve", 4 },
    { "tone_reducer_rate_range.ewmc", "Invalid numeric catalog property: reducerSampleRateHz", 4 },

    { "sample_not_object.ewmc", "samples must contain JSON objects", 4 },
    { "sample_id_missing.ewmc", "Missing or invalid string catalog property: id", 4 },
    { "sample_id_empty.ewmc", "Catalog string is empty or exceeds its limit: id", 4 },
    { "sample_rate_999.ewmc", "Invalid numeric catalog property: sourceSampleRate", 4 },
    { "sample_rate_missing.ewmc", "Missing numeric catalog property: sourceSampleRate", 4 },
    { "sample_bits_12.ewmc", "storageBitDepth must be 8, 16, 24, or 32", 4 },
    { "sample_bits_40.ewmc", "Invalid numeric catalog property: storageBitDepth", 4 },
    { "sample_bits_16_5.ewmc", "Catalog property must be an integer: storageBitDepth", 4 },
    { "sample_channels_3.ewmc", "Invalid numeric catalog property: numChannels", 4 },
    { "sample_frames_1.ewmc", "Invalid numeric catalog property: frameCount", 4 },
    { "sample_root_128.ewmc", "Invalid numeric catalog property: rootMidiNote", 4 },
    { "sample_offset_negative.ewmc", "Invalid numeric catalog property: payloadOffset", 4 },
    { "sample_bytes_zero.ewmc", "Invalid numeric catalog property: payloadBytes", 4 },
    { "sample_crc_fraction.ewmc", "plainCrc32 must be an integer", 4 },
    { "sample_crc_negative.ewmc", "Invalid numeric catalog property: plainCrc32", 4 },
    { "sample_crc_too_large.ewmc", "Invalid numeric catalog property: plainCrc32", 4 },
    { "sample_loop_missing.ewmc", "Missing catalog object: loop", 4 },
    { "sample_loop_enabled_missing.ewmc", "Missing or invalid boolean catalog property: enabled", 4 },
    { "sample_loop_end_beyond.ewmc", "Invalid numeric catalog property: endFrame", 4 },
    { "sample_segments_missing.ewmc", "Missing catalog array: rateSegments", 4 },
    { "sample_segments_not_object.ewmc", "rateSegments must contain JSON objects", 4 },
    { "sample_segments_4097.ewmc", "Too many dynamic sample-rate segments", 4 },
    { "sample_segment_key_missing.ewmc", "Missing numeric catalog property: rateEndHz", 4 },
    { "sample_segment_end_beyond.ewmc", "Invalid numeric catalog property: storedEndFrame", 4 },
    { "sample_segment_count_tiny.ewmc", "Invalid numeric catalog property: originalFrameCount", 4 },

    { "layout_first_not_at_zero.ewmc", layout, 4 },
    { "layout_gap.ewmc", layout, 4 },
    { "layout_overlap.ewmc", layout, 4 },
    { "layout_bytes_mismatch.ewmc", layout, 4 },
    { "layout_frames_mismatch.ewmc", layout, 4 },
    { "layout_beyond_payload.ewmc", layout, 4 },
    { "layout_short_of_payload.ewmc", "Sample records do not cover the payload exactly", 4 },

    { "region_not_object.ewmc", "regions must contain JSON objects", 4 },
    { "region_key_low_missing.ewmc", "Missing numeric catalog property: keyLow", 4 },
    { "region_velocity_zero.ewmc", "Invalid numeric catalog property: velocityLow", 4 },
    { "region_sample_index_5.ewmc", "Invalid numeric catalog property: sampleIndex", 4 },
    { "region_release_5.ewmc", "Invalid numeric catalog property: releaseSampleIndex", 4 },
    { "region_release_missing.ewmc", "Missing numeric catalog property: releaseSampleIndex", 4 },
    { "region_tune_range.ewmc", "Invalid numeric catalog property: tuneCents", 4 },
    { "region_gain_range.ewmc", "Invalid numeric catalog property: gainDb", 4 },
    { "region_coarse_fraction.ewmc", "Catalog property must be an integer: coarseTuneSemitones", 4 },
    { "region_multiplier_11.ewmc", "Invalid numeric catalog property: filterEnvelopeReleaseMultiplier", 4 },
    { "region_multiplier_bool.ewmc", "Invalid numeric catalog property: volumeEnvelopeDecayMultiplier", 4 },

    { "validation_key_order.ewmc", "Decoded WMC/EWMC bank failed validation: invalid sample region", 4 },
    { "validation_loop.ewmc", "Decoded WMC/EWMC bank failed validation: invalid sustain loop at sample index 0", 4 },
    { "validation_segment_order.ewmc",
      "Decoded WMC/EWMC bank failed validation: invalid dynamic sample-rate segment at sample index 4", 4 },
};

TEST_F (WmcFixtureTest, everyDamagedContainerFailsWithItsMessageAndStatus)
{
    for (const auto& c : damageCases)
    {
        SCOPED_TRACE (c.file);
        // The file path always asks for bank id fixture.bank; on the one success row its message
        // is the decoder's success text.
        const auto result = decodeFile (c.file, "fixture.bank");
        EXPECT_EQ (result.message, c.message);
        EXPECT_EQ (result.status, c.status);
        // A bank is returned exactly when the status is 0.
        EXPECT_EQ (result.bank != nullptr, c.status == 0);

        lyr::ComboDocument document;
        const auto view = decodeView (c.file, document);
        // On success the view's Result is ok, and its error message is empty. Otherwise the row's
        // view message is expected, or its file message when the view message is null.
        const juce::String expectedView = c.status == 0 ? juce::String() : juce::String (c.viewMessage != nullptr ? c.viewMessage : c.message);
        EXPECT_EQ (view.getErrorMessage(), expectedView);
        // A failed view on a fresh document leaves its bank null, while a successful one installs
        // a bank.
        EXPECT_EQ (document.sampleBank != nullptr, c.status == 0);
    }
}

TEST_F (WmcFixtureTest, everyGeneratedCaseHasARow)
{
    juce::StringArray known;

    for (const auto& c : validCases)
        known.add (c.file);

    for (const auto& c : damageCases)
        known.add (c.file);

    // caseNames lists every file the generator wrote; the set must exceed 100 names.
    const auto generated = WmcFixtures::get().caseNames();
    EXPECT_GT (generated.size(), 100);

    // Checked in both directions: a generated file with no row fails, and so does a row whose file
    // the generator no longer writes.
    for (const auto& name : generated)
        EXPECT_TRUE (known.contains (name)) << name << " has no expectation";

    for (const auto& name : known)
        EXPECT_TRUE (generated.contains (name)) << name << " is not generated";
}

//==============================================================================
TEST_F (WmcFixtureTest, headerLengthLimitsAreInclusive)
{
    const auto bytes = WmcFixtures::get().bytes ("valid_enciphered.ewmc");
    const auto* data = static_cast<const uint8_t*> (bytes.getData());
    lyr::WmcHeaderInfo info;
    lyr::WmcReadLimits limits;

    // 63 bytes is one short of the fixed header and fails on length before any limit is
    // considered.
    EXPECT_EQ (lyr::readWmcHeader (data, 63, limits, lyr::decoderKey, info).getErrorMessage(),
               "Container is shorter than the 64-byte WMC/EWMC header");

    // A maximum one byte below the file's size rejects it, while a maximum equal to its size
    // accepts it, so the limit is inclusive.
    limits.maxContainerBytes = bytes.getSize() - 1;
    EXPECT_EQ (lyr::readWmcHeader (data, bytes.getSize(), limits, lyr::decoderKey, info).getErrorMessage(),
               "Container exceeds the configured maximum file size");

    limits.maxContainerBytes = bytes.getSize();
    ASSERT_TRUE (lyr::readWmcHeader (data, bytes.getSize(), limits, lyr::decoderKey, info).wasOk());
    // This fixture's header marks it as enciphered and gives a file size equal to the bytes read.
    EXPECT_TRUE (info.isEnciphered);
    EXPECT_EQ (info.fileSize, bytes.getSize());
    // The nonce the generator stored in this fixture's header, read back unchanged.
    EXPECT_EQ (info.nonce, 0x0123456789ABCDEFu);
    // The 64-byte header, the catalog and the payload add up to exactly the declared file size.
    EXPECT_EQ (64 + info.catalogSize + info.payloadSize, info.fileSize);

    // The same bytes under another key: the seed identifier no longer matches.
    EXPECT_EQ (lyr::readWmcHeader (data, bytes.getSize(), limits, lyr::decoderKey ^ 1, info).getErrorMessage(), seed);
}

TEST_F (WmcFixtureTest, viewLimitsAreCheckedBeforeTheImage)
{
    lyr::ComboDocument document;
    // A container limit below the 64-byte header is invalid, and so is a second limit of zero.
    // Both are rejected before the image is examined.
    EXPECT_EQ (decodeView ("valid_plain.wmc", document, { 63, 1 }).getErrorMessage(), "Read limits are invalid");
    EXPECT_EQ (decodeView ("valid_plain.wmc", document, { 64, 0 }).getErrorMessage(), "Read limits are invalid");
    // Limits of 64 and 1 are valid, but then the fixture is larger than 64 bytes and fails on the
    // file-size maximum.
    EXPECT_EQ (decodeView ("valid_plain.wmc", document, { 64, 1 }).getErrorMessage(),
               "Container exceeds the configured maximum file size");

    // Starting from ok shows that the null-input check sets the failure itself.
    auto result = juce::Result::ok();
    lyr::readWmcView (result, nullptr, 1000, document, {}, lyr::decoderKey);
    EXPECT_EQ (result.getErrorMessage(), "WMC/EWMC input view is null or too small");
    // Nothing is installed in the document on this failure.
    EXPECT_EQ (document.sampleBank, nullptr);
}

TEST_F (WmcFixtureTest, aSetCancelFlagStopsTheImageBeforeAnyWork)
{
    const auto bytes = WmcFixtures::get().bytes ("valid_enciphered.ewmc");
    // The flag is already set before the call.
    std::atomic<uint8_t> cancel { 1 };
    lyr::ComboDocument document;
    // decodeWmcImage is called directly with the flag. The message shows it stopped before reading
    // any of the container.
    const auto result = lyr::decodeWmcImage (static_cast<const uint8_t*> (bytes.getData()), bytes.getSize(),
                                             document, {}, lyr::decoderKey, &cancel);
    EXPECT_EQ (result.getErrorMessage(), "Cancelled before reading WMC/EWMC container");
}
} // namespace
