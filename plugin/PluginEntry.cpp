#include "BlockingMessageLoop.h"
#include "QueuedEditEchoes.h"

#include "editor/EditorWindowFactory.h"
#include "editor/panel/EditorContext.h"
#include "processor/IdleTimerThread.h"
#include "processor/VeloranOpalKeysAudioProcessor.h"

namespace
{
// The instance as JUCE's VST3 client hosts it: the processor, told which thread is the
// host's UI thread, with the values its own writes leave queued for the host kept current,
// and JUCE's private message thread kept asleep while it has nothing to do.
//
// Threads: constructed on the host's UI thread, inside JUCE's factory; the editor is
// made and deleted on JUCE's message thread (the host's UI thread once a view is
// attached), where componentBeingDeleted arrives.
class Vst3HostedProcessor final : public VeloranOpalKeysAudioProcessor,
                                  public juce::VST3ClientExtensions,
                                  private juce::ComponentListener
{
public:
    Vst3HostedProcessor()
    {
        getHostThreads().setHostedByVst3();
        setEditorFactory ([this, makeEditor = lyr::makeEditorFactory()] (VeloranOpalKeysAudioProcessor& processor) {
            auto* editor = makeEditor (processor);

            if (editor != nullptr)
                editor->addComponentListener (this);

            return editor;
        });
        addListener (&echoes);

        // JUCE's client has just started its message thread, if no view of another
        // instance has a host run loop attached.
        lyr::BlockingMessageLoop::postTakeOver();
    }

    ~Vst3HostedProcessor() override { removeListener (&echoes); }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        VeloranOpalKeysAudioProcessor::processBlock (buffer, midi);
        echoes.refresh (getParameters());
    }

    using VeloranOpalKeysAudioProcessor::processBlock;

    // JUCE's client restores a state the host loaded through here (IComponent::setState)
    // and tells the host nothing: its setComponentState, which follows, answers that the
    // controller holds the values, for the hosts that re-read them; every other host
    // takes them in with the next block's output parameter changes.
    void setStateInformation (const void* data, int sizeInBytes) override
    {
        VeloranOpalKeysAudioProcessor::setStateInformation (data, sizeInBytes);
        echoes.markAll (getParameters().size());
    }

    // JUCE's client calls this while the host connects the controller, on the host's
    // UI thread. The handler itself is never called by the plug-in: what it has to say
    // reaches the host through JUCE's client (HostThreads). The values written before
    // (the first program's) reached no host, so the first block passes every value on:
    // a host that brings its controls in step with setComponentState and reads nothing
    // back unless asked (Ardour as it creates an instance) takes them in from there.
    void setIComponentHandler (Steinberg::FUnknown*) override
    {
        getHostThreads().setHostUiThread (juce::Thread::getCurrentThreadId());
        echoes.markAll (getParameters().size());
    }

private:
    // The view goes with its editor, and with the last view JUCE's client starts its
    // message thread again. The host's run loop dispatches no more messages by then,
    // so the take-over posted here waits in the queue for the restarted thread; the
    // window's timers are gone by the time JUCE's timer thread is looked at.
    void componentBeingDeleted (juce::Component&) override
    {
        lyr::BlockingMessageLoop::postTakeOver();
        lyr::releaseTimerThreadWhenIdle();
    }

    lyr::QueuedEditEchoes echoes;
};
} // namespace

// JUCE's VST3 client creates every instance through this function.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Vst3HostedProcessor();
}
