#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace lyr::host
{
// Writes PNG snapshots of the plug-in's editor as a host shows it, into `folder`:
//   editor-<model>-<language>.png  the front panel of each keyboard model, in
//                                  English, Chinese and Japanese;
//   editor-<model>-chord.png       the same in English with a chord held;
//   editor-browser-<language>.png  the preset browser, opened by a click on the
//                                  preset frame, in each language.
// Loads the bundle itself and plays it on an audio thread of its own the whole time;
// gives the editors a settings folder of their own, so the user's language choice is
// neither read nor changed. Needs an X display ($DISPLAY). Runs on JUCE's message
// thread; `report` is told of each file written and of any picture that never
// settled. Empty error on success.
juce::String writeEditorSnapshots (const juce::File& bundle, const juce::File& folder, double sampleRate,
                                   int blockSize, const std::function<void (const juce::String&)>& report);
} // namespace lyr::host
