#pragma once

// Writes the factory project with the project writer, reproducibly, and reads the
// image back to prove it decodes.

#include "factory/FactoryProject.h"

#include <juce_core/juce_core.h>

namespace lyr::factory
{
// The embedded container's nonce. The project writer draws a fresh one from JUCE's
// shared generator, which cannot be seeded; the factory project re-enciphers its
// container under this fixed nonce so that the same content gives the same bytes.
constexpr uint64_t factoryContainerNonce = 0x4E6F6C7765303031ull; // "Nolwe001"

// Moves the content into a project document and writes it with the project writer,
// then puts the container enciphered under the fixed nonce in place of the writer's
// and recomputes the two checksums that cover it. Empty on success, else a message.
juce::String writeFactoryProjectImage (FactoryProjectContent&& content, juce::MemoryBlock& image);

// Decodes the image and applies every preset's mapping. Empty on success.
juce::String checkFactoryProjectImage (const juce::MemoryBlock& image);
} // namespace lyr::factory
