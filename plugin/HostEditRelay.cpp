/*
 * Relays the plug-in's own parameter edits to the host's IComponentHandler and records which
 * parameters were written away from the message thread. attach resolves the handler and caches
 * each parameter's VST id. The listener callbacks then send performEdit, beginEdit and endEdit
 * only while the current announcement is byRelay. Meanwhile written gets a bit per index, which
 * refreshQueuedEchoes clears at block end by resending current values. handler is atomic, and
 * detach releases the reference attach took.
 */
#include "HostEditRelay.h"

#include "processor/HostThreads.h"

#include <juce_events/juce_events.h>

namespace lyr
{
namespace
{
// The id JUCE's client gives a parameter with a string id (Studio One compatible).
Steinberg::Vst::ParamID vstIdOf (const juce::AudioProcessorParameter& parameter)
{
    if (const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (&parameter))
        return (Steinberg::Vst::ParamID) withId->paramID.hashCode() & 0x7fffffffu;

    return (Steinberg::Vst::ParamID) parameter.getParameterIndex();
}
} // namespace

void HostEditRelay::attach (Steinberg::FUnknown* handlerUnknown,
                            const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    // Detaching first releases any handler held from an earlier attach, so a repeated attach holds
    // one reference at most.
    detach();

    if (handlerUnknown == nullptr)
        return;

    vstIds.clear();

    for (const auto* parameter : parameters)
        vstIds.push_back (vstIdOf (*parameter));

    Steinberg::Vst::IComponentHandler* found = nullptr;

    if (handlerUnknown->queryInterface (Steinberg::Vst::IComponentHandler::iid, (void**) &found) == Steinberg::kResultOk
        && found != nullptr)
        handler.store (found); // the reference queryInterface added is ours until detach
}

void HostEditRelay::detach()
{
    if (auto* old = handler.exchange (nullptr))
        old->release();
}

Steinberg::Vst::IComponentHandler* HostEditRelay::handlerForRelay (int index) const
{
    // The bounds check keeps vstIds[index] valid for the three callers, which index it only when
    // this returns non-null.
    if (HostThreads::currentAnnouncement() != EditAnnouncement::byRelay || index < 0 || index >= (int) vstIds.size())
        return nullptr;

    return handler.load();
}

void HostEditRelay::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue)
{
    // Indices of 256 and above are not tracked. Index 70, for example, sets bit 6 of word 1.
    if (HostThreads::currentAnnouncement() != EditAnnouncement::none && index >= 0 && index < maxTracked
        && ! juce::MessageManager::existsAndIsCurrentThread())
        written[(size_t) index / 64].fetch_or (std::uint64_t { 1 } << (index % 64), std::memory_order_acq_rel);

    if (auto* h = handlerForRelay (index))
        h->performEdit (vstIds[(size_t) index], (Steinberg::Vst::ParamValue) newValue);
}

void HostEditRelay::refreshQueuedEchoes (const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    for (size_t word = 0; word < written.size(); ++word)
    {
        // exchange clears the word atomically, so a bit set by another thread during this loop is
        // kept for the next block.
        auto bits = written[word].exchange (0, std::memory_order_acq_rel);

        while (bits != 0)
        {
            // ctzll gives the lowest set bit and bits &= bits - 1 clears it. With bits 0b1010 this
            // yields bit 1, then bit 3.
            const int bit = (int) __builtin_ctzll (bits);
            bits &= bits - 1;

            // juce::Array's operator[] returns null past the end, so a marked index with no
            // parameter is skipped.
            if (auto* parameter = parameters[(int) word * 64 + bit])
                parameter->sendValueChangedMessageToListeners (parameter->getValue());
        }
    }
}

void HostEditRelay::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    if (auto* h = handlerForRelay (index))
        h->beginEdit (vstIds[(size_t) index]);
}

void HostEditRelay::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    if (auto* h = handlerForRelay (index))
        h->endEdit (vstIds[(size_t) index]);
}
} // namespace lyr
