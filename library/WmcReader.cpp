/*
 * Reads a WMC/EWMC container, from a file or from bytes already in memory, into a ComboDocument.
 * Every path runs the header, the catalog CRC, the catalog, the payload decode and then
 * SampleBank::prepareForRealtime, and the document is written only after all of them succeed.
 * decodeWmcImage is the core: readWmcFile fills a buffer and calls it, and readWmcView wraps it so
 * that no exception escapes. The two catalog functions split the same work, so a catalog read once
 * can serve a later decode of the same image. A shared atomic flag, read with relaxed loads, lets
 * another thread stop the long steps between pieces.
 */
#include "library/WmcReader.h"

#include "library/Crc32.h"
#include "library/HugePageAdvice.h"
#include "library/RegularFile.h"
#include "library/WmcCatalog.h"
#include "library/WmcFormat.h"
#include "library/WmcPayload.h"
#include "shared/FailureText.h"

#include <memory>
#include <new>

namespace lyr
{
namespace
{
// A null flag means the read cannot be cancelled; the relaxed load orders nothing else and only
// has to see the other thread's store eventually.
bool isCancelled (const std::atomic<uint8_t>* flag) noexcept
{
    return flag != nullptr && flag->load (std::memory_order_relaxed) != 0;
}

// Adapts the flag to prepareForRealtime's callback, which receives it as an untyped context
// pointer.
bool pollCancel (void* context)
{
    return isCancelled (static_cast<const std::atomic<uint8_t>*> (context));
}

// The CRC-32 of a range in 1 MiB pieces with a cancel poll before each; false when
// cancelled.
bool checksumInPieces (const uint8_t* bytes, uint64_t length, const std::atomic<uint8_t>* cancelFlag,
                       uint32_t& crc) noexcept
{
    uint32_t state = crc32InitialState;

    for (uint64_t done = 0; done < length;)
    {
        // The poll comes before each piece, so a cancel is noticed within one piece of hashing. A
        // zero length skips the loop and returns the CRC of the empty range without polling.
        if (isCancelled (cancelFlag))
            return false;

        const auto piece = juce::jmin (wmc::pieceBytes, length - done);
        state = updateCrc32 (state, bytes + done, piece);
        done += piece;
    }

    crc = finishCrc32 (state);
    return true;
}
} // namespace

juce::Result decodeWmcImage (const uint8_t* image, uint64_t length, ComboDocument& document,
                             const WmcReadLimits& limits, uint64_t key,
                             const std::atomic<uint8_t>* cancelFlag)
{
    // Limits that no container could meet are reported as a configuration error before any byte is
    // looked at.
    if (limits.maxContainerBytes < wmc::headerSize || limits.maxDecodedBytes == 0)
        return juce::Result::fail ("Read limits are invalid");

    if (isCancelled (cancelFlag))
        return juce::Result::fail ("Cancelled before reading WMC/EWMC container");

    if (image == nullptr || length < wmc::headerSize)
        return juce::Result::fail ("WMC/EWMC input view is null or too small");

    WmcHeaderInfo header;
    auto result = readWmcHeader (image, length, limits, key, header);

    if (result.failed())
        return result;

    // The catalog starts right after the fixed-size header, and the payload starts right after the
    // catalog.
    const auto* catalog = image + wmc::headerSize;
    const auto* payload = catalog + header.catalogSize;
    uint32_t crc = 0;

    if (! checksumInPieces (catalog, header.catalogSize, cancelFlag, crc))
        return juce::Result::fail ("Cancelled while checking WMC/EWMC catalog");

    // The catalog is checked before it is parsed, so parse errors are only ever reported for
    // intact bytes.
    if (crc != header.catalogCrc32)
        return juce::Result::fail ("WMC/EWMC catalog CRC32 mismatch");

    // The stored payload's CRC is taken in the pass that deciphers and decodes it, not
    // in a pass of its own. Its verdict still comes first: whatever the catalog or the
    // decode found wrong is reported only once the stored bytes are known to be intact.
    ToneParameters tone;
    juce::String bankId, displayName;
    std::vector<WmcCatalogSample> entries;
    std::vector<BankRegion> regions;
    std::unique_ptr<SampleBank> bank;
    WmcPayloadPass pass;
    bool decoded = false;

    // Reading the catalog and decoding the payload both allocate. An exception is caught so that
    // the payload CRC can still decide the reported failure.
    try
    {
        result = readWmcCatalog (catalog, header.catalogSize, header.payloadSize, limits.maxDecodedBytes, cancelFlag,
                                 tone, bankId, displayName, entries, regions);

        if (result.wasOk())
        {
            bank = createEmptySampleBank();
            bank->bankId = bankId;
            bank->displayName = displayName;
            bank->regions = std::move (regions);
            result = decodeWmcPayload (payload, header, entries, key, cancelFlag, *bank, pass);
            decoded = result.wasOk();
        }
    }
    catch (...)
    {
        // The partial bank and the segment lists are released before hashing, which frees memory
        // when the failure was an allocation.
        bank.reset();
        entries = {};

        // A failure (out of memory, say) on bytes that are not intact is reported as
        // their mismatch, which is what the reader would have found before allocating.
        if (checksumInPieces (payload, header.payloadSize, cancelFlag, crc) && crc != header.storedPayloadCrc32)
            return juce::Result::fail ("WMC/EWMC stored payload CRC32 mismatch");

        // If the bytes are intact, or the hash was cancelled, the original exception reaches the
        // caller unchanged; readWmcView turns it into text.
        throw;
    }

    if (! decoded)
    {
        bank.reset();

        // A cancelled decode returns at once, without hashing the rest of the payload. This relies
        // on every cancel failure text beginning with "Cancelled".
        if (result.getErrorMessage().startsWith ("Cancelled"))
            return result;

        // pass.storedCrc32 is meaningful only after a successful decode. On any other failure the
        // stored bytes are hashed in a separate pass, and the result goes into the same field for
        // the check below.
        if (! checksumInPieces (payload, header.payloadSize, cancelFlag, pass.storedCrc32))
            return juce::Result::fail ("Cancelled while checking WMC/EWMC payload");
    }

    // On success this compares the CRC taken during decoding. On either path, a corrupt payload is
    // reported as a mismatch ahead of any catalog or decode error.
    if (pass.storedCrc32 != header.storedPayloadCrc32)
        return juce::Result::fail ("WMC/EWMC stored payload CRC32 mismatch");

    // A plain container's stored bytes are its plain bytes, so its two CRC fields must be equal;
    // only an EWMC may have different ones.
    if (! header.isEnciphered && header.storedPayloadCrc32 != header.plainPayloadCrc32)
        return juce::Result::fail ("Plain WMC stored/plain CRC fields disagree");

    // The catalog or decode failure is returned only now, once the stored bytes are known to be
    // intact.
    if (! decoded)
        return result;

    // The catalog entries hold no PCM, but their segment lists need not outlive decoding.
    entries = {};
    juce::String reason;
    // When the decode pass has already bounded every value, preparation skips reading all of the
    // PCM again.
    const auto pcmCheck = pass.pcmChecked ? SampleBank::PcmCheck::alreadyChecked : SampleBank::PcmCheck::readEveryValue;

    // The callback is passed only when there is a flag. The const_cast is needed because the
    // context is a non-const pointer, while pollCancel only loads from it.
    if (! SampleBank::prepareForRealtime (*bank, reason, cancelFlag != nullptr ? pollCancel : nullptr,
                                          const_cast<std::atomic<uint8_t>*> (cancelFlag), pcmCheck))
    {
        // When the flag is set, a cancel message replaces whatever reason preparation gave.
        if (isCancelled (cancelFlag))
            return juce::Result::fail ("Cancelled while preparing WMC/EWMC sample bank");

        return juce::Result::fail ("Decoded WMC/EWMC bank failed validation: " + reason);
    }

    // The document is touched only here, so any earlier failure leaves its previous bank and tone
    // in place.
    document.sampleBank = std::move (bank);
    document.tone = tone;
    return juce::Result::ok();
}

juce::Result readWmcFile (const juce::File& file, ComboDocument& document, const WmcReadLimits& limits,
                          uint64_t key, const std::atomic<uint8_t>* cancelFlag)
{
    // Only regular files: opening a FIFO would block this thread until a writer came.
    if (! isRegularFile (file))
        return juce::Result::fail ("I/O: WMC/EWMC file does not exist");

    // getSize returns a signed value, so a negative error value is rejected before the cast and is
    // never read as a huge size.
    const auto size = file.getSize();

    if (size < 0 || static_cast<uint64_t> (size) > limits.maxContainerBytes)
        return juce::Result::fail ("Container exceeds the configured maximum file size");

    const auto length = static_cast<uint64_t> (size);
    // At least one byte is allocated, so a zero-length file still gets a valid buffer;
    // decodeWmcImage then rejects it as too small.
    std::unique_ptr<uint8_t[]> image (new uint8_t[static_cast<size_t> (juce::jmax<uint64_t> (length, 1))]);
    adviseHugePages (image.get(), static_cast<size_t> (length));
    juce::FileInputStream stream (file);

    if (stream.failedToOpen())
        return juce::Result::fail ("I/O: Could not open WMC/EWMC file");

    // A file that grows meanwhile is read only up to the size measured above.
    for (uint64_t done = 0; done < length;)
    {
        if (isCancelled (cancelFlag))
            return juce::Result::fail ("Cancelled while reading WMC/EWMC file");

        // Each read asks for at most wmc::pieceBytes, which fits the int count that read takes.
        const auto piece = static_cast<int> (juce::jmin (wmc::pieceBytes, length - done));
        const auto got = stream.read (image.get() + done, piece);

        // A file that shrank after its size was measured returns no bytes here, and the read fails
        // instead of looping forever.
        if (got <= 0)
            return juce::Result::fail ("I/O: WMC/EWMC file ended before its declared size");

        done += static_cast<uint64_t> (got);
    }

    return decodeWmcImage (image.get(), length, document, limits, key, cancelFlag);
}

void readWmcView (juce::Result& result, const void* bytes, uint64_t length, ComboDocument& document,
                  const WmcReadLimits& limits, uint64_t key) noexcept
{
    try
    {
        // With no cancel flag, the decode runs to its end or fails.
        result = decodeWmcImage (static_cast<const uint8_t*> (bytes), length, document, limits, key, nullptr);
    }
    catch (...)
    {
        // This also catches the exceptions that decodeWmcImage rethrows after its payload check.
        result = juce::Result::fail (describeCurrentFailure ("reading WMC/EWMC view"));
    }
}

juce::Result readWmcImageCatalog (const uint8_t* image, uint64_t length, const WmcReadLimits& limits, uint64_t key,
                                  WmcCatalogContent& content)
{
    if (limits.maxContainerBytes < wmc::headerSize || limits.maxDecodedBytes == 0)
        return juce::Result::fail ("Read limits are invalid");

    if (image == nullptr || length < wmc::headerSize)
        return juce::Result::fail ("WMC/EWMC input view is null or too small");

    WmcHeaderInfo header;

    if (auto result = readWmcHeader (image, length, limits, key, header); result.failed())
        return result;

    const auto* catalog = image + wmc::headerSize;
    uint32_t crc = 0;

    // With a null flag the hash always completes, so this condition fails only on a CRC mismatch.
    if (! checksumInPieces (catalog, header.catalogSize, nullptr, crc) || crc != header.catalogCrc32)
        return juce::Result::fail ("WMC/EWMC catalog CRC32 mismatch");

    // The catalog is read into a local so that `content` stays untouched on failure.
    WmcCatalogContent read;

    if (auto result = readWmcCatalog (catalog, header.catalogSize, header.payloadSize, limits.maxDecodedBytes, nullptr,
                                      read.tone, read.bankId, read.displayName, read.samples, read.regions);
        result.failed())
        return result;

    content = std::move (read);
    return juce::Result::ok();
}

juce::Result decodeWmcImageWithCatalog (const uint8_t* image, uint64_t length, const WmcCatalogContent& content,
                                        ComboDocument& document, const WmcReadLimits& limits, uint64_t key)
{
    if (limits.maxContainerBytes < wmc::headerSize || limits.maxDecodedBytes == 0)
        return juce::Result::fail ("Read limits are invalid");

    if (image == nullptr || length < wmc::headerSize)
        return juce::Result::fail ("WMC/EWMC input view is null or too small");

    WmcHeaderInfo header;

    if (auto result = readWmcHeader (image, length, limits, key, header); result.failed())
        return result;

    // `content` is const and may serve later decodes, so its regions are copied rather than moved.
    auto bank = createEmptySampleBank();
    bank->bankId = content.bankId;
    bank->displayName = content.displayName;
    bank->regions = content.regions;

    WmcPayloadPass pass;
    const auto* payload = image + wmc::headerSize + header.catalogSize;

    // content.samples must describe this image's payload, because only the header is checked again
    // here. Unlike decodeWmcImage, a decode failure is returned before the stored CRC is compared.
    if (auto result = decodeWmcPayload (payload, header, content.samples, key, nullptr, *bank, pass); result.failed())
        return result;

    if (pass.storedCrc32 != header.storedPayloadCrc32)
        return juce::Result::fail ("WMC/EWMC stored payload CRC32 mismatch");

    if (! header.isEnciphered && header.storedPayloadCrc32 != header.plainPayloadCrc32)
        return juce::Result::fail ("Plain WMC stored/plain CRC fields disagree");

    juce::String reason;
    const auto pcmCheck = pass.pcmChecked ? SampleBank::PcmCheck::alreadyChecked : SampleBank::PcmCheck::readEveryValue;

    if (! SampleBank::prepareForRealtime (*bank, reason, nullptr, nullptr, pcmCheck))
        return juce::Result::fail ("Decoded WMC/EWMC bank failed validation: " + reason);

    document.sampleBank = std::move (bank);
    document.tone = content.tone;
    return juce::Result::ok();
}
} // namespace lyr
