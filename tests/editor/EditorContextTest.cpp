// What the editor layer is given of the plug-in instance.

#include "editor/EditorContext.h"

#include <gtest/gtest.h>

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

TEST (EditorContext, theInstalledFactoryMakesNoEditorYet)
{
    VeloranOpalKeysAudioProcessor processor;
    processor.setEditorFactory (lyr::makeEditorFactory());

    EXPECT_FALSE (processor.hasEditor());
    EXPECT_EQ (processor.createEditor(), nullptr);
}
