/*
 * Builds a WMC/EWMC container image in memory. serializeComboDocument checks the document, plans
 * the payload layout, and encodes the payload into one buffer behind room for the largest catalog.
 * It then builds the JSON catalog, moves the payload down behind it, optionally enciphers each
 * sample's bytes with its own keystream, and writes the header last, once the sizes and CRCs it
 * carries are known. writeComboDocument runs the same steps behind a catch-all.
 */
#include "library/WmcWriter.h"

#include "library/Crc32.h"
#include "library/HugePageAdvice.h"
#include "library/JsonTextWriter.h"
#include "library/WmcFormat.h"
#include "library/WmcKeystream.h"
#include "shared/FailureText.h"

#include <cstring>
#include <limits>
#include <new>

namespace lyr
{
uint64_t drawWmcNonce (juce::Random& random) noexcept
{
    // Loops until the generator gives a non-zero value, because a nonce of 0 is what asks
    // serializeComboDocument to draw one.
    for (;;)
        if (const auto value = static_cast<uint64_t> (random.nextInt64()); value != 0)
            return value;
}

bool computeWmcFileSize (uint64_t catalogBytes, uint64_t payloadBytes, uint64_t& fileSize) noexcept
{
    uint64_t leading = 0;
    // __builtin_add_overflow returns true when the sum wraps, so both additions must stay within
    // 64 bits. For example, a 1000-byte catalog with a payload of 2^64 - 100 bytes fails.
    return ! __builtin_add_overflow (wmc::headerSize, catalogBytes, &leading)
        && ! __builtin_add_overflow (leading, payloadBytes, &fileSize);
}

juce::Result serializeComboDocument (const ComboDocument& document, juce::MemoryBlock& out, bool encipher,
                                     uint64_t key, uint64_t nonce, juce::Random* nonceSource)
{
    auto check = checkComboForWrite (document);

    if (check.failed())
        return check;

    const auto& bank = *document.sampleBank;
    std::vector<WmcPayloadEntry> entries;
    uint64_t payloadSize = 0;
    // entries gives each sample's payloadOffset and payloadBytes. Those are used again by the
    // encoder, the catalog and the keystream loop.
    auto layout = planPayloadLayout (bank, entries, payloadSize);

    if (layout.failed())
        return layout;

    // One block holds the whole write: the payload is encoded behind room for the
    // largest catalog and moved down next to the catalog once that is known, so the
    // image is the only large buffer (a separate plain payload would double the peak).
    constexpr uint64_t room = wmc::headerSize + wmc::maxCatalogBytes;

    // Guards the size_t allocation below: room + payloadSize must fit size_t, so on a 32-bit build
    // a payload near 4 GiB fails here rather than wrapping.
    if (payloadSize > std::numeric_limits<size_t>::max() - room)
        return juce::Result::fail ("Serialized WMC/EWMC size overflows uint64");

    juce::MemoryBlock image;
    // false leaves the block uninitialised. Header, catalog and payload are each written over
    // their ranges before the block is trimmed.
    image.setSize (static_cast<size_t> (room + payloadSize), false);
    auto* const base = static_cast<uint8_t*> (image.getData());
    adviseHugePages (base, image.getSize()); // first-touch faults would otherwise set the pace

    WmcHeaderInfo header;
    // Encoded at offset room, past the largest possible catalog, because the catalog's real size
    // depends on entries and is known only afterwards. The plain-payload CRC comes out of this
    // step.
    auto encoded = encodeWmcPayload (bank, entries, base + room, header.plainPayloadCrc32);

    if (encoded.failed())
        return encoded;

    const auto catalog = writeJsonText (writeWmcCatalog (bank, document.tone, entries));

    // The upper limit also keeps the catalog within the room reserved in front of the encoded
    // payload; a larger one would overlap those bytes.
    if (catalog.empty() || catalog.size() > wmc::maxCatalogBytes)
        return juce::Result::fail ("Serialized WMC/EWMC catalog exceeds its size limit");

    if (encipher && nonce == 0)
        nonce = drawWmcNonce (nonceSource != nullptr ? *nonceSource : juce::Random::getSystemRandom());

    header.isEnciphered = encipher;
    // A plain container carries zero nonce and zero seed identifier, whatever key and nonce were
    // passed.
    header.nonce = encipher ? nonce : 0;
    header.seedIdentifier = encipher ? deriveSeedIdentifier (key) : 0;
    header.catalogSize = catalog.size();
    header.payloadSize = payloadSize;

    if (! computeWmcFileSize (header.catalogSize, payloadSize, header.fileSize))
        return juce::Result::fail ("Serialized WMC/EWMC size overflows uint64");

    auto* const payload = base + wmc::headerSize + header.catalogSize;

    if (payloadSize > 0)
        std::memmove (payload, base + room, static_cast<size_t> (payloadSize));

    std::memcpy (base + wmc::headerSize, catalog.data(), catalog.size()); // NOLINT(bugprone-not-null-terminated-result): the catalog has its size
    header.catalogCrc32 = computeCrc32 (catalog.data(), catalog.size());

    if (encipher)
    {
        // Each sample gets its own keystream, derived from key, nonce and a one-based sample
        // number, so sample 0 uses 1. Only the ranges listed in entries are enciphered.
        for (size_t i = 0; i < entries.size(); ++i)
            applyKeystream (payload + entries[i].payloadOffset, static_cast<size_t> (entries[i].payloadBytes),
                            deriveSampleKey (key, header.nonce, static_cast<uint64_t> (i) + 1), 0);

        // The stored CRC covers the enciphered bytes, while plainPayloadCrc32 from encoding still
        // covers the plain ones.
        header.storedPayloadCrc32 = computeCrc32 (payload, payloadSize);
    }
    else
    {
        header.storedPayloadCrc32 = header.plainPayloadCrc32;
    }

    writeWmcHeader (header, base);
    // Trims the block from room + payload down to header + catalog + payload. fileSize fits size_t
    // because it is no larger than room + payloadSize.
    image.setSize (static_cast<size_t> (header.fileSize), false);
    // out's previous content moves into image and is freed with it.
    out.swapWith (image);
    return juce::Result::ok();
}

void writeComboDocument (juce::Result& result, const ComboDocument& document, juce::MemoryBlock& out,
                         bool encipher, uint64_t key, uint64_t nonce, juce::Random* nonceSource) noexcept
{
    try
    {
        result = serializeComboDocument (document, out, encipher, key, nonce, nonceSource);
    }
    catch (...)
    {
        result = juce::Result::fail (describeCurrentFailure ("writing WMC/EWMC"));
    }
}
} // namespace lyr
