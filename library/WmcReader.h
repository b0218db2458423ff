#pragma once

#include "library/ComboDocument.h"
#include "library/WmcCatalog.h"
#include "library/WmcReadLimits.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

namespace lyr
{
// Reading a WMC/EWMC container into a ComboDocument. On success the document's bank
// is replaced by the new, prepared bank and its tone by the container's tone; on any
// failure the document is left as it was and the returned text says why.
// Every function runs on the caller's thread; `cancelFlag` (may be null) may be set to
// non-zero by any other thread and is polled between pieces of work.

// A container image in memory: header, both stored CRCs (in 1 MiB pieces), catalog,
// payload, then preparation of the bank for realtime use.
[[nodiscard]] juce::Result decodeWmcImage (const uint8_t* image, uint64_t length, ComboDocument& document,
                                           const WmcReadLimits& limits, uint64_t key,
                                           const std::atomic<uint8_t>* cancelFlag);

// A container file: read whole into memory in 1 MiB pieces (only regular files are
// opened), then decodeWmcImage. Failures of the file itself begin "I/O:".
[[nodiscard]] juce::Result readWmcFile (const juce::File& file, ComboDocument& document, const WmcReadLimits& limits,
                                        uint64_t key, const std::atomic<uint8_t>* cancelFlag);

// An image already in memory (the project decoder's embedded container), with no
// cancel flag. Throws nothing: allocation failures and other exceptions become texts.
void readWmcView (juce::Result& result, const void* bytes, uint64_t length, ComboDocument& document,
                  const WmcReadLimits& limits, uint64_t key) noexcept;

// What a container's catalog holds, read once and kept so that the same image can later
// be decoded without reading its catalog again (a project index keeps it).
struct WmcCatalogContent
{
    ToneParameters tone;
    juce::String bankId;
    juce::String displayName;
    std::vector<WmcCatalogSample> samples;
    std::vector<BankRegion> regions;
};

// The header, the catalog CRC and the catalog of an image in memory, with every check
// decodeWmcImage makes on them; the payload is not read. `content` is written only on
// success.
[[nodiscard]] juce::Result readWmcImageCatalog (const uint8_t* image, uint64_t length, const WmcReadLimits& limits,
                                                uint64_t key, WmcCatalogContent& content);

// Decodes the payload of an image whose catalog was read before into `content`: the
// header is checked again, the catalog is not; the payload gets every check of
// decodeWmcImage (layout, stored and plain CRCs, PCM bounds) and the bank is prepared.
// On success the document's bank and tone are replaced. No cancel flag.
[[nodiscard]] juce::Result decodeWmcImageWithCatalog (const uint8_t* image, uint64_t length,
                                                      const WmcCatalogContent& content, ComboDocument& document,
                                                      const WmcReadLimits& limits, uint64_t key);
} // namespace lyr
