#include "QueuedEditEchoes.h"

#include "processor/HostThreads.h"

#include <juce_events/juce_events.h>

namespace lyr
{
void QueuedEditEchoes::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float)
{
    // On the message thread JUCE's client passes the write on itself; the host's own
    // writes are no echo of ours.
    if (HostThreads::isPluginWriting() && index >= 0 && index < maxTracked
        && ! juce::MessageManager::existsAndIsCurrentThread())
        written[(size_t) index / 64].fetch_or (std::uint64_t { 1 } << (index % 64), std::memory_order_acq_rel);
}

void QueuedEditEchoes::markAll (int count) noexcept
{
    for (int index = 0; index < count && index < maxTracked; ++index)
        written[(size_t) index / 64].fetch_or (std::uint64_t { 1 } << (index % 64), std::memory_order_acq_rel);
}

void QueuedEditEchoes::refresh (const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    // Marked as the plug-in's own, so the parameter listeners do not take the echo for
    // a change of the host's.
    const HostThreads::EditScope scope (EditAnnouncement::none);

    for (size_t word = 0; word < written.size(); ++word)
    {
        auto bits = written[word].exchange (0, std::memory_order_acq_rel);

        while (bits != 0)
        {
            const int bit = (int) __builtin_ctzll (bits);
            bits &= bits - 1;

            if (auto* parameter = parameters[(int) word * 64 + bit])
                parameter->sendValueChangedMessageToListeners (parameter->getValue());
        }
    }
}
} // namespace lyr
