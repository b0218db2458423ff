/*
 * Creates banks and drops audio-thread references; the silent placeholder is a named, empty bank
 * prepared through the usual path.
 */
#include "shared/SampleBank.h"

namespace lyr
{
std::unique_ptr<SampleBank> createEmptySampleBank()
{
    return std::make_unique<SampleBank>();
}

std::unique_ptr<SampleBank> SampleBank::createSilentPlaceholder()
{
    auto bank = createEmptySampleBank();
    bank->bankId = silentBankId;
    bank->displayName = silentDisplayName;

    juce::String error;
    // This succeeds because validate accepts the silent id with no samples or regions; the result
    // is only asserted.
    const bool prepared = prepareForRealtime (*bank, error);
    jassertquiet (prepared);
    return bank;
}

void SampleBank::releaseRealtimeReference (SampleBank* bank) noexcept
{
    if (bank != nullptr)
        bank->referenceCount.fetch_sub (1, std::memory_order_seq_cst);
}
} // namespace lyr
