// The plug-in's window itself, over a real processor, as the host shows it: each
// keyboard model's front panel in the three languages, keys lit by a chord played
// through processBlock, the preset browser open, and the window at twice its size
// (the longest preset names and a page of choice boxes in each language).

#include "EditorWindowSnapshots.h"

#include "editor/panel/ParameterPage.h"
#include "support/EditorHarness.h"
#include "support/FrontPanelSnapshot.h"
#include "support/SnapshotLanguages.h"

#include <iostream>

namespace
{
struct Model
{
    int program;
    const char* slug;
};

const Model models[] = { { 0, "durid-u" }, { 6, "zodad-u2" }, { 7, "rarod-i" }, { 10, "dizazir-oraz-idada" } };

bool write (const juce::Image& image, const juce::File& folder, const juce::String& name)
{
    return lyr::test::writeSnapshot (image, folder, name);
}

juce::Image snapshot (VeloranOpalKeysPluginEditor& editor)
{
    return editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
}

// Lets the editor's frames catch up with what the processor did.
void settle (VeloranOpalKeysPluginEditor& editor, double ms)
{
    const double until = juce::Time::getMillisecondCounterHiRes() + ms;
    while (juce::Time::getMillisecondCounterHiRes() < until)
    {
        editor.frameTick();
        juce::Thread::sleep (4);
    }
    editor.frameTick();
}

void playBlock (juce::AudioProcessor& processor, const juce::MidiBuffer& midi)
{
    juce::AudioBuffer<float> buffer (2, 256);
    auto copy = midi;
    processor.processBlock (buffer, copy);
}
} // namespace

bool writeEditorWindowSnapshots (const juce::File& folder)
{
    lyr::test::EditorHarness harness;
    auto& editor = harness.open();
    bool ok = true;

    for (const auto& language : lyr::test::snapshotLanguages)
    {
        editor.setLanguage (language.language, false);

        for (const auto& model : models)
        {
            harness.processor.setCurrentProgram (model.program);
            settle (editor, 20.0);
            ok = ok && write (snapshot (editor), folder, juce::String ("window-") + model.slug + "-" + language.slug + ".png");
        }

        harness.processor.setCurrentProgram (8);
        settle (editor, 20.0);
        editor.openPresetBrowser();
        ok = ok && write (snapshot (editor), folder, juce::String ("window-browser-") + language.slug + ".png");
        editor.getPresetBrowser().cancel();

        editor.setAboutVisible (true);
        ok = ok && write (snapshot (editor), folder, juce::String ("window-about-") + language.slug + ".png");
        editor.setAboutVisible (false);
    }

    {
        // A chord through processBlock, as the host plays it: the keys light from the
        // note events the audio thread reports.
        editor.setLanguage (lyr::UiLanguage::English, false);
        harness.processor.setCurrentProgram (0);
        harness.processor.prepareToPlay (48000.0, 256);
        juce::MidiBuffer chord;
        for (int note : { 48, 60, 63, 67, 70 })
            chord.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        playBlock (harness.processor, chord);
        settle (editor, 40.0);
        ok = ok && write (snapshot (editor), folder, "window-durid-u-chord.png");

        harness.processor.setCurrentProgram (10);
        settle (editor, 20.0);
        playBlock (harness.processor, chord);
        settle (editor, 30.0);
        ok = ok && write (snapshot (editor), folder, "window-dizazir-oraz-idada-chord.png");

        juce::MidiBuffer off;
        off.addEvent (juce::MidiMessage::allNotesOff (1), 0);
        playBlock (harness.processor, off);
        harness.processor.releaseResources();
    }

    {
        // Halfway through the slide from BASIC to AMP / VOICE: the BASIC snapshot fading
        // out over the new page fading in, the panel half risen.
        editor.setLanguage (lyr::UiLanguage::English, false);
        editor.setClock (&lyr::test::ManualClock::read);
        auto& clock = lyr::test::ManualClock::time();
        editor.getControlPanel().showPage (1);
        clock += 140.0;
        editor.frameTick();
        ok = ok && write (snapshot (editor), folder, "window-crossfade-basic-to-amp-halfway.png");
        clock += 300.0;
        editor.frameTick();
        editor.getControlPanel().showPage (0);
        clock += 300.0;
        editor.frameTick();
        editor.setClock (&juce::Time::getMillisecondCounterHiRes);
    }

    {
        // Every advanced page and section in each language, with notes playing so the
        // live curves show where the voices stand.
        harness.processor.setCurrentProgram (0);
        harness.processor.prepareToPlay (48000.0, 256);
        juce::MidiBuffer chord;
        for (int note : { 48, 55, 60, 64, 67 })
            chord.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 90), 0);
        auto& panel = editor.getControlPanel();

        for (const auto& language : lyr::test::snapshotLanguages)
        {
            editor.setLanguage (language.language, false);

            for (int pageNumber = 1; pageNumber < panel.getNumPages(); ++pageNumber)
            {
                panel.showPage (pageNumber);
                settle (editor, 320.0); // the panel slides up
                auto& page = dynamic_cast<lyr::ProductControlPanel::ParameterPage&> (panel.getPage (pageNumber));
                const int sections = std::max (page.getNumSectionTabs(), 1);

                for (int section = 0; section < sections; ++section)
                {
                    page.selectSection (section);
                    playBlock (harness.processor, chord);
                    chord.clear();

                    // Off screen the panel asks for no traces: ask for them by hand.
                    harness.processor.getVoiceTelemetry().setEnabled (true);
                    for (int block = 0; block < 12; ++block)
                        playBlock (harness.processor, {});
                    panel.frameTick();

                    ok = ok && write (snapshot (editor), folder, "window-page-" + juce::String (pageNumber) + "-" + juce::String (section) + "-" + language.slug + ".png");
                }
            }

            panel.showPage (0);
            settle (editor, 320.0);
        }

        juce::MidiBuffer off;
        off.addEvent (juce::MidiMessage::allNotesOff (1), 0);
        playBlock (harness.processor, off);
        harness.processor.releaseResources();
    }

    harness.processor.setCurrentProgram (7);
    settle (editor, 20.0);
    editor.setSize (2000, 1320);
    ok = ok && write (snapshot (editor), folder, "window-rarod-i-2000x1320.png");
    editor.setSize (500, 330);
    ok = ok && write (snapshot (editor), folder, "window-rarod-i-500x330.png");

    {
        // The longest names and the page tabs and choice boxes at twice the size, in
        // each language: every text scales with the window and the name stays clear
        // of the preset frame's chevron.
        editor.setSize (2000, 1320);
        auto& panel = editor.getControlPanel();

        for (const auto& language : lyr::test::snapshotLanguages)
        {
            editor.setLanguage (language.language, false);
            harness.processor.setCurrentProgram (10);
            panel.showPage (0);
            settle (editor, 320.0);
            ok = ok && write (snapshot (editor), folder, juce::String ("window-dizazir-oraz-idada-2000x1320-") + language.slug + ".png");

            harness.processor.setCurrentProgram (7);
            panel.showPage (2);
            dynamic_cast<lyr::ProductControlPanel::ParameterPage&> (panel.getPage (2)).selectSection (0);
            settle (editor, 320.0);
            ok = ok && write (snapshot (editor), folder, juce::String ("window-page-2-0-2000x1320-") + language.slug + ".png");
        }

        panel.showPage (0);
        settle (editor, 320.0);
        editor.setSize (1000, 660);
    }

    return ok;
}
