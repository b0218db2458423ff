// The plug-in's window over a real processor: its geometry at several sizes, the panel
// tween, the keyboard model following the program, the on-screen keys as the audio
// thread receives them, and the audition bracket around the preset browser.

#include "editor/EditorWindowFactory.h"
#include "editor/panel/ParameterPage.h"
#include "editor/text/UiSettings.h"
#include "editor/widgets/KeyboardModels.h"
#include "editor/widgets/LinkLauncher.h"
#include "support/EditorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

using lyr::test::EditorHarness;
using lyr::test::ManualClock;

namespace
{
// Pops until the queue reports empty, so each check sees only what the last action pushed.
std::vector<lyr::KeyboardNoteEntry> drain (lyr::KeyboardNoteFifo& fifo)
{
    std::vector<lyr::KeyboardNoteEntry> entries;
    lyr::KeyboardNoteEntry entry;
    while (fifo.pop (entry))
        entries.push_back (entry);
    return entries;
}

// Compares entries in order against (note, velocity) pairs; a release appears as note −1 with
// velocity 0.
bool sameEntries (const std::vector<lyr::KeyboardNoteEntry>& a, const std::vector<std::pair<int, int>>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].note != b[i].first || a[i].velocity != b[i].second)
            return false;
    return true;
}

// Records what the processor tells its host.
struct HostDisplayRecorder : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    // Only program-change notices are counted; parameter changes are ignored.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.programChanged)
            ++programChanges;
    }
    int programChanges = 0;
};

// Counts the restores the editor asks of the processor and keeps the last one's bytes.
struct CountingProcessor : VeloranOpalKeysAudioProcessor
{
    // Counts each restore and copies its bytes before passing them on, so a test can compare them
    // with the state captured before an audition.
    void setStateInformation (const void* data, int size) override
    {
        ++restores;
        restored.replaceAll (data, (size_t) size);
        VeloranOpalKeysAudioProcessor::setStateInformation (data, size);
    }
    int restores = 0;
    juce::MemoryBlock restored;
};

// What a restore brings back: the program and every parameter's value.
struct Sound
{
    // −1 marks a Sound not yet read from a processor.
    int program = -1;
    std::vector<float> values;
    // Exact float equality: a restore must bring each value back bit for bit.
    bool operator== (const Sound& other) const { return program == other.program && values == other.values; }
};

// Values are kept in getParameters() order, so two Sounds line up parameter by parameter.
Sound soundOf (juce::AudioProcessor& processor)
{
    Sound sound { processor.getCurrentProgram(), {} };
    for (auto* parameter : processor.getParameters())
        sound.values.push_back (parameter->getValue());
    return sound;
}

juce::MemoryBlock stateOf (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

class PluginEditor : public ::testing::Test
{
protected:
    // A large fixed start time keeps every tween and timestamp on the manual clock, so repeated
    // runs give the same results.
    void SetUp() override { ManualClock::time() = 1.0e6; }

    // Each editor opened through this reads the manual clock, so tick alone decides how much time
    // its animations see.
    VeloranOpalKeysPluginEditor& open()
    {
        auto& editor = harness.open();
        editor.setClock (&ManualClock::read);
        return editor;
    }

    // Advances the manual clock, then runs one frame, so a 140 ms tick is 140 ms to the editor
    // whatever the real time.
    void tick (double ms)
    {
        ManualClock::time() += ms;
        harness.editor->frameTick();
    }

    EditorHarness harness;
};
} // namespace

//==============================================================================
TEST_F (PluginEditor, laysOutItsChildrenInDesignUnitsAtEverySize)
{
    auto& editor = open();

    struct Case
    {
        int width, height;
        juce::Rectangle<int> selector, panel, slider;
    };

    // The distance slider is the document's "滑杆" (355, 345.1, 290, 24); at 1.5 times
    // 355 x 1.5 = 532.5 rounds half to even, down to 532.
    const Case cases[] = {
        { 1000, 660, { 804, 17, 116, 25 }, { 0, 430, 1000, 230 }, { 355, 345, 290, 24 } },
        { 1500, 990, { 1206, 26, 174, 38 }, { 0, 645, 1500, 345 }, { 532, 518, 435, 36 } },
        { 500, 330, { 402, 8, 58, 12 }, { 0, 215, 500, 115 }, { 178, 173, 145, 12 } },
    };

    // The preset browser always covers the whole editor; the other children scale with width /
    // 1000, as in the slider at half size: 355 × 0.5 = 177.5 rounds to 178, and 345.1 × 0.5 =
    // 172.55 rounds to 173.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));
        editor.setSize (c.width, c.height);
        EXPECT_EQ (editor.getLanguageSelector().getBounds(), c.selector);
        EXPECT_EQ (editor.getControlPanel().getBounds(), c.panel);
        EXPECT_EQ (editor.getDistanceSlider().getBounds(), c.slider);
        EXPECT_EQ (editor.getPresetBrowser().getBounds(), juce::Rectangle<int> (0, 0, c.width, c.height));
    }
}

