#pragma once

#include "library/ComboDocument.h"
#include "library/WmcCatalogWriter.h"
#include "library/WmcPayloadEncoder.h"
#include "library/WmcWriteCheck.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace lyr
{
// Writing a ComboDocument as a WMC (plain) or EWMC (enciphered payload) container
// image in memory, which this system's reader gives back as the same bank and tone
// (PCM quantised to each sample's stored depth).
//
// Threads: runs on the caller's thread and only reads the document. A nonce of 0
// draws a fresh one from `nonceSource`, or when that is null from
// juce::Random::getSystemRandom(), which JUCE shares unguarded: callers on threads
// other than the message thread pass their own generator (or a non-zero nonce).
// The same document, key and non-zero nonce (or a generator in the same state)
// always give the same bytes.

// Checks, encodes, builds the catalog, enciphers and assembles the image; on success
// the image replaces `out`'s content, on failure `out` is untouched.
[[nodiscard]] juce::Result serializeComboDocument (const ComboDocument& document, juce::MemoryBlock& out, bool encipher,
                                                   uint64_t key, uint64_t nonce, juce::Random* nonceSource = nullptr);

// serializeComboDocument inside a catch-all: throws nothing; an allocation failure or
// any other exception becomes a text.
void writeComboDocument (juce::Result& result, const ComboDocument& document, juce::MemoryBlock& out,
                         bool encipher, uint64_t key, uint64_t nonce, juce::Random* nonceSource = nullptr) noexcept;

// The first non-zero 64-bit value the generator gives.
uint64_t drawWmcNonce (juce::Random& random) noexcept;

// 64 + catalog + payload, or false when that does not fit 64 bits.
bool computeWmcFileSize (uint64_t catalogBytes, uint64_t payloadBytes, uint64_t& fileSize) noexcept;
} // namespace lyr
