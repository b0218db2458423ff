/*
 * Builds an EditorContext by handing out references to the processor's parameter tree, note
 * channels, voice trace and program controller.
 */
#include "editor/panel/EditorContext.h"

namespace lyr
{
EditorContext makeEditorContext (VeloranOpalKeysAudioProcessor& processor)
{
    return { processor.getParameterTree(), processor.getNoteActivity(), processor.getVoiceTelemetry(),
             processor.getKeyboardFifo(), processor.getProgramController() };
}
} // namespace lyr
