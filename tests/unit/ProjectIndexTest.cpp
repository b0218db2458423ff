// The index of a project image: what its catalogs hold, kept so that an image checked
// once decodes without its catalogs being read again. Decoding through it must give
// exactly what the full decoder gives, and its binary form must come back whole or not
// at all.

#include "library/ProjectIndex.h"
#include "library/EmbeddedResources.h"
#include "library/ProjectDecoder.h"
#include "library/ProjectFormat.h"
#include "library/ProjectReader.h"
#include "presets/PresetLibrary.h"

#include "support/ByteMutator.h"
#include "support/LyrpFixtures.h"
#include "support/ProjectDocumentComparison.h"

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

namespace
{
// A borrowed view of an image, a pointer and a size; it owns nothing.
struct Image
{
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// Returns the image only when exactly one built-in project exists; otherwise it returns an empty
// Image, whose null data the tests assert against.
Image factoryImage()
{
    const auto resources = lyr::getBuiltInProjectResources();
    return resources.size() == 1 ? Image { resources.front().data, resources.front().size } : Image {};
}

::testing::AssertionResult sameDecode (const lyr::ProjectDocument& a, const lyr::ProjectDocument& b)
{
    // Compares the documents first, then the prepared banks' region tables, realtime flags and
    // tail lengths.
    if (auto same = lyr::test::ProjectDocumentComparison::same (a, b); ! same)
        return same;

    const auto* x = a.combo.sampleBank.get();
    const auto* y = b.combo.sampleBank.get();

    if (x->regionTable != y->regionTable || x->preparedForRealtime != y->preparedForRealtime
        || x->tailSeconds != y->tailSeconds)
        return ::testing::AssertionFailure() << "the prepared banks differ";

    return ::testing::AssertionSuccess();
}

// Every record of two indexes, compared through the records' own equality and the bits
// of what has none.
::testing::AssertionResult sameIndex (const lyr::ProjectIndex& a, const lyr::ProjectIndex& b)
{
    const auto& x = a.catalog;
    const auto& y = b.catalog;

    // The limits are compared byte for byte with memcmp, so every field of ProjectLimits must
    // match.
    if (a.imageSize != b.imageSize || a.headerFingerprint != b.headerFingerprint
        || a.everyProgramChecked != b.everyProgramChecked
        || std::memcmp (&a.limits, &b.limits, sizeof (lyr::ProjectLimits)) != 0)
        return ::testing::AssertionFailure() << "identity or limits differ";

    if (x.schemaVersion != y.schemaVersion || x.currentPresetId != y.currentPresetId || x.fileSize != y.fileSize
        || x.catalogSize != y.catalogSize || x.comboSize != y.comboSize || x.irBlockSize != y.irBlockSize
        || x.headerFingerprint != y.headerFingerprint || x.model.projectId != y.model.projectId
        || x.model.description != y.model.description || x.model.tags != y.model.tags)
        return ::testing::AssertionFailure() << "catalog fields differ";

    if (x.presets.size() != y.presets.size() || x.sampleGroups.size() != y.sampleGroups.size()
        || x.impulseResponses.size() != y.impulseResponses.size())
        return ::testing::AssertionFailure() << "catalog list sizes differ";

    for (size_t i = 0; i < x.presets.size(); ++i)
        if (! (x.presets[i] == y.presets[i]))
            return ::testing::AssertionFailure() << "preset " << i << " differs";

    for (size_t i = 0; i < x.sampleGroups.size(); ++i)
        if (x.sampleGroups[i].id != y.sampleGroups[i].id || ! (x.sampleGroups[i].mapping == y.sampleGroups[i].mapping)
            || x.sampleGroups[i].presetIds != y.sampleGroups[i].presetIds)
            return ::testing::AssertionFailure() << "sample group " << i << " differs";

    for (size_t i = 0; i < x.impulseResponses.size(); ++i)
    {
        const auto& r = x.impulseResponses[i];
        const auto& s = y.impulseResponses[i];

        // sourceSampleRate is compared by its bits, so two identical NaNs count as equal while 0.0
        // and -0.0 do not.
        if (r.id != s.id || r.displayName != s.displayName || r.channels != s.channels || r.frames != s.frames
            || r.payloadOffset != s.payloadOffset || r.payloadBytes != s.payloadBytes || r.crc32 != s.crc32
            || std::memcmp (&r.sourceSampleRate, &s.sourceSampleRate, sizeof (double)) != 0
            || r.copyrightNotice != s.copyrightNotice)
            return ::testing::AssertionFailure() << "impulse response record " << i << " differs";
    }

    const auto& c = a.container;
    const auto& d = b.container;

    // Container samples are compared by their header fields and rate-segment counts rather than by
    // PCM; regions are compared as raw bytes below.
    if (c.bankId != d.bankId || c.displayName != d.displayName || c.samples.size() != d.samples.size()
        || c.regions.size() != d.regions.size()
        || ! lyr::sameToneValues (c.tone, d.tone))
        return ::testing::AssertionFailure() << "container fields differ";

    for (size_t i = 0; i < c.samples.size(); ++i)
    {
        const auto& e = c.samples[i];
        const auto& f = d.samples[i];

        if (e.attributes.id != f.attributes.id || e.frameCount != f.frameCount || e.payloadOffset != f.payloadOffset
            || e.payloadBytes != f.payloadBytes || e.plainCrc32 != f.plainCrc32
            || e.attributes.storageBitDepth != f.attributes.storageBitDepth
            || e.attributes.loopEndFrame != f.attributes.loopEndFrame
            || e.attributes.rateSegments.size() != f.attributes.rateSegments.size())
            return ::testing::AssertionFailure() << "container sample " << i << " differs";
    }

    // The empty check keeps memcmp away from an empty vector's data(); d.regions has the same
    // size, as checked above.
    if (! c.regions.empty() && std::memcmp (c.regions.data(), d.regions.data(), c.regions.size() * sizeof (lyr::BankRegion)) != 0)
        return ::testing::AssertionFailure() << "container regions differ";

    return ::testing::AssertionSuccess();
}
} // namespace

TEST (ProjectIndex, decodingTheFactoryProjectThroughItsIndexEqualsTheFullDecode)
{
    const auto image = factoryImage();
    ASSERT_NE (image.data, nullptr) << "the factory project is not compiled into the module";

    lyr::ProjectIndex index;
    // Indexed under default limits. indexProjectImage leaves everyProgramChecked false here, while
    // the embedded index checked in the next test has it true.
    ASSERT_EQ (lyr::indexProjectImage (image.data, image.size, {}, index), "");
    EXPECT_TRUE (lyr::indexDescribes (index, image.data, image.size));
    EXPECT_FALSE (index.everyProgramChecked);

    lyr::ProjectCatalog catalog;
    ASSERT_EQ (lyr::readProjectCatalog (image.data, image.size, catalog, {}), "");
    EXPECT_EQ (index.catalog.presets.size(), catalog.presets.size());
    // The index keeps the catalog's header fingerprint, which ties it to this one image.
    EXPECT_EQ (index.headerFingerprint, catalog.headerFingerprint);

    lyr::ProjectDocument full, indexed;
    ASSERT_EQ (lyr::readProjectView (image.data, image.size, full, {}), "");
    // Decoding through the index must give the same document and prepared bank as the full decode.
    ASSERT_EQ (lyr::decodeIndexedProject (image.data, image.size, index, indexed), "");
    EXPECT_TRUE (sameDecode (indexed, full));
}

TEST (ProjectIndex, theModulesIndexIsTheOneTheFactoryProjectGivesAndVouchesForEveryProgram)
{
    const auto image = factoryImage();
    ASSERT_NE (image.data, nullptr);
    const auto indexes = lyr::getBuiltInProjectIndexes();
    ASSERT_EQ (indexes.size(), 1u);
    // The embedded index is paired with the project by name.
    EXPECT_STREQ (indexes.front().name, lyr::getBuiltInProjectResources().front().name);

    lyr::ProjectIndex embedded, made;
    ASSERT_EQ (lyr::readProjectIndex (indexes.front().data, indexes.front().size, embedded), "");
    // The index is remade here under PresetLibrary::readLimits, so the byte comparison of limits
    // in sameIndex can match the embedded one.
    ASSERT_EQ (lyr::indexProjectImage (image.data, image.size, lyr::PresetLibrary::readLimits(), made), "");

    // The build checked every program under the limits instances read with.
    EXPECT_TRUE (embedded.everyProgramChecked);
    // The only expected difference is the flag, so it is set here and everything else is compared.
    made.everyProgramChecked = true;
    EXPECT_TRUE (sameIndex (embedded, made));
}

TEST (ProjectIndex, itsBinaryFormComesBackWhole)
{
    ASSERT_TRUE (lyr::test::LyrpFixtures::get().isReady()) << "python3 or the LYRP fixture generator is missing";

    for (const auto* name : { "valid_v1.lyrproj", "valid_v0.lyrproj", "valid_no_irs.lyrproj", "valid_15_irs.lyrproj" })
    {
        const auto block = lyr::test::LyrpFixtures::get().bytes (name);
        lyr::ProjectIndex index;
        ASSERT_EQ (lyr::indexProjectImage (block.getData(), block.getSize(), {}, index), "") << name;
        // Set to true so the written form carries a non-default flag, and sameIndex checks that it
        // comes back.
        index.everyProgramChecked = true;

        const auto written = lyr::writeProjectIndex (index);
        lyr::ProjectIndex read;
        ASSERT_EQ (lyr::readProjectIndex (written.getData(), written.getSize(), read), "") << name;
        EXPECT_TRUE (sameIndex (read, index)) << name;

        lyr::ProjectDocument full, indexed;
        ASSERT_EQ (lyr::readProjectView (block.getData(), block.getSize(), full, {}), "") << name;
        // The read-back index must still decode to the same result as the full decode.
        ASSERT_EQ (lyr::decodeIndexedProject (block.getData(), block.getSize(), read, indexed), "") << name;
        EXPECT_TRUE (sameDecode (indexed, full)) << name;
    }
}

TEST (ProjectIndex, aCutOrDamagedFormIsRefusedOrReadAsSomethingElseNeverOverrun)
{
    const auto image = factoryImage();
    ASSERT_NE (image.data, nullptr);
    lyr::ProjectIndex index;
    ASSERT_EQ (lyr::indexProjectImage (image.data, image.size, {}, index), "");
    const auto block = lyr::writeProjectIndex (index);
    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    const std::vector<uint8_t> whole (bytes, bytes + block.getSize());

    // Cut anywhere: refused, whatever the cut leaves.
    for (size_t length = 0; length < whole.size(); length += 1 + length / 8)
    {
        // Lengths step by 1 + length / 8: every length up to 8, then steps of about an eighth (8,
        // 10, 12, 14, 16, 19, ...), so every short cut is tried and long ones are sampled.
        const std::vector<uint8_t> cut (whole.begin(), whole.begin() + (std::ptrdiff_t) length);
        lyr::ProjectIndex read;
        EXPECT_NE (lyr::readProjectIndex (cut.data(), cut.size(), read), "") << "cut at " << length;
        // A refused read leaves the index's presets empty.
        EXPECT_TRUE (read.catalog.presets.empty());
    }

    // A single extra zero byte at the end must be refused too, so the form has to be used up
    // exactly.
    const std::vector<uint8_t> longer = [&] {
        auto copy = whole;
        copy.push_back (0);
        return copy;
    }();
    lyr::ProjectIndex read;
    EXPECT_EQ (lyr::readProjectIndex (longer.data(), longer.size(), read), "LYR project index: truncated or malformed");
    // A null pointer is refused as not an index, whatever size accompanies it.
    EXPECT_EQ (lyr::readProjectIndex (nullptr, 100, read), "LYR project index: not an index");

    auto otherBuild = whole;
    otherBuild[8] ^= 1; // the layout word
    EXPECT_EQ (lyr::readProjectIndex (otherBuild.data(), otherBuild.size(), read), "LYR project index: written by another build");

    // Damaged bytes (counts and lengths among them): read or refused, never overrun;
    // AddressSanitizer watches the reads.
    lyr::test::ByteMutator mutator (20240611u);

    // 300 rounds, each replacing at least one random byte from offset 12 onward. The first 12
    // bytes, the layout word at 8 included, stay intact, so the damage reaches the fields behind
    // them.
    for (int round = 0; round < 300; ++round)
    {
        auto damaged = whole;

        for (int edits = 1 + (int) mutator.below (4); edits > 0; --edits)
            damaged[12 + mutator.below (damaged.size() - 12)] = mutator.anyByte();

        lyr::ProjectIndex result;
        // The result is ignored: a read and a refusal both pass, and only an out-of-bounds access
        // fails the test.
        std::ignore = lyr::readProjectIndex (damaged.data(), damaged.size(), result);
    }
}

TEST (ProjectIndex, anIndexDecodesOnlyTheImageItWasMadeFromAndStillChecksThePayload)
{
    ASSERT_TRUE (lyr::test::LyrpFixtures::get().isReady());
    const auto valid = lyr::test::LyrpFixtures::get().bytes ("valid_v1.lyrproj");
    const auto image = factoryImage();
    ASSERT_NE (image.data, nullptr);

    lyr::ProjectIndex index;
    // The index is made from the generator's valid_v1 image, not from the factory image it is then
    // tried on.
    ASSERT_EQ (lyr::indexProjectImage (valid.getData(), valid.getSize(), {}, index), "");

    lyr::ProjectDocument document;
    EXPECT_FALSE (lyr::indexDescribes (index, image.data, image.size));
    // A mismatched image is refused before any decoding starts, and no bank is attached.
    EXPECT_EQ (lyr::decodeIndexedProject (image.data, image.size, index, document),
               "LYR project: the index was not made from this image");
    EXPECT_EQ (document.combo.sampleBank, nullptr);

    // A byte of the container's payload changed behind the header's back: the payload's
    // own checks still run.
    const auto* bytes = static_cast<const uint8_t*> (valid.getData());
    std::vector<uint8_t> damaged (bytes, bytes + valid.getSize());
    const auto header = lyr::readProjectHeader (damaged.data());
    // Flips the last byte of the container section, at header size + catalog size + combo size -
    // 1. The header is untouched, so the index still describes the image.
    damaged[(size_t) (lyr::projectHeaderSize + header.catalogSize + header.comboSize - 1)] ^= 0x40;

    const auto error = lyr::decodeIndexedProject (damaged.data(), damaged.size(), index, document);
    // The failure comes from the container's own decode rather than from the index check, and the
    // document still gets no bank.
    EXPECT_TRUE (error.startsWith ("LYR project: embedded Combo decode failed: ")) << error;
    EXPECT_EQ (document.combo.sampleBank, nullptr);
}
