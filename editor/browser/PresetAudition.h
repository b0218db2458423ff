#pragma once

#include "processor/VeloranOpalKeysAudioProcessor.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace lyr
{
// A visit to the preset browser: the instance's state as the visit found it, the
// program being auditioned, and the way back. A confirmed preset stays; a cancelled
// visit puts back the state it began with and tells the host; a window that closes
// meanwhile puts it back without a word to the host, which is closing it.
//
// Threads: message thread only (the editor's mouse and browser callbacks, and the
// editor's destructor).
class PresetAudition
{
public:
    // `selectProgram` switches the instance to a program for the player (the window's
    // own choice, which also lets go of a note held on screen).
    PresetAudition (VeloranOpalKeysAudioProcessor& processor, std::function<void (int)> selectProgram);

    // Keeps the state to come back to and starts at the current program; false, and
    // nothing begun, when the instance gave no state.
    bool begin();

    // Switches to a program the browser points at, once per program.
    void audition (int program);

    // The program chosen stays, and nothing is put back.
    void confirm (int program);

    // Puts back the state the visit began with, if a program was auditioned.
    void cancel();

    // The same while the host closes the window: inside the host's call, unannounced.
    void restoreOnClose();

    bool isActive() const noexcept { return active; }
    int getProgram() const noexcept { return program; }
    const juce::MemoryBlock& getStateSnapshot() const noexcept { return stateSnapshot; }

private:
    VeloranOpalKeysAudioProcessor& processor;
    std::function<void (int)> selectProgram;
    juce::MemoryBlock stateSnapshot;
    int program = -1;
    bool active = false;
};
} // namespace lyr
