/*
 * Decodes the project compiled into the module, checks its expected shape, writes it back with
 * writeProject and examines the rewritten image. The catalogs of the original and rewritten images
 * are compared record by record. IR offsets, sizes and CRCs must all be equal, so the responses
 * keep their exact bits. The rewritten image is then decoded again and compared with the first
 * document through ProjectDocumentComparison.
 */
#include "library/EmbeddedResources.h"
#include "library/ProjectDecoder.h"
#include "library/ProjectReader.h"
#include "library/ProjectValidation.h"
#include "library/ProjectWriter.h"

#include "support/ProjectDocumentComparison.h"

#include <gtest/gtest.h>

namespace
{
// Takes the first built-in project; with none compiled in it returns a value-initialized
// descriptor, which the test's data assertion catches.
lyr::BuiltInResourceDescriptor factoryProject()
{
    const auto resources = lyr::getBuiltInProjectResources();
    return resources.empty() ? lyr::BuiltInResourceDescriptor {} : resources.front();
}

// The project compiled into the module decodes whole, and writing the decoded
// document gives an image whose catalog reads back with the same presets, groups
// and records, and which decodes to the same document.
TEST (FactoryProjectRoundTrip, decodesWritesAndDecodesToTheSameDocument)
{
    const auto factory = factoryProject();
    ASSERT_NE (factory.data, nullptr);

    lyr::ProjectDocument document;
    ASSERT_EQ (lyr::readProjectView (factory.data, factory.size, document, {}), "");
    // Counts fixed by the factory project: 11 presets, 6 sample groups and 4 responses, with no
    // tags or resources in its model.
    EXPECT_EQ (document.presets.size(), 11u);
    EXPECT_EQ (document.sampleGroups.size(), 6u);
    EXPECT_EQ (document.impulseResponses.size(), 4u);
    EXPECT_TRUE (document.model.tags.empty());
    EXPECT_TRUE (document.model.resources.empty());

    // Every preset's mapping builds from the shared bank.
    for (const auto& preset : document.presets)
        EXPECT_EQ (lyr::resolveMappingAgainstBank (preset.sampleMapping, *document.combo.sampleBank), "") << preset.id;

    juce::MemoryBlock image;
    // Writing the decoded document under default limits produces the image whose catalog and
    // decode are checked below.
    ASSERT_EQ (lyr::writeProject (document, image, {}), "");

    lyr::ProjectCatalog original, rewritten;
    ASSERT_EQ (lyr::readProjectCatalog (factory.data, factory.size, original, {}), "");
    ASSERT_EQ (lyr::readProjectCatalog (image.getData(), image.getSize(), rewritten, {}), "");
    EXPECT_EQ (rewritten.presets, original.presets);
    ASSERT_EQ (rewritten.sampleGroups.size(), original.sampleGroups.size());

    for (size_t i = 0; i < original.sampleGroups.size(); ++i)
    {
        EXPECT_EQ (rewritten.sampleGroups[i].id, original.sampleGroups[i].id);
        EXPECT_EQ (rewritten.sampleGroups[i].mapping, original.sampleGroups[i].mapping);
        EXPECT_EQ (rewritten.sampleGroups[i].presetIds, original.sampleGroups[i].presetIds);
    }

    ASSERT_EQ (rewritten.impulseResponses.size(), original.impulseResponses.size());

    // Equal offsets, sizes and CRCs show the writer keeps the IR block's order and stores every
    // sample unchanged.
    for (size_t k = 0; k < original.impulseResponses.size(); ++k)
    {
        const auto& a = original.impulseResponses[k];
        const auto& b = rewritten.impulseResponses[k];
        EXPECT_EQ (a.id, b.id);
        EXPECT_EQ (a.payloadOffset, b.payloadOffset);
        EXPECT_EQ (a.payloadBytes, b.payloadBytes);
        EXPECT_EQ (a.crc32, b.crc32) << "the responses are stored bit for bit";
    }

    lyr::ProjectDocument again;
    // Decodes the rewritten image through the held-block path, readProject, rather than the view
    // path used above.
    ASSERT_EQ (lyr::readProject (image, again, {}), "");
    EXPECT_TRUE (lyr::test::ProjectDocumentComparison::same (document, again));
}
} // namespace
