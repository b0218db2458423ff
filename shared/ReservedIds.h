#pragma once

namespace lyr::reservedIds
{
// The bank of silence every instance starts with, and the id that asks for it.
inline constexpr const char* silentBank = "unassigned.silent";

// A bank id older states may name; it is served with the silent bank.
inline constexpr const char* diagnosticBank = "diagnostic.unencrypted";

// The preset every instance starts on, library entry 0.
inline constexpr const char* silentInitialPreset = "builtin.init-silent";

// The speaker response that passes the sound through unchanged; always index 0.
inline constexpr const char* identitySpeakerIr = "identity";
} // namespace lyr::reservedIds
