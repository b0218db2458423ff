/*
 * Each call of the returned factory makes a new plug-in editor for the given processor.
 */
#include "editor/EditorWindowFactory.h"

#include "editor/VeloranOpalKeysPluginEditor.h"

namespace lyr
{
EditorFactory makeEditorFactory()
{
    return [] (VeloranOpalKeysAudioProcessor& processor) -> juce::AudioProcessorEditor* {
        return new VeloranOpalKeysPluginEditor (processor);
    };
}
} // namespace lyr
