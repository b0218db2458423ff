/*
 * Keeps one browser visit's way back: begin takes a snapshot of the processor's state and clamps
 * the current program, and audition switches programs through the supplied callback and marks the
 * visit active. Confirm, cancel and restoreOnClose each end the visit and drop the snapshot;
 * cancel and restoreOnClose first write it back, but only if something was auditioned.
 */
#include "editor/browser/PresetAudition.h"

#include <utility>

namespace lyr
{
PresetAudition::PresetAudition (VeloranOpalKeysAudioProcessor& processorIn, std::function<void (int)> selectProgramIn)
    : processor (processorIn), selectProgram (std::move (selectProgramIn))
{
}

bool PresetAudition::begin()
{
    processor.getStateInformation (stateSnapshot);

    if (stateSnapshot.isEmpty())
        return false;

    const int count = processor.getNumPrograms();
    // A host that reports a program out of range still starts the visit on a real one.
    program = count > 0 ? juce::jlimit (0, count - 1, processor.getCurrentProgram()) : 0;
    active = false;
    return true;
}

void PresetAudition::audition (int chosen)
{
    if (chosen < 0 || chosen == program)
        return;

    program = chosen;
    active = true;
    selectProgram (chosen);
}

void PresetAudition::confirm (int chosen)
{
    // Auditioning first means a pick that was never previewed is still switched to before the
    // snapshot is dropped.
    audition (chosen);
    stateSnapshot.reset();
    active = false;
}

void PresetAudition::cancel()
{
    if (active && ! stateSnapshot.isEmpty())
    {
        processor.setStateInformation (stateSnapshot.getData(), (int) stateSnapshot.getSize());
        processor.tellHostProgramChanged();
    }

    active = false;
    program = -1;
    stateSnapshot.reset();
}

void PresetAudition::restoreOnClose()
{
    if (active && ! stateSnapshot.isEmpty())
        processor.restoreStateInsideHostCall (stateSnapshot);

    active = false;
    stateSnapshot.reset();
}
} // namespace lyr