TEST_F (PluginEditor, keepsItsAspectRatioWithinItsSizeLimits)
{
    auto& editor = open();
    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);

    // The limits are half and twice the 1000 × 660 design. The ratio is the float quotient widened
    // to double, so it matches only if the constrainer was set from that same float division.
    EXPECT_EQ (constrainer->getMinimumWidth(), 500);
    EXPECT_EQ (constrainer->getMinimumHeight(), 330);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2000);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1320);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), (double) (1000.0f / 660.0f));
    EXPECT_TRUE (editor.isResizable());
}

TEST_F (PluginEditor, mapsMousePositionsToTheDesignAtEverySize)
{
    auto& editor = open();

    for (const auto size : { juce::Point<int> (1000, 660), { 1500, 990 }, { 2000, 1320 }, { 500, 330 } })
    {
        editor.setSize (size.x, size.y);
        // toScreen places a design point on the screen at the current size, and toDesign must map
        // it back to within 0.001, including at the 500 and 2000 wide limits.
        const auto design = editor.toDesign (harness.toScreen ({ 500.0f, 29.0f }));
        EXPECT_NEAR (design.x, 500.0f, 1.0e-3f);
        EXPECT_NEAR (design.y, 29.0f, 1.0e-3f);
    }
}

//==============================================================================
TEST_F (PluginEditor, slidesThePanelUpForAnAdvancedPageAndBack)
{
    auto& editor = open();
    auto& panel = editor.getControlPanel();

    // An advanced page (any page but 0) starts the tween from 0, and the distance slider hides at
    // once rather than at the end of the slide.
    panel.showPage (2);
    EXPECT_TRUE (editor.getPanelTween().running);
    EXPECT_FLOAT_EQ (panel.getTransitionProgress(), 0.0f);
    EXPECT_FALSE (editor.getDistanceSlider().isVisible());

    tick (140.0); // halfway: smootherstep (0.5) is 0.5
    EXPECT_NEAR (editor.getPanelTween().current, 0.5f, 1.0e-6f);
    EXPECT_NEAR (panel.getTransitionProgress(), 0.5f, 1.0e-6f);

    // After 280 ms in all the tween has stopped and the panel sits raised: y 280 and height 380,
    // against 430 and 230 when lowered.
    tick (140.0);
    EXPECT_FALSE (editor.getPanelTween().running);
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 280, 1000, 380));
    EXPECT_FALSE (editor.getDistanceSlider().isVisible());

    // At rest on an advanced page the model arrows do nothing.
    const int category = editor.getCurrentCategory();
    // The model arrow's centre is clicked while an advanced page is shown, and the category must
    // stay the same.
    harness.click (editor.getNextModelBounds().getCentre());
    EXPECT_EQ (editor.getCurrentCategory(), category);

    // Among advanced pages nothing moves.
    panel.showPage (3);
    EXPECT_FALSE (editor.getPanelTween().running);

    // Back to page 0: one 280 ms tick completes the whole slide down, and the slider returns.
    panel.showPage (0);
    tick (280.0);
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 430, 1000, 230));
    EXPECT_TRUE (editor.getDistanceSlider().isVisible());
}

TEST_F (PluginEditor, aReversedSlideStartsFromWhereThePanelStands)
{
    auto& editor = open();
    auto& panel = editor.getControlPanel();

    panel.showPage (1);
    // After 100 of the 280 ms the tween is part way. Reversing must take this value as its from,
    // so the panel does not jump to the raised end first.
    tick (100.0);
    const float reached = editor.getPanelTween().current;
    ASSERT_GT (reached, 0.0f);
    ASSERT_LT (reached, 1.0f);

    panel.showPage (0);
    EXPECT_FLOAT_EQ (editor.getPanelTween().from, reached);
    EXPECT_FLOAT_EQ (editor.getPanelTween().to, 0.0f);

    // One millisecond later the value has moved towards 0 but has not reached it.
    tick (1.0);
    EXPECT_LT (editor.getPanelTween().current, reached);
    EXPECT_GT (editor.getPanelTween().current, 0.0f);
}

TEST (PanelTweenEasing, smootherstepHasItsKnownValues)
{
    EXPECT_FLOAT_EQ (lyr::smootherstep (-1.0f), 0.0f);
    EXPECT_FLOAT_EQ (lyr::smootherstep (0.0f), 0.0f);
    // smootherstep is 6t⁵ − 15t⁴ + 10t³ with t clamped to 0..1. At 0.25 that is 0.005859375 −
    // 0.05859375 + 0.15625 = 0.103515625.
    EXPECT_FLOAT_EQ (lyr::smootherstep (0.25f), 0.103515625f);
    EXPECT_FLOAT_EQ (lyr::smootherstep (0.5f), 0.5f);
    EXPECT_FLOAT_EQ (lyr::smootherstep (1.0f), 1.0f);
    EXPECT_FLOAT_EQ (lyr::smootherstep (2.0f), 1.0f);
}

//==============================================================================
TEST_F (PluginEditor, theModelFollowsTheProgram)
{
    auto& editor = open();

    struct Case
    {
        int program;
        const char* model;
    };

    // Programs 0 and 5 share a model, so models cover ranges of programs, and each case checks a
    // different range.
    const Case cases[] = { { 0, "Durid U" }, { 5, "Durid U" }, { 6, "Zodad U2" }, { 8, "Rarod I" }, { 10, "Dizazir Oraz Idada" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.program);
        harness.processor.setCurrentProgram (c.program);
        // The editor takes up the program on its next frame, not at the change, so a frame is
        // ticked before reading.
        tick (16.0);
        EXPECT_EQ (editor.getLastSyncedProgram(), c.program);
        EXPECT_EQ (editor.getModelName(), c.model);
    }
}

