// The keyboard focus a value field borrows for its window: a host may keep the keys on
// a window of its own (Ardour does), so a field that starts typing takes them for the
// plug-in's window and gives them back when the typing ends, however it ends; nothing
// else asks for them. The X11 lender itself: X11WindowKeyFocusTest.cpp.

#include "editor/window/WindowKeyFocus.h"
#include "editor/widgets/DoubleClickValueEditor.h"
#include "support/ChoiceWidgetStage.h"
#include "support/DisplayFocusLock.h"
#include "support/EditorHarness.h"
#include "support/ParameterGestureLog.h"
#include "support/ValueEditorInput.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace
{
// Records what the fields ask of the desktop, and lends as if the keys moved.
struct FocusProbe : lyr::IWindowKeyFocus
{
    lyr::KeyFocusLoan take (void* nativeWindow) override
    {
        lyr::KeyFocusLoan loan;
        loan.window = (std::uintptr_t) nativeWindow;
        loan.previous = hostWindow;
        loan.taken = true;
        taken.push_back (loan.window);
        return loan;
    }

    void giveBack (const lyr::KeyFocusLoan& loan) override
    {
        givenBack.push_back (loan.window);
        returnedTo.push_back (loan.previous);
    }

    static constexpr std::uintptr_t hostWindow = 0x4242;
    std::vector<std::uintptr_t> taken, givenBack, returnedTo;
};

struct ScopedFocus
{
    explicit ScopedFocus (lyr::IWindowKeyFocus& focus) { lyr::setWindowKeyFocusForTesting (&focus); }
    ~ScopedFocus() { lyr::setWindowKeyFocusForTesting (nullptr); }
};

juce::Component* findById (juce::Component& root, const juce::String& id)
{
    if (root.getComponentID() == id)
        return &root;

    for (auto* child : root.getChildren())
        if (auto* found = findById (*child, id))
            return found;

    return nullptr;
}

void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

std::uintptr_t windowOf (juce::Component& component)
{
    auto* peer = component.getPeer();
    return peer != nullptr ? (std::uintptr_t) peer->getNativeHandle() : 0;
}

// The plug-in's window on the display, with the BASIC page's Mix knob under test.
class OnScreenEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! lyr::test::hasDisplay())
            GTEST_SKIP() << "needs an X display to open a window (run under xvfb-run -a)";

        auto& editor = harness.open();
        editor.addToDesktop (0);
        editor.setVisible (true);
        pump (20);
        field = dynamic_cast<lyr::DoubleClickValueEditor*> (findById (editor, "lyr-basic-speaker-mix-value"));
        ASSERT_NE (field, nullptr);
        ASSERT_NE (windowOf (editor), 0u);
    }

    void TearDown() override
    {
        if (harness.editor != nullptr)
            harness.editor->removeFromDesktop();
    }

    lyr::test::ScopedDisplayFocusLock focusLock;
    FocusProbe probe;
    ScopedFocus scoped { probe };
    lyr::test::EditorHarness harness;
    lyr::DoubleClickValueEditor* field = nullptr;
};
} // namespace

TEST_F (OnScreenEditor, typingInAKnobsFieldTakesTheKeysForThePluginsWindowAndGivesThemBack)
{
    const auto window = windowOf (*harness.editor);

    lyr::test::doubleClick (*field, { 20.0f, 5.0f });
    ASSERT_TRUE (field->isEditing());
    EXPECT_EQ (probe.taken, std::vector<std::uintptr_t> { window });
    EXPECT_TRUE (field->hasKeyboardFocus (false));
    EXPECT_TRUE (probe.givenBack.empty());

    lyr::test::typeKeys (*field, "0.5");
    lyr::test::pressReturn (*field);

    auto* mix = harness.processor.getParameterTree().getParameter ("irWet");
    EXPECT_NEAR (mix->convertFrom0to1 (mix->getValue()), 0.5f, 1.0e-6f);
    EXPECT_FALSE (field->isEditing());
    EXPECT_EQ (probe.givenBack, std::vector<std::uintptr_t> { window });
    EXPECT_EQ (probe.returnedTo, std::vector<std::uintptr_t> { FocusProbe::hostWindow });
    EXPECT_EQ (probe.taken.size(), 1u);
}

TEST_F (OnScreenEditor, whenTheWindowGetsTheKeysBackTheFieldKeepsThemAndTypingArrives)
{
    // As under a window manager in Ardour: a click lands on the BASIC tab's way (JUCE
    // focuses it), the desktop then moves the keys to the host's window and back to
    // the plug-in's after the double-click. On getting them back JUCE's peer hands the
    // focus to the tab it remembers, without telling the field.
    auto* peer = harness.editor->getPeer();
    auto& tab = harness.editor->getControlPanel().getTab (0);
    tab.grabKeyboardFocus();
    ASSERT_TRUE (tab.hasKeyboardFocus (false));
    peer->handleFocusLoss();

    lyr::test::doubleClick (*field, { 20.0f, 5.0f });
    ASSERT_TRUE (field->isEditing());
    ASSERT_TRUE (field->hasKeyboardFocus (false));

    peer->handleFocusGain();
    EXPECT_TRUE (tab.hasKeyboardFocus (false)); // JUCE's hand-over
    pump (50);
    EXPECT_TRUE (field->hasKeyboardFocus (false));
    EXPECT_TRUE (field->isEditing());

    // Keys as the window receives them.
    for (const auto c : juce::String ("0.5"))
        peer->handleKeyPress (juce::KeyPress ((int) c, {}, c));
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey, {}, 0));

    auto* mix = harness.processor.getParameterTree().getParameter ("irWet");
    EXPECT_NEAR (mix->convertFrom0to1 (mix->getValue()), 0.5f, 1.0e-6f);
    EXPECT_FALSE (field->isEditing());
    EXPECT_EQ (probe.givenBack.size(), 1u);
}

