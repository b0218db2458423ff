#include "HostEditRelay.h"

#include "editor/EditorContext.h"
#include "processor/VeloranOpalKeysAudioProcessor.h"

namespace
{
// The instance as JUCE's VST3 client hosts it: the processor, told which thread is the
// host's UI thread and given a way to tell the host of its own edits there.
class Vst3HostedProcessor final : public VeloranOpalKeysAudioProcessor,
                                  public juce::VST3ClientExtensions
{
public:
    Vst3HostedProcessor()
    {
        getHostThreads().setHostedByVst3();
        setEditorFactory (lyr::makeEditorFactory());
        addListener (&relay);
    }

    ~Vst3HostedProcessor() override
    {
        removeListener (&relay);
        relay.detach();
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        VeloranOpalKeysAudioProcessor::processBlock (buffer, midi);
        relay.refreshQueuedEchoes (getParameters());
    }

    using VeloranOpalKeysAudioProcessor::processBlock;

    // JUCE's client calls this while the host connects the controller, on the host's
    // UI thread, with the host's handler (or null when the host has not set one yet).
    void setIComponentHandler (Steinberg::FUnknown* handler) override
    {
        getHostThreads().setHostUiThread (juce::Thread::getCurrentThreadId());
        relay.attach (handler, getParameters());
    }

private:
    lyr::HostEditRelay relay;
};
} // namespace

// JUCE's VST3 client creates every instance through this function.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Vst3HostedProcessor();
}