TEST_F (PluginEditor, theModelArrowsSelectTheNextModelsFirstPreset)
{
    auto& editor = open();
    harness.processor.setCurrentProgram (0);
    tick (16.0);

    // From program 0 the next-model arrow lands on 6, the first program of the next model.
    harness.click (editor.getNextModelBounds().getCentre());
    tick (16.0);
    EXPECT_EQ (harness.processor.getCurrentProgram(), 6);
    EXPECT_EQ (editor.getModelName(), "Zodad U2");

    // Two steps back from 6 go past the first model and wrap round to 10.
    harness.click (editor.getPreviousModelBounds().getCentre());
    harness.click (editor.getPreviousModelBounds().getCentre());
    tick (16.0);
    EXPECT_EQ (harness.processor.getCurrentProgram(), 10); // wraps round to the last model
    EXPECT_EQ (editor.getModelName(), "Dizazir Oraz Idada");
}

TEST (KeyboardModelTable, unknownAndEmptyNamesShowTheDuridU1Skin)
{
    EXPECT_EQ (lyr::defaultModelName(), "Durid U");
    EXPECT_EQ (lyr::skinForModel ({}), lyr::KeyboardSkin::duridU1);
    EXPECT_EQ (lyr::skinForModel ("Durid U"), lyr::KeyboardSkin::duridU1);
    EXPECT_EQ (lyr::skinForModel ("Presets"), lyr::KeyboardSkin::duridU1);  // the catalog's fall-back category
    EXPECT_EQ (lyr::skinForModel ("zodad u2"), lyr::KeyboardSkin::duridU1); // names compare exactly
    EXPECT_EQ (lyr::skinForModel ("Zodad U2"), lyr::KeyboardSkin::zodadU2);

    // Fully open, the area is 90 % of itself, centred on (500, 169).
    const auto open = lyr::keyboardAreaFor ("Rarod I", 1.0f);
    // 432 and 172.8 are 0.9 of 480 and 192. 0.45 × 480 = 216 is half the open width, so x is 500 −
    // 216 = 284 and the centre comes back to 500; the top is 169 − 86.4 = 82.6.
    EXPECT_FLOAT_EQ (open.getWidth(), 432.0f);
    EXPECT_FLOAT_EQ (open.getHeight(), 172.8f);
    EXPECT_FLOAT_EQ (open.getCentreX(), 500.0f - 0.45f * 480.0f + 216.0f);
    EXPECT_FLOAT_EQ (open.getX(), 284.0f);
    EXPECT_FLOAT_EQ (open.getY(), 169.0f - 0.45f * 192.0f);
}

//==============================================================================
TEST_F (PluginEditor, pressingGlidingAndReleasingKeysPushOneNoteAtATime)
{
    auto& editor = open();
    harness.processor.setCurrentProgram (0);
    tick (16.0);
    auto& fifo = harness.processor.getKeyboardFifo();
    // Drained first, so entries pushed by opening the editor or changing the program do not count.
    drain (fifo);

    // Points on the keys for the current skin; the ASSERT stops the test if either key cannot be
    // found.
    const auto c4 = harness.pointOnKey (60);
    const auto d4 = harness.pointOnKey (62);
    ASSERT_TRUE (c4.has_value() && d4.has_value());

    // A press pushes exactly one note-on, with a velocity within 1..127.
    harness.press (*c4);
    const auto pressed = drain (fifo);
    ASSERT_EQ (pressed.size(), 1u);
    EXPECT_EQ (pressed[0].note, 60);
    EXPECT_GE (pressed[0].velocity, 1);
    EXPECT_LE (pressed[0].velocity, 127);

    harness.drag (*c4 + juce::Point<float> (0.0f, -1.0f)); // the same key: nothing
    EXPECT_TRUE (drain (fifo).empty());

    harness.drag (*d4); // the next key: one release, one note-on
    const auto glided = drain (fifo);
    ASSERT_EQ (glided.size(), 2u);
    EXPECT_EQ (glided[0].note, -1);
    EXPECT_EQ (glided[1].note, 62);

    harness.drag ({ 5.0f, 5.0f }); // off the keys: released
    EXPECT_TRUE (sameEntries (drain (fifo), { { -1, 0 } }));

    // With the button still held, moving back onto a key plays it again: one note-on.
    harness.drag (*c4); // back on a key while still pressed
    EXPECT_EQ (drain (fifo).size(), 1u);

    harness.release (*c4);
    EXPECT_TRUE (sameEntries (drain (fifo), { { -1, 0 } }));
    // After the release no note is held; heldNote uses −1 for that.
    EXPECT_EQ (editor.getOnScreenKeyboard().heldNote, -1);
}

