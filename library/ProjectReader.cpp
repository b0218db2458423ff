/*
 * Takes a project image apart: checks its header, section layout and catalog, parses the catalog
 * JSON, and fills a ProjectCatalog plus the spans of the catalog, container and impulse-response
 * sections inside the caller's buffer. The checks run so that each trusts only what earlier ones
 * proved: sizes from the header are used only after its CRC and the layout sum pass.
 * readProjectCatalog wraps that parse, keeps only the catalog and turns any exception into a
 * message.
 */
#include "library/ProjectReader.h"

#include "library/ProjectCatalogPreflight.h"
#include "library/ProjectCatalogReader.h"
#include "shared/FailureText.h"

#include <cstring>
#include <new>

namespace lyr
{
namespace
{
// Sums the header and the three sections with overflow checks; the total must equal both the
// header's file size and the real buffer size. For example, a catalog of 100 bytes, a container of
// 200 and no impulse responses need a file of projectHeaderSize + 300 bytes. Catalog and container
// must be non-empty; the impulse-response block may be empty.
bool sectionsFit (const ProjectHeader& header, uint64_t imageSize, const ProjectLimits& limits)
{
    uint64_t total = projectHeaderSize;

    if (__builtin_add_overflow (total, header.catalogSize, &total)
        || __builtin_add_overflow (total, header.comboSize, &total)
        || __builtin_add_overflow (total, header.irBlockSize, &total))
        return false;

    return header.fileSize == imageSize
        && total == header.fileSize
        && header.catalogSize >= 1 && header.catalogSize <= limits.maxCatalogBytes
        && header.comboSize >= 1 && header.comboSize <= limits.maxComboBytes
        && header.irBlockSize <= limits.maxIrBlockBytes;
}
} // namespace

juce::String parseProjectImage (const void* image, size_t size, ProjectCatalog& catalog,
                                ProjectSectionSpans& spans, const ProjectLimits& limits)
{
    const auto* bytes = static_cast<const uint8_t*> (image);
    const auto imageSize = (uint64_t) size;

    // A null buffer or one shorter than the header is refused before readProjectHeader reads the
    // header bytes.
    if (bytes == nullptr || imageSize < projectHeaderSize || imageSize > limits.maxFileBytes)
        return prefixProjectError ("file size is outside the configured limit");

    const auto header = readProjectHeader (bytes);

    if (std::memcmp (header.magic, "LYRP", 4) != 0)
        return prefixProjectError ("magic is not LYRP");

    if (header.formatMajor != projectFormatMajor || header.formatMinor > header.formatMajor)
        return prefixProjectError ("container version is unsupported");

    if (header.flags != projectFlags || header.headerSize != projectHeaderSize)
        return prefixProjectError ("container flags or header length are unsupported");

    // The header's CRC is checked before any size in it is used.
    if (computeProjectHeaderCrc32 (bytes) != header.headerCrc32)
        return prefixProjectError ("header CRC32 mismatch");

    if (! sectionsFit (header, imageSize, limits))
        return prefixProjectError ("section layout is invalid or exceeds a configured limit");

    // sectionsFit has proved the catalog lies wholly inside the buffer, so its CRC and the text
    // built from it stay in bounds.
    const auto* catalogBytes = bytes + projectHeaderSize;

    if (projectCrc32 (catalogBytes, header.catalogSize) != header.catalogCrc32)
        return prefixProjectError ("catalog CRC32 mismatch");

    if (auto failure = preflightProjectCatalog (catalogBytes, header.catalogSize); failure.isNotEmpty())
        return failure;

    // The preflight refused NUL bytes, so the text holds exactly the section's bytes.
    const auto* text = reinterpret_cast<const char*> (catalogBytes);
    const auto root = juce::JSON::parse (juce::String (juce::CharPointer_UTF8 (text),
                                                       juce::CharPointer_UTF8 (text + header.catalogSize)));
    const auto* rootObject = root.getDynamicObject();

    if (rootObject == nullptr)
        return prefixProjectError ("catalog root is not an object");

    ProjectCatalog result;
    result.fileSize = header.fileSize;
    result.catalogSize = header.catalogSize;
    result.comboSize = header.comboSize;
    result.irBlockSize = header.irBlockSize;
    result.headerFingerprint = headerFingerprint (bytes);

    // Header sizes and the fingerprint are set on the local result first; the keys reader fills in
    // the rest.
    if (auto failure = readProjectCatalogKeys (*rootObject, header.formatMinor, limits, result); failure.isNotEmpty())
        return failure;

    // Spans and catalog are written only after every check passed; the spans point into the
    // caller's image and are valid only while that buffer lives.
    spans.image = bytes;
    spans.catalog = catalogBytes;
    spans.combo = catalogBytes + header.catalogSize;
    spans.irBlock = spans.combo + header.comboSize;
    spans.fileSize = header.fileSize;
    spans.catalogSize = header.catalogSize;
    spans.comboSize = header.comboSize;
    spans.irBlockSize = header.irBlockSize;
    catalog = std::move (result);
    return {};
}

juce::String readProjectCatalog (const void* image, size_t size, ProjectCatalog& catalog,
                                 const ProjectLimits& limits)
{
    try
    {
        ProjectCatalog fresh;
        ProjectSectionSpans spans;

        if (auto failure = parseProjectImage (image, size, fresh, spans, limits); failure.isNotEmpty())
            return failure;

        // The spans are dropped; only the catalog reaches the caller, and only on success.
        catalog = std::move (fresh);
        return {};
    }
    catch (...)
    {
        return prefixProjectError (describeCurrentFailure ("reading the project catalog", FailureWording::clauseWithException));
    }
}
} // namespace lyr