TEST_F (OnScreenEditor, everyWayAnEditEndsGivesTheKeysBackOnce)
{
    const auto window = windowOf (*harness.editor);
    const std::vector<std::uintptr_t> once { window };

    // Something else in the window that takes the focus when clicked.
    juce::Component elsewhere;
    elsewhere.setWantsKeyboardFocus (true);
    elsewhere.setBounds (0, 0, 10, 10);
    harness.editor->addAndMakeVisible (elsewhere);

    struct Case
    {
        const char* how;
        std::function<void (lyr::DoubleClickValueEditor&)> end;
    };

    const Case cases[] = {
        { "Return", [] (auto& f) { lyr::test::pressReturn (f); } },
        { "a wheel step", [] (auto& f) {
             f.mouseWheelMove (lyr::test::mouseEventAt (f, { 20.0f, 5.0f }, {}), lyr::test::wheelNotch (0.25f));
         } },
        { "the focus going elsewhere", [&elsewhere] (auto&) { elsewhere.grabKeyboardFocus(); } },
        { "the field hidden", [] (auto& f) { f.setVisible (false); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.how);
        probe.taken.clear();
        probe.givenBack.clear();
        field->setVisible (true);

        lyr::test::doubleClick (*field, { 20.0f, 5.0f });
        ASSERT_TRUE (field->isEditing());
        lyr::test::doubleClick (*field, { 20.0f, 5.0f }); // a second one while typing asks nothing more
        EXPECT_EQ (probe.taken, once);

        c.end (*field);
        EXPECT_FALSE (field->isEditing());
        EXPECT_EQ (probe.givenBack, once);
    }

    field->setVisible (true);
    harness.editor->removeChildComponent (&elsewhere);
}

TEST_F (OnScreenEditor, closingTheWindowWhileTypingGivesTheKeysBack)
{
    const auto window = windowOf (*harness.editor);
    lyr::test::doubleClick (*field, { 20.0f, 5.0f });
    ASSERT_TRUE (field->isEditing());

    harness.editor->removeFromDesktop();
    harness.editor.reset();

    EXPECT_EQ (probe.taken, std::vector<std::uintptr_t> { window });
    EXPECT_EQ (probe.givenBack, std::vector<std::uintptr_t> { window });
}

TEST_F (OnScreenEditor, aClickOnTheFieldThroughTheWindowMovesNoFocus)
{
    // Through the window's own mouse handling, where JUCE moves the focus on a click.
    auto* peer = harness.editor->getPeer();
    const auto at = harness.editor->getLocalPoint (field, juce::Point<float> { 20.0f, 5.0f });
    const auto focusedBefore = juce::Component::getCurrentlyFocusedComponent();
    auto time = juce::Time::currentTimeMillis();

    for (const int buttons : { (int) juce::ModifierKeys::leftButtonModifier, 0 })
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys (buttons),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                time++);

    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), focusedBefore);
    EXPECT_FALSE (field->isEditing());
    EXPECT_TRUE (probe.taken.empty());
}

TEST_F (OnScreenEditor, draggingClickingAndTheWheelOnTheFieldAskForNoKeys)
{
    lyr::test::dragBy (*field, { 20.0f, 5.0f }, -30.0f);
    field->mouseDown (lyr::test::mouseEventAt (*field, { 20.0f, 5.0f }));
    field->mouseUp (lyr::test::mouseEventAt (*field, { 20.0f, 5.0f }));
    field->mouseWheelMove (lyr::test::mouseEventAt (*field, { 20.0f, 5.0f }, {}), lyr::test::wheelNotch (0.25f));

    EXPECT_TRUE (probe.taken.empty());
    EXPECT_TRUE (probe.givenBack.empty());
}

TEST (WindowKeyFocus, aFieldWithoutAWindowEditsWithoutAskingForKeys)
{
    FocusProbe probe;
    ScopedFocus scoped { probe };
    lyr::test::ProcessorUnderTest host;
    lyr::DoubleClickValueEditor field;
    field.configure (host.parameter ("irWet"), "irWet", {});
    field.setBounds (0, 0, 80, 20);

    lyr::test::doubleClick (field, { 20.0f, 5.0f });
    EXPECT_TRUE (field.isEditing());
    lyr::test::pressReturn (field);

    EXPECT_TRUE (probe.taken.empty());
    EXPECT_TRUE (probe.givenBack.empty());
}