TEST_F (PluginEditor, theDemoButtonPlaysTheFourNoteCycleWithoutGliding)
{
    auto& editor = open();
    // This program's model is expected to show a demo button; the ASSERT below stops the test if
    // the skin has none.
    harness.processor.setCurrentProgram (10);
    tick (16.0);
    ASSERT_EQ (editor.getModelName(), "Dizazir Oraz Idada");
    auto& fifo = harness.processor.getKeyboardFifo();
    drain (fifo);

    const auto button = harness.editor->getActiveSkin().getDemoButtonBounds (editor.getKeyboardArea());
    ASSERT_TRUE (button.has_value());
    const auto centre = button->getCentre();
    EXPECT_TRUE (editor.hitTestDemoButton (centre));
    // The hit area is the button grown by 4 units: 3.9 to the left is inside, 4.1 is outside.
    EXPECT_TRUE (editor.hitTestDemoButton ({ button->getX() - 3.9f, centre.y })); // grown by 4 units
    EXPECT_FALSE (editor.hitTestDemoButton ({ button->getX() - 4.1f, centre.y }));

    std::vector<int> played;
    // Five presses through the four-note cycle, so the fifth wraps back to the cycle's first note,
    // 60. Every demo note comes at velocity 100.
    for (int i = 0; i < 5; ++i)
    {
        harness.press (centre);
        if (const auto c4 = harness.pointOnKey (48))
            harness.drag (*c4); // a demo press does not glide
        harness.release (centre);

        // Only note-ons are collected; releases appear with note −1.
        for (const auto& entry : drain (fifo))
            if (entry.note >= 0)
            {
                played.push_back (entry.note);
                EXPECT_EQ (entry.velocity, 100);
            }
    }

    EXPECT_EQ (played, (std::vector<int> { 60, 64, 67, 72, 60 }));
}

TEST_F (PluginEditor, aFullKeyboardQueueAdvancesItsGeneration)
{
    open();
    auto& fifo = harness.processor.getKeyboardFifo();
    drain (fifo);
    // Fills every free slot with a filler entry, so the press below meets a full queue.
    while (fifo.getNumFree() > 0)
        ASSERT_TRUE (fifo.push (1, 1));

    const auto generation = fifo.getGeneration();
    const auto key = harness.pointOnKey (60);
    ASSERT_TRUE (key.has_value());
    harness.press (*key);
    // The press that could not be queued shows up as a change of generation.
    EXPECT_NE (fifo.getGeneration(), generation);
    harness.release (*key);
}

TEST_F (PluginEditor, notesFromTheAudioThreadLightTheKeys)
{
    auto& editor = open();
    // processBlock is called only after prepareToPlay; the note-on at sample 0 feeds the note
    // activity the editor reads.
    harness.processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    harness.processor.processBlock (buffer, midi);

    // The events are stamped with the real clock: follow it for this test.
    editor.setClock (&juce::Time::getMillisecondCounterHiRes);
    const double until = juce::Time::getMillisecondCounterHiRes() + 2000.0;
    // Frames are ticked every 2 ms until key 60 is fully lit or two seconds pass, so a slow run
    // fails on the checks below rather than hanging.
    while (editor.getKeyboardState().keyValues[60] < 1.0f && juce::Time::getMillisecondCounterHiRes() < until)
    {
        juce::Thread::sleep (2);
        editor.frameTick();
    }

    EXPECT_FLOAT_EQ (editor.getKeyboardState().keyValues[60], 1.0f);
    // Only the played key lights, while the lamp level rises with any activity.
    EXPECT_FLOAT_EQ (editor.getKeyboardState().keyValues[61], 0.0f);
    EXPECT_GT (editor.getKeyboardState().lampAmount, 0.0f);
    // Pairs the prepareToPlay above.
    harness.processor.releaseResources();
}

//==============================================================================
TEST (PluginEditorAudition, cancellingRestoresTheCapturedBytesAndTellsTheHost)
{
    lyr::test::ScopedConfigHome home;
    CountingProcessor processor;
    // Set before createEditor, which builds the editor through this factory.
    processor.setEditorFactory (lyr::makeEditorFactory());
    processor.setCurrentProgram (2);
    // The processor is declared first, so the editor held here is destroyed before it.
    std::unique_ptr<VeloranOpalKeysPluginEditor> editor (dynamic_cast<VeloranOpalKeysPluginEditor*> (processor.createEditor()));
    const auto before = stateOf (processor);
    const auto sound = soundOf (processor);

    HostDisplayRecorder recorder;
    processor.addListener (&recorder);

    // A click on the preset frame opens the browser and captures the current state as the
    // snapshot, equal to the bytes taken before.
    editor->mouseUp (lyr::test::mouseEventAt (*editor, editor->getPresetFrameBounds().getCentre()));
    ASSERT_TRUE (editor->getPresetBrowser().isVisible());
    EXPECT_EQ (editor->getStateSnapshot(), before);
    EXPECT_FALSE (editor->getDistanceSlider().isVisible());

    // Two programs are auditioned in a row; the snapshot stays the one taken on opening, so
    // cancelling must return to program 2 and not to 7.
    editor->getPresetBrowser().onAudition (7);
    editor->getPresetBrowser().onAudition (9);
    EXPECT_TRUE (editor->isAuditionActive());
    EXPECT_EQ (processor.getCurrentProgram(), 9);
    ASSERT_FALSE (soundOf (processor) == sound);

    // Cleared so that only the notices sent by the cancel are counted.
    recorder.programChanges = 0;
    editor->getPresetBrowser().setVisible (false);
    editor->getPresetBrowser().onCancel();
    // Exactly one restore, carrying the snapshot's bytes; afterwards the snapshot is empty and the
    // auditioned program is −1.
    EXPECT_EQ (processor.restores, 1);
    EXPECT_EQ (processor.restored, before);
    EXPECT_EQ (stateOf (processor), before); // the state reads back byte for byte
    EXPECT_TRUE (soundOf (processor) == sound);
    // The host is told once that the program changed, along with the rollback.
    EXPECT_EQ (recorder.programChanges, 1);
    EXPECT_FALSE (editor->isAuditionActive());
    EXPECT_EQ (editor->getAuditionedProgram(), -1);
    EXPECT_TRUE (editor->getStateSnapshot().isEmpty());
    EXPECT_TRUE (editor->getDistanceSlider().isVisible());

    processor.removeListener (&recorder);
}

