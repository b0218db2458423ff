#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace lyr
{
// Tells the host of the plug-in's own parameter writes through the host's component
// handler, on the host's UI thread, inside the host call that caused them.
//
// JUCE 7's client on Linux calls performEdit only on its own message thread, which is
// a private thread until the host attaches a run loop; on any other thread it keeps a
// change for the next audio block's output queue, which JUCE's host never shows and
// which can overwrite a newer host edit. So the processor marks the writes the host
// must hear of (HostThreads::EditScope with EditAnnouncement::byRelay), and this
// listener sends exactly those, with their gestures.
//
// Threads: attach and detach on the host's UI thread while the host connects and
// releases the controller; the listener calls arrive on the thread that writes a
// parameter and act only inside a byRelay scope, which the processor opens only on
// the host's UI thread.
class HostEditRelay final : public juce::AudioProcessorListener
{
public:
    HostEditRelay() = default;
    ~HostEditRelay() override { detach(); }

    void attach (Steinberg::FUnknown* handlerUnknown, const juce::Array<juce::AudioProcessorParameter*>& parameters);
    void detach();

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;

    // Audio thread, at the end of each block: JUCE's client also kept every relayed
    // write for the block's output queue, by value. A host edit made since then does
    // not replace that copy, so it would reach the host after the edit and undo it.
    // Passing each such parameter's current value on again makes the queue carry it.
    void refreshQueuedEchoes (const juce::Array<juce::AudioProcessorParameter*>& parameters);

private:
    Steinberg::Vst::IComponentHandler* handlerForRelay (int index) const;

    std::atomic<Steinberg::Vst::IComponentHandler*> handler { nullptr };
    std::vector<Steinberg::Vst::ParamID> vstIds; // by parameter index, written before the handler

    // One bit per parameter index written in a plug-in edit scope since the last block.
    static constexpr int maxTracked = 256;
    std::array<std::atomic<std::uint64_t>, maxTracked / 64> written {};
};
} // namespace lyr
