#include "QueuedEditEchoes.h"

#include "editor/EditorContext.h"
#include "processor/VeloranOpalKeysAudioProcessor.h"

namespace
{
// The instance as JUCE's VST3 client hosts it: the processor, told which thread is the
// host's UI thread, with the values its own writes leave queued for the host kept current.
class Vst3HostedProcessor final : public VeloranOpalKeysAudioProcessor,
                                  public juce::VST3ClientExtensions
{
public:
    Vst3HostedProcessor()
    {
        getHostThreads().setHostedByVst3();
        setEditorFactory (lyr::makeEditorFactory());
        addListener (&echoes);
    }

    ~Vst3HostedProcessor() override { removeListener (&echoes); }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        VeloranOpalKeysAudioProcessor::processBlock (buffer, midi);
        echoes.refresh (getParameters());
    }

    using VeloranOpalKeysAudioProcessor::processBlock;

    // JUCE's client calls this while the host connects the controller, on the host's
    // UI thread. The handler itself is never called by the plug-in: what it has to say
    // reaches the host through JUCE's client (HostThreads).
    void setIComponentHandler (Steinberg::FUnknown*) override
    {
        getHostThreads().setHostUiThread (juce::Thread::getCurrentThreadId());
    }

private:
    lyr::QueuedEditEchoes echoes;
};
} // namespace

// JUCE's VST3 client creates every instance through this function.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Vst3HostedProcessor();
}