TEST (PluginEditorAudition, aVisitWithoutAPickNeverRestores)
{
    lyr::test::ScopedConfigHome home;
    CountingProcessor processor;
    processor.setEditorFactory (lyr::makeEditorFactory());

    struct Case
    {
        const char* how;
        std::function<void (VeloranOpalKeysPluginEditor&)> end;
    };

    // Four ways to leave the browser with nothing auditioned; none of them may call
    // setStateInformation.
    const Case cases[] = {
        { "cancel", [] (auto& e) { e.getPresetBrowser().onCancel(); } },
        { "confirm the playing preset", [&] (auto& e) { e.getPresetBrowser().onConfirm (processor.getCurrentProgram()); } },
        { "about overlay", [] (auto& e) { e.setAboutVisible (true); } },
        { "editor closed", [] (auto&) {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.how);
        // A new editor each round on the same processor, so the count builds up over all four
        // rounds and must still be 0.
        std::unique_ptr<VeloranOpalKeysPluginEditor> editor (dynamic_cast<VeloranOpalKeysPluginEditor*> (processor.createEditor()));
        editor->openPresetBrowser();
        ASSERT_TRUE (editor->getPresetBrowser().isVisible());
        c.end (*editor);
        // Destroying the editor is itself the "editor closed" case, and the count is read after
        // it.
        editor.reset();
        EXPECT_EQ (processor.restores, 0);
    }
}

TEST_F (PluginEditor, confirmingKeepsThePickAndTheNextVisitCapturesIt)
{
    auto& editor = open();
    harness.processor.setCurrentProgram (1);
    tick (16.0);

    editor.openPresetBrowser();
    editor.getPresetBrowser().onAudition (7);
    editor.getPresetBrowser().onConfirm (8); // a confirm of another program switches to it first
    EXPECT_EQ (harness.processor.getCurrentProgram(), 8);
    // The confirm clears the snapshot and ends the audition, keeping program 8.
    EXPECT_TRUE (editor.getStateSnapshot().isEmpty());
    EXPECT_FALSE (editor.isAuditionActive());

    editor.getPresetBrowser().setVisible (false);
    // Reopening takes a fresh snapshot of the current state, with 8 as the program the audition
    // starts from.
    editor.openPresetBrowser();
    EXPECT_EQ (editor.getStateSnapshot(), stateOf (harness.processor));
    EXPECT_EQ (editor.getAuditionedProgram(), 8);
}

TEST (PluginEditorAudition, closingTheEditorMidAuditionRestoresTheSoundFirst)
{
    // A harness of its own, so the program can be set before the editor opens.
    EditorHarness harness;
    harness.processor.setCurrentProgram (3);
    auto& editor = harness.open();
    const auto sound = soundOf (harness.processor);
    const auto before = stateOf (harness.processor);

    editor.openPresetBrowser();
    editor.getPresetBrowser().onAudition (6);
    ASSERT_EQ (harness.processor.getCurrentProgram(), 6);

    // Destroying the editor mid-audition restores the snapshot: the state bytes, every value and
    // program 3 all come back.
    harness.editor.reset();
    EXPECT_EQ (stateOf (harness.processor), before);
    EXPECT_TRUE (soundOf (harness.processor) == sound);
    EXPECT_EQ (harness.processor.getCurrentProgram(), 3);
}

TEST_F (PluginEditor, theAboutOverlayRollsBackAnAuditionAndHidesTheBrowser)
{
    auto& editor = open();
    harness.processor.setCurrentProgram (4);
    tick (16.0);
    const auto sound = soundOf (harness.processor);

    editor.openPresetBrowser();
    editor.getPresetBrowser().onAudition (10);
    // Opening the about overlay during an audition rolls the sound back to program 4 and hides the
    // browser, panel and slider; the language selector stays visible.
    editor.setAboutVisible (true);

    EXPECT_TRUE (soundOf (harness.processor) == sound);
    EXPECT_FALSE (editor.getPresetBrowser().isVisible());
    EXPECT_FALSE (editor.getControlPanel().isVisible());
    EXPECT_TRUE (editor.getLanguageSelector().isVisible());
    EXPECT_FALSE (editor.getDistanceSlider().isVisible());

    // Closing with the close box brings the panel and the slider back.
    harness.click (editor.getCloseBoxBounds().getCentre());
    EXPECT_FALSE (editor.isAboutVisible());
    EXPECT_TRUE (editor.getControlPanel().isVisible());
    EXPECT_TRUE (editor.getDistanceSlider().isVisible());
}

TEST_F (PluginEditor, theLogoAndThePresetFrameOpenTheirOverlays)
{
    auto& editor = open();

    harness.move (editor.getLogoHitBounds().getCentre());
    // Hovering over the logo sets hover target 1 before any click.
    EXPECT_EQ (editor.getHoverTarget(), 1);
    harness.click (editor.getLogoHitBounds().getCentre());
    EXPECT_TRUE (editor.isAboutVisible());

    harness.click (editor.getCloseBoxBounds().getCentre());
    // After the about overlay is closed, the preset frame opens the browser with no overlay left
    // showing.
    harness.click (editor.getPresetFrameBounds().getCentre());
    EXPECT_TRUE (editor.getPresetBrowser().isVisible());
    EXPECT_FALSE (editor.isAboutVisible());
}

//==============================================================================
TEST_F (PluginEditor, aNewWindowOfTheInstanceOpensOnThePageAndSectionsItShowedLast)
{
    using ParameterPage = lyr::ProductControlPanel::ParameterPage;
    auto& first = open();
    auto& firstPanel = first.getControlPanel();

    // The user goes to AMP / VOICE's second section, then to FX / OUTPUT's third, with
    // the tabs, and closes the window there.
    firstPanel.getTab (1).onClick();
    // Ticks past the 280 ms slide before choosing a section.
    tick (300.0);
    dynamic_cast<ParameterPage&> (firstPanel.getPage (1)).getSectionTab (1).onClick();
    firstPanel.getTab (4).onClick();
    dynamic_cast<ParameterPage&> (firstPanel.getPage (4)).getSectionTab (2).onClick();
    // The page and the sections outlive the editor; the checks below read them back from a new
    // window.
    harness.editor.reset();

    auto& editor = open();
    auto& panel = editor.getControlPanel();
    EXPECT_EQ (panel.getCurrentPage(), 4);
    EXPECT_EQ (dynamic_cast<ParameterPage&> (panel.getPage (4)).getSelectedSection(), 2);
    EXPECT_EQ (dynamic_cast<ParameterPage&> (panel.getPage (1)).getSelectedSection(), 1);
    EXPECT_EQ (dynamic_cast<ParameterPage&> (panel.getPage (2)).getSelectedSection(), 0);
    EXPECT_TRUE (panel.getTab (4).getToggleState());
    EXPECT_TRUE (dynamic_cast<ParameterPage&> (panel.getPage (4)).getSectionTab (2).getToggleState());

    // Open at once, as if it had never been closed: no slide, no fade, the page usable.
    EXPECT_FALSE (editor.getPanelTween().running);
    // 1.0 is the fully raised panel, reached without any tick.
    EXPECT_FLOAT_EQ (editor.getPanelTween().current, 1.0f);
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 280, 1000, 380));
    EXPECT_FLOAT_EQ (panel.getTransitionProgress(), 1.0f);
    EXPECT_FALSE (panel.hasTransitionSnapshot());
    EXPECT_TRUE (panel.getPage (4).isVisible());
    EXPECT_FLOAT_EQ (panel.getPage (4).getAlpha(), 1.0f);
    bool clicks = false, childClicks = false;
    // The page takes clicks for itself and for its children, so it can be used at once.
    panel.getPage (4).getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_TRUE (clicks && childClicks);
    EXPECT_FALSE (panel.getPage (0).isVisible());
    EXPECT_FALSE (editor.getDistanceSlider().isVisible());

    // Later changes slide as always: back to BASIC.
    panel.getTab (0).onClick();
    EXPECT_TRUE (editor.getPanelTween().running);
    tick (300.0);
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 430, 1000, 230));
    harness.editor.reset();

    // Left on BASIC, the next window opens on BASIC, its sections as they were.
    auto& third = open();
    EXPECT_EQ (third.getControlPanel().getCurrentPage(), 0);
    EXPECT_EQ (third.getPanelTween().current, 0.0f);
    EXPECT_TRUE (third.getDistanceSlider().isVisible());
    // A page's section survives both a change of page and a reopen.
    EXPECT_EQ (dynamic_cast<ParameterPage&> (third.getControlPanel().getPage (4)).getSelectedSection(), 2);

    // The place is the instance's, in memory: no settings file has been written, and
    // another instance opens on BASIC.
    EXPECT_FALSE (lyr::getUiSettingsFile().existsAsFile());
    // A second harness has its own processor, whose view memory was never touched.
    EditorHarness other;
    auto& otherEditor = other.open();
    EXPECT_EQ (otherEditor.getControlPanel().getCurrentPage(), 0);
    EXPECT_EQ (dynamic_cast<ParameterPage&> (otherEditor.getControlPanel().getPage (4)).getSelectedSection(), 0);
}

