#pragma once

#include "editor/widgets/ParameterBinding.h"
#include "editor/widgets/WheelValueEditor.h"
#include "editor/window/WindowKeyFocus.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>

namespace lyr
{
// A parameter's value text. Idle it is read-only and a drag surface: a vertical drag
// moves the parameter (240 pixels sweep the range, 2400 with shift, 60 with ctrl),
// and the change gesture opens only once the pointer has moved 3 pixels, so a plain
// click tells the host nothing. A double-click turns it into a text field; the edit
// ends on Return, focus loss, hiding or a wheel event, and every end hands the text
// to `onCommit` (there is no cancel: the owner restores text that does not parse).
// While it edits, its window holds the desktop's keyboard focus (IWindowKeyFocus):
// a host that keeps the keys on its own window otherwise never lets them reach the
// field; the keys go back where they were when the edit ends. While it edits it also
// keeps JUCE's keyboard focus: when its window gets the keys back, JUCE hands the focus
// to the component that had it when the window last lost them, without telling the
// field (ComponentPeer::handleFocusGain), and the field takes it back.
//
// Threads: message thread only.
class DoubleClickValueEditor : public WheelValueEditor,
                               private juce::FocusChangeListener
{
public:
    DoubleClickValueEditor();
    ~DoubleClickValueEditor() override;

    // Runs whenever an edit ends; the owner reads the text and writes the parameter.
    std::function<void()> onCommit;

    // Makes the text drag `parameter` (borrowed; it must outlive this editor).
    // `dragCallback` runs after each drag step that changed the parameter.
    void configure (juce::RangedAudioParameter& parameter, const juce::String& parameterId,
                    std::function<void()> dragCallback);

    // Runs after a drag step changed the parameter.
    std::function<void()> onDragChange;

    // Ends text editing and commits; nothing when not editing. Owners call it before
    // a wheel step so the step starts from the typed value.
    void finishEdit();

    // Shows an owner's value text (no change message) when it differs, scrolled to its
    // start: a value a shade wider than the box loses the end of its unit, not its
    // first digit.
    void setValueText (const juce::String& text);

    bool isEditing() const noexcept { return editing; }
    bool isDragging() const noexcept { return dragging; }

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusLost (FocusChangeType cause) override;
    void visibilityChanged() override;

private:
    void startEdit();
    void endDrag();
    void returnKeys();
    void globalFocusChanged (juce::Component* focusedComponent) override;

    juce::RangedAudioParameter* parameter = nullptr;
    std::optional<ParameterBinding> binding; // set with the parameter
    juce::String parameterId;

    float dragStartY = 0.0f;
    float lastDragY = 0.0f;
    float dragValue = 0.0f;

    bool dragging = false;
    bool gestureOpen = false;
    bool editing = false;
    std::optional<KeyFocusLoan> keyLoan; // while editing, when the window took the keys

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DoubleClickValueEditor)
};
} // namespace lyr
