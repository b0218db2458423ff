/*
 * Estimates a bank's resident memory by charging fixed amounts for the bank, each region, sample,
 * PCM value, rate segment and string. Everything goes into one overflow-checked running total,
 * which comes back empty on any overflow.
 */
#include "shared/SampleBank.h"

namespace lyr
{
namespace
{
// Overflow-checked unsigned 64-bit arithmetic: once a step overflows, the total
// stays invalid, so a hostile count can never wrap into a small budget charge.
class CheckedTotal
{
public:
    explicit CheckedTotal (uint64_t start) noexcept : total (start) {}

    // Once valid turns false it stays false, and whatever wrapped into total is never returned.
    void add (uint64_t amount) noexcept { valid = valid && ! __builtin_add_overflow (total, amount, &total); }

    void addProduct (uint64_t count, uint64_t unitBytes) noexcept
    {
        uint64_t product = 0;
        valid = valid && ! __builtin_mul_overflow (count, unitBytes, &product);
        add (product);
    }

    void addText (const juce::String& text) noexcept
    {
        add (static_cast<uint64_t> (text.getNumBytesAsUTF8()));
        add (textOverheadBytes);
    }

    std::optional<uint64_t> get() const noexcept { return valid ? std::optional<uint64_t> (total) : std::nullopt; }

    static constexpr uint64_t textOverheadBytes = 17;

private:
    uint64_t total;
    bool valid = true;
};

constexpr uint64_t bankBytes = 65616;
constexpr uint64_t regionBytes = 68;
constexpr uint64_t sampleBytes = 120;
constexpr uint64_t pcmValueBytes = 4;
constexpr uint64_t rateSegmentBytes = 48;
} // namespace

std::optional<uint64_t> SampleBank::estimateResidentBytes (const SampleBank& bank)
{
    CheckedTotal total (bankBytes);
    total.addProduct (bank.regions.size(), regionBytes);
    total.addText (bank.bankId);
    total.addText (bank.displayName);

    for (const auto& sample : bank.samples)
    {
        total.add (sampleBytes);
        total.addText (sample.id);
        // A mono sample's empty second channel adds nothing; a stereo sample of 1000 frames with a
        // 4-byte id costs 120 + 21 + 8000 = 8141 bytes before its rate segments.
        total.addProduct (sample.channelData[0].size(), pcmValueBytes);
        total.addProduct (sample.channelData[1].size(), pcmValueBytes);
        total.addProduct (sample.rateSegments.size(), rateSegmentBytes);
    }

    return total.get();
}
} // namespace lyr