TEST_F (PluginEditor, aKeptPlaceOutOfRangeOpensOnTheNearestPageAndSection)
{
    // Written before opening; each value is clamped into range. Page 9 becomes 4, the last page.
    // Sections follow pages 0 to 4: −3 becomes 0, 7 becomes 1 (page 2's last section), 5 becomes
    // 0, and 99 becomes 3.
    auto& memory = harness.processor.getEditorViewMemory();
    memory.page = 9;
    memory.sections = { 0, -3, 7, 5, 99 };

    auto& editor = open();
    auto& panel = editor.getControlPanel();
    using ParameterPage = lyr::ProductControlPanel::ParameterPage;
    EXPECT_EQ (panel.getCurrentPage(), 4);
    EXPECT_EQ (dynamic_cast<ParameterPage&> (panel.getPage (1)).getSelectedSection(), 0);
    EXPECT_EQ (dynamic_cast<ParameterPage&> (panel.getPage (2)).getSelectedSection(), 1);
    EXPECT_EQ (dynamic_cast<ParameterPage&> (panel.getPage (3)).getSelectedSection(), 0); // the LFO page has none
    EXPECT_EQ (dynamic_cast<ParameterPage&> (panel.getPage (4)).getSelectedSection(), 3);
}

//==============================================================================
TEST_F (PluginEditor, twiceTheSizeDrawsTheSamePictureAtTwiceTheScale)
{
    auto& editor = open();
    harness.processor.setCurrentProgram (7);
    tick (16.0);

    // A scale of 1.0 gives the image the component's own pixel size: 1000 × 660 now, 2000 × 1320
    // after the resize.
    const auto small = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    editor.setSize (2000, 1320);
    ASSERT_EQ (editor.getWidth(), 2000);
    const auto large = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);

    // The larger picture, each 2 x 2 block averaged, against the smaller one. The
    // corner resizer is drawn in pixels, not design units: leave its corner out.
    const juce::Image::BitmapData a (small, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (large, juce::Image::BitmapData::readOnly);
    double error = 0.0;
    int count = 0;

    for (int y = 0; y < 660; ++y)
        for (int x = 0; x < 1000; ++x)
        {
            // Leaves out the bottom-right 40 × 40 pixels, where the corner resizer is drawn.
            if (x > 960 && y > 620)
                continue;

            const auto p = a.getPixelColour (x, y);
            float r = 0.0f, g = 0.0f, bl = 0.0f;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                {
                    const auto q = b.getPixelColour (2 * x + dx, 2 * y + dy);
                    r += q.getFloatRed() / 4.0f;
                    g += q.getFloatGreen() / 4.0f;
                    bl += q.getFloatBlue() / 4.0f;
                }

            error += std::abs (p.getFloatRed() - r) + std::abs (p.getFloatGreen() - g) + std::abs (p.getFloatBlue() - bl);
            // Three channels per pixel, so the mean below is taken per channel.
            count += 3;
        }

    EXPECT_LT (error / count, 0.01); // under 1 % of full scale on average

    // Exact colours where the design has flat paint: the top bar and the empty panel.
    struct Point
    {
        float x, y;
    };
    for (const auto design : { Point { 300.0f, 5.0f }, Point { 700.0f, 50.0f }, Point { 500.0f, 600.0f }, Point { 50.0f, 500.0f } })
    {
        SCOPED_TRACE (juce::String (design.x) + ", " + juce::String (design.y));
        // The design points are truncated: (300, 5) in the small picture is compared with (600,
        // 10) in the large one.
        EXPECT_EQ (a.getPixelColour ((int) design.x, (int) design.y).getARGB(),
                   b.getPixelColour ((int) (2.0f * design.x), (int) (2.0f * design.y)).getARGB());
    }
}

