#pragma once

#include <cstdint>

namespace lyr
{
struct SampleBank;
struct BankRegion;

// A note-on waiting out its trigger delay. While active it holds one reference on
// the bank it will play from. Owned by the voice engine; audio thread only.
struct PendingNote
{
    SampleBank* bank = nullptr;
    const BankRegion* region = nullptr;
    std::uint64_t samplesRemaining = 0;
    std::uint64_t serial = 0;
    float velocity = 0.0f;    // 0..1 as received
    std::int32_t channel = 1; // 1..17
    std::int32_t note = -1;
    bool active = false;
    bool keyHeld = false;
    bool releasedUnderSustain = false;
};
} // namespace lyr
