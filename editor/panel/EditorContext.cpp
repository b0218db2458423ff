#include "editor/panel/EditorContext.h"

#include "editor/VeloranOpalKeysPluginEditor.h"

namespace lyr
{
EditorContext makeEditorContext (VeloranOpalKeysAudioProcessor& processor)
{
    return { processor.getParameterTree(), processor.getNoteActivity(), processor.getVoiceTelemetry(),
             processor.getKeyboardFifo(), processor.getProgramController() };
}

EditorFactory makeEditorFactory()
{
    return [] (VeloranOpalKeysAudioProcessor& processor) -> juce::AudioProcessorEditor* {
        return new VeloranOpalKeysPluginEditor (processor);
    };
}
} // namespace lyr