// The frames repaint only the keyboard area while notes play: that repaint must leave
// the pixels a full paint leaves there, for every skin, at scales that put the area's
// edges between pixels, with keys lit and the lamp on. It starts from a colour the
// window never draws, so anything it leaves out shows. The one allowance is JUCE's own:
// its rasteriser clamps the edges beyond the clip's sides to the clip's first and last
// columns, so a shape crossing a side may come out a level off there.
TEST_F (PluginEditor, aKeyboardRepaintLeavesWhatAFullPaintLeavesThere)
{
    auto& editor = open();
    // Note activity in the processor is what drives the lit keys and the lamp.
    auto& activity = harness.processor.getNoteActivity();

    struct Case
    {
        int program, width, height;
        bool chord;
    };

    // Every program's skin at the design size, one case without a chord, and sizes whose scales
    // (1.273, 0.5, 1.5) put the area's edges between pixels.
    const Case cases[] = { { 0, 1000, 660, true }, { 6, 1000, 660, true }, { 8, 1000, 660, true }, { 10, 1000, 660, true }, { 0, 1000, 660, false }, { 10, 1273, 840, true }, { 8, 500, 330, true }, { 6, 1500, 990, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.program) + " at " + juce::String (c.width) + "x" + juce::String (c.height)
                      + (c.chord ? " with a chord" : ""));
        harness.processor.setCurrentProgram (c.program);
        editor.setSize (c.width, c.height);

        if (c.chord)
            for (int note = 48; note < 68; note += 2)
                activity.updateNote (note, 1u, true, ManualClock::time());

        // Four 16 ms frames, so key levels and the lamp have moved before the paints.
        for (int step = 0; step < 4; ++step)
            tick (16.0);

        juce::Image full (juce::Image::ARGB, c.width, c.height, true, juce::SoftwareImageType());
        {
            juce::Graphics g (full);
            editor.paintEntireComponent (g, true);
        }

        // The keyboard area grown by 3 design units and turned into pixels; this is the clip, and
        // the comparison covers only it.
        const auto area = editor.designToScreen (editor.getKeyboardArea().expanded (3.0f));
        juce::Image repaint (juce::Image::ARGB, c.width, c.height, true, juce::SoftwareImageType());
        {
            juce::Graphics g (repaint);
            g.fillAll (juce::Colour (0xffff00ffu));
            g.reduceClipRegion (area);
            editor.paintEntireComponent (g, true);
        }

        const juce::Image::BitmapData a (full, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData b (repaint, juce::Image::BitmapData::readOnly);
        int differing = 0;
        juce::String first;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto p = a.getPixelColour (x, y), q = b.getPixelColour (x, y);
                const int distance = std::max ({ std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                                 std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()) });
                // Only the clip's first and last columns may differ, by one level; every other
                // pixel must match exactly.
                const bool side = x == area.getX() || x == area.getRight() - 1;

                // The first mismatch's place and colours are kept for the message; later ones are
                // only counted.
                if (distance > (side ? 1 : 0) && differing++ == 0)
                    first = juce::String (x) + "," + juce::String (y) + ": " + p.toDisplayString (true) + " against "
                        + q.toDisplayString (true);
            }

        EXPECT_EQ (differing, 0) << "first at " << first;
        // All notes are released, so the next case starts with no key lit.
        activity.releaseAll (ManualClock::time());
    }
}

