// What the editor layer is given of the plug-in instance.

#include "editor/panel/EditorContext.h"
#include "editor/EditorWindowFactory.h"

#include <gtest/gtest.h>

// Each member is compared by address, so the context must refer to the processor's own objects; a
// copy of any of them would fail.
TEST (EditorContext, holdsTheInstancesOwnChannelsAndController)
{
    VeloranOpalKeysAudioProcessor processor;
    const auto context = lyr::makeEditorContext (processor);

    EXPECT_EQ (&context.parameters, &processor.getParameterTree());
    EXPECT_EQ (&context.noteActivity, &processor.getNoteActivity());
    EXPECT_EQ (&context.voiceTelemetry, &processor.getVoiceTelemetry());
    EXPECT_EQ (&context.keyboardFifo, &processor.getKeyboardFifo());
    EXPECT_EQ (&context.programs, &processor.getProgramController());
}

// With no factory the processor reports no editor; once one is installed, createEditor returns a
// 1000 by 660 editor bound to this processor, owned here by the unique_ptr.
TEST (EditorContext, theInstalledFactoryMakesThePluginsEditor)
{
    VeloranOpalKeysAudioProcessor processor;
    EXPECT_FALSE (processor.hasEditor());

    processor.setEditorFactory (lyr::makeEditorFactory());
    EXPECT_TRUE (processor.hasEditor());

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1000);
    EXPECT_EQ (editor->getHeight(), 660);
    EXPECT_EQ (editor->getAudioProcessor(), &processor);
}
