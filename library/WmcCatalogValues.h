#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace lyr
{
// The value rules every catalog key of a WMC/EWMC container follows. Each reader
// looks `key` up in a JSON object (a juce::var holding a juce::DynamicObject), checks
// presence, type and range, stores the value into `target` and returns true; on a
// failure it leaves `target` alone, writes the message (a fixed prefix followed by
// the bare key) into `error` and returns false. Pure; any thread.

// A JSON number, finite, within [minimum, maximum].
[[nodiscard]] bool readCatalogNumber (const juce::var& object, const char* key, double minimum, double maximum,
                                      double& target, juce::String& error);

// A number as above that is also integral (1.0 counts). Values held as JSON integers
// are compared exactly, so the whole signed 64-bit range is usable. A fractional value
// fails with `notIntegerMessage` when one is given, else with the generic message.
[[nodiscard]] bool readCatalogInt (const juce::var& object, const char* key, int64_t minimum, int64_t maximum,
                                   int64_t& target, juce::String& error, const char* notIntegerMessage = nullptr);

// A number within the 32-bit float range, rounded to the nearest float, which must be
// finite and within [minimum, maximum].
[[nodiscard]] bool readCatalogFloat (const juce::var& object, const char* key, float minimum, float maximum,
                                     float& target, juce::String& error);

// As above, but an absent key or a JSON null leaves `target` unchanged.
[[nodiscard]] bool readOptionalCatalogFloat (const juce::var& object, const char* key, float minimum, float maximum,
                                             float& target, juce::String& error);
[[nodiscard]] bool readOptionalCatalogInt (const juce::var& object, const char* key, int64_t minimum, int64_t maximum,
                                           int64_t& target, juce::String& error);

// A JSON boolean. The optional form leaves `target` unchanged when the key is absent;
// a key that is present must hold a boolean (a JSON null fails).
[[nodiscard]] bool readCatalogBool (const juce::var& object, const char* key, bool& target, juce::String& error);
[[nodiscard]] bool readOptionalCatalogBool (const juce::var& object, const char* key, bool& target, juce::String& error);

// A JSON string of 1..maxBytes UTF-8 bytes, taken as it stands (no trimming).
[[nodiscard]] bool readCatalogString (const juce::var& object, const char* key, size_t maxBytes,
                                      juce::String& target, juce::String& error);

// A JSON object or array held under `key`; `target` receives the value.
[[nodiscard]] bool requireCatalogObject (const juce::var& object, const char* key, juce::var& target, juce::String& error);
[[nodiscard]] bool requireCatalogArray (const juce::var& object, const char* key, const juce::Array<juce::var>*& target,
                                        juce::String& error);
} // namespace lyr