//==============================================================================
namespace
{
struct RecordingLauncher : lyr::ILinkLauncher
{
    // Records each URL instead of opening it.
    void open (const juce::String& url) override { opened.add (url); }
    juce::StringArray opened;
};

struct ScopedLauncher
{
    // Installs the recorder for this scope; the destructor sets the launcher back to null.
    explicit ScopedLauncher (lyr::ILinkLauncher& launcher) { lyr::setLinkLauncherForTesting (&launcher); }
    ~ScopedLauncher() { lyr::setLinkLauncherForTesting (nullptr); }
};
} // namespace

TEST_F (PluginEditor, aLinkOpensOnlyOnAClickThatStaysOnIt)
{
    auto& editor = open();
    RecordingLauncher launcher;
    ScopedLauncher installed (launcher);

    editor.setAboutVisible (true);
    const lyr::AboutLinkArea* area = nullptr;
    // The loop keeps overwriting area, so it ends on the first link of the last paragraph that has
    // links.
    for (const auto& paragraph : editor.getAboutPage().paragraphs)
        if (! paragraph.linkAreas.empty())
            area = &paragraph.linkAreas.front();
    ASSERT_NE (area, nullptr);

    const auto on = area->bounds.getCentre();
    EXPECT_EQ (editor.getAboutLinkAt (on), area->url);

    harness.press (on);
    // A release half a unit away still counts as a click, so the URL is opened once.
    harness.release (on + juce::Point<float> (0.0f, 0.5f));
    EXPECT_EQ (launcher.opened, juce::StringArray (area->url));

    // Released six or more units away: no click, even on the same link.
    harness.press (on);
    harness.release (on + juce::Point<float> (6.0f, 0.0f));
    EXPECT_EQ (launcher.opened.size(), 1);

    // Off the about page no link is found.
    editor.setAboutVisible (false);
    // With the overlay hidden, the same point finds no link.
    EXPECT_TRUE (editor.getAboutLinkAt (on).isEmpty());
}

TEST_F (PluginEditor, theControlPanelKnowsWhereTheSpeakerPairsAre)
{
    // The factory project's responses, after "identity": "1", "1f", "2", "2f".
    EXPECT_EQ (open().getControlPanel().getSpeakerPairIndices(), (std::array<int, 4> { 1, 2, 3, 4 }));
}

TEST (PluginEditorSpeakers, thePairIndicesDoNotDependOnWhetherTheHostPrepared)
{
    EditorHarness harness;
    // Prepared before the editor opens; the indices must match those of an unprepared processor.
    harness.processor.prepareToPlay (48000.0, 256);
    harness.processor.setCurrentProgram (3);
    EXPECT_EQ (harness.open().getSpeakerPairIndices(), (std::array<int, 4> { 1, 2, 3, 4 }));
    harness.processor.releaseResources();
}

//==============================================================================
TEST_F (PluginEditor, aLanguagePickSwitchesEverythingAtOnceAndIsSaved)
{
    auto& editor = open();
    editor.setAboutVisible (true);
    ASSERT_TRUE (editor.getLanguageSelector().isVisible());

    editor.getLanguageSelector().getChoice (lyr::UiLanguage::Japanese).triggerClick();
    // triggerClick delivers the click through the message queue, so the loop runs briefly for it
    // to arrive.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    EXPECT_EQ (editor.getUiLookAndFeel().currentLanguage, lyr::UiLanguage::Japanese);
    EXPECT_TRUE (editor.getLanguageSelector().getChoice (lyr::UiLanguage::Japanese).getToggleState());
    EXPECT_FALSE (editor.getLanguageSelector().getChoice (lyr::UiLanguage::English).getToggleState());
    EXPECT_EQ (editor.getAboutPage().layoutLanguage, lyr::UiLanguage::Japanese);
    // Reading the preference back shows the pick was saved as well as applied.
    EXPECT_EQ (lyr::loadUiLanguagePreference(), lyr::UiLanguage::Japanese);

    // A new window starts in the saved language.
    harness.editor.reset();
    EXPECT_EQ (open().getUiLookAndFeel().currentLanguage, lyr::UiLanguage::Japanese);
}
