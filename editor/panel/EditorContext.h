#pragma once

#include "processor/VeloranOpalKeysAudioProcessor.h"

namespace lyr
{
// Everything of the plug-in instance an editor component may use, and nothing more:
// the parameter tree, the note channels to and from the audio thread, the voice trace
// and the program controller. Components take this instead of the processor.
//
// Threads: the editor's message thread; each member's own comment says what the
// other threads do with it.
struct EditorContext
{
    juce::AudioProcessorValueTreeState& parameters;
    NoteActivityState& noteActivity;
    VoiceTelemetry& voiceTelemetry;
    KeyboardNoteFifo& keyboardFifo;
    ProgramController& programs;
};

EditorContext makeEditorContext (VeloranOpalKeysAudioProcessor& processor);
} // namespace lyr
