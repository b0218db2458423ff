#include "editor/widgets/DoubleClickValueEditor.h"

#include "editor/widgets/ParameterValueText.h"

#include <cmath>
#include <utility>

namespace lyr
{
namespace
{
// Pixels a press must travel before it counts as a drag, so a click that jitters
// still opens no gesture.
constexpr float dragThreshold = 3.0f;

// Pixels that sweep the whole range at normal sensitivity.
constexpr float pixelsPerRange = 240.0f;

float dragSensitivity (const juce::ModifierKeys& mods) noexcept
{
    if (mods.isShiftDown())
        return 0.1f;

    return mods.isCtrlDown() ? 4.0f : 1.0f;
}
} // namespace

DoubleClickValueEditor::DoubleClickValueEditor()
{
    setReadOnly (true);
    setWantsKeyboardFocus (false);
    setCaretVisible (false);

    // A click or a drag on the value moves no keyboard focus: JUCE would hand it to the
    // first component around that takes it (a page tab) and take the window's keys
    // from the host for it. Only the double-click that starts typing borrows them, so
    // the window they came from is known and gets them back.
    setMouseClickGrabsKeyboardFocus (false);
}

DoubleClickValueEditor::~DoubleClickValueEditor()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    endDrag();
    returnKeys();
}

void DoubleClickValueEditor::configure (juce::RangedAudioParameter& parameterToDrag, const juce::String& id,
                                        std::function<void()> dragCallback)
{
    parameter = &parameterToDrag;
    binding.emplace (parameterToDrag);
    parameterId = id;
    onDragChange = std::move (dragCallback);
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
}

void DoubleClickValueEditor::setValueText (const juce::String& text)
{
    if (getText() == text)
        return;

    setText (text, juce::dontSendNotification);
    setCaretPosition (0);
}

void DoubleClickValueEditor::endDrag()
{
    if (gestureOpen && binding.has_value())
        binding->end();

    gestureOpen = false;
    dragging = false;
}

void DoubleClickValueEditor::mouseDown (const juce::MouseEvent& event)
{
    if (editing)
    {
        WheelValueEditor::mouseDown (event);
        return;
    }

    if (! event.mods.isLeftButtonDown() || parameter == nullptr)
        return;

    // A press left open by a lost mouse-up must not leave its gesture behind.
    endDrag();
    dragging = true;
    dragStartY = lastDragY = event.position.y;
    dragValue = parameter->getValue();
}

void DoubleClickValueEditor::mouseDrag (const juce::MouseEvent& event)
{
    if (editing)
    {
        WheelValueEditor::mouseDrag (event);
        return;
    }

    if (! dragging || parameter == nullptr)
        return;

    const float y = event.position.y;

    if (! gestureOpen)
    {
        if (std::abs (y - dragStartY) < dragThreshold)
            return;

        binding->begin();
        gestureOpen = true;
    }

    const float delta = lastDragY - y;
    lastDragY = y;
    dragValue = juce::jlimit (0.0f, 1.0f, dragValue + dragSensitivity (event.mods) * delta / pixelsPerRange);

    const auto& range = parameter->getNormalisableRange();
    float plain = range.snapToLegalValue (range.convertFrom0to1 (dragValue));

    // One quantisation level is no level at all: the value goes from continuous
    // straight to two.
    if (const float above = displayOf (*parameter, parameterId).smallestAboveZero;
        above > 0.0f && plain > 0.0f && plain < above)
        plain = delta > 0.0f ? above : 0.0f;

    const float normalised = parameter->convertTo0to1 (plain);

    if (normalised != parameter->getValue())
    {
        binding->setWithinGesture (normalised);

        if (onDragChange != nullptr)
            onDragChange();
    }
}

void DoubleClickValueEditor::mouseUp (const juce::MouseEvent& event)
{
    if (editing)
    {
        WheelValueEditor::mouseUp (event);
        return;
    }

    endDrag();
}

void DoubleClickValueEditor::mouseDoubleClick (const juce::MouseEvent&)
{
    if (editing)
        return;

    endDrag();
    startEdit();
}

void DoubleClickValueEditor::startEdit()
{
    editing = true;
    setReadOnly (false);
    setWantsKeyboardFocus (true);
    setCaretVisible (true);
    setMouseCursor (juce::MouseCursor::IBeamCursor);

    // The window takes the keys first: JUCE focuses a component only in a window
    // that has them.
    if (auto* peer = getPeer())
        keyLoan = getWindowKeyFocus().take (peer->getNativeHandle());

    juce::Desktop::getInstance().addFocusChangeListener (this);
    grabKeyboardFocus();
    selectAll();
    repaint();
}

void DoubleClickValueEditor::finishEdit()
{
    if (! editing)
        return;

    editing = false;
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    setReadOnly (true);
    setCaretVisible (false);
    setWantsKeyboardFocus (false);
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    setCaretPosition (0);

    if (onCommit != nullptr)
        onCommit();

    giveAwayKeyboardFocus();
    returnKeys();
    repaint();
}

void DoubleClickValueEditor::globalFocusChanged (juce::Component* focusedComponent)
{
    // Any change that took the focus from the field ended the edit (focusLost): one
    // that finds the field still editing was JUCE's silent hand-over on a window's
    // focus gain, and the keys belong here.
    if (editing && focusedComponent != nullptr && focusedComponent != this && isShowing())
        grabKeyboardFocus();
}

void DoubleClickValueEditor::returnKeys()
{
    if (auto loan = std::exchange (keyLoan, std::nullopt))
        getWindowKeyFocus().giveBack (*loan);
}

void DoubleClickValueEditor::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (wheel.deltaY == 0.0f || wheel.isInertial)
        return;

    endDrag();
    finishEdit();
    WheelValueEditor::mouseWheelMove (event, wheel);
}

bool DoubleClickValueEditor::keyPressed (const juce::KeyPress& key)
{
    if (! editing)
        return false;

    const auto mods = key.getModifiers();

    if (key.getKeyCode() == juce::KeyPress::returnKey && ! mods.isShiftDown() && ! mods.isCtrlDown()
        && ! mods.isAltDown())
    {
        finishEdit();
        return true;
    }

    return WheelValueEditor::keyPressed (key);
}

void DoubleClickValueEditor::focusLost (FocusChangeType cause)
{
    WheelValueEditor::focusLost (cause);
    finishEdit();
}

void DoubleClickValueEditor::visibilityChanged()
{
    WheelValueEditor::visibilityChanged();

    if (! isShowing())
        finishEdit();
}
} // namespace lyr
