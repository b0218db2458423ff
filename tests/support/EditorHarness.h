#pragma once

#include "editor/EditorWindowFactory.h"
#include "editor/VeloranOpalKeysPluginEditor.h"
#include "support/ScopedConfigHome.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

namespace lyr::test
{
// A mouse event at `position` (component pixels) for handlers called directly.
inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position,
                                      juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             mods,
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &component,
             &component,
             now,
             position,
             now,
             1,
             false };
}

// A clock the tests move by hand, for the editor's tween and key animations.
struct ManualClock
{
    static double& time()
    {
        static double value = 1.0e6;
        return value;
    }

    static double read() { return time(); }
};

// The processor as a host holds it, with the editor made through the installed
// factory, in a private settings folder.
struct EditorHarness
{
    ScopedConfigHome configHome;
    VeloranOpalKeysAudioProcessor processor;
    std::unique_ptr<VeloranOpalKeysPluginEditor> editor;

    EditorHarness() { processor.setEditorFactory (lyr::makeEditorFactory()); }

    ~EditorHarness() { editor.reset(); }

    VeloranOpalKeysPluginEditor& open()
    {
        editor.reset (dynamic_cast<VeloranOpalKeysPluginEditor*> (processor.createEditor()));
        return *editor;
    }

    // Design point -> component pixels at the editor's current size.
    juce::Point<float> toScreen (juce::Point<float> design) const
    {
        return { design.x * (float) editor->getWidth() / 1000.0f, design.y * (float) editor->getHeight() / 660.0f };
    }

    void press (juce::Point<float> design) { editor->mouseDown (mouseEventAt (*editor, toScreen (design))); }
    void drag (juce::Point<float> design) { editor->mouseDrag (mouseEventAt (*editor, toScreen (design))); }
    void release (juce::Point<float> design) { editor->mouseUp (mouseEventAt (*editor, toScreen (design))); }
    void move (juce::Point<float> design) { editor->mouseMove (mouseEventAt (*editor, toScreen (design), {})); }

    void click (juce::Point<float> design)
    {
        press (design);
        release (design);
    }

    // A design point over `note` on the active skin, if the skin has that key.
    std::optional<juce::Point<float>> pointOnKey (int note) const
    {
        const auto area = editor->getKeyboardArea();
        const auto& skin = editor->getActiveSkin();

        for (float y = area.getBottom() - 2.0f; y > area.getY(); y -= 2.0f)
            for (float x = area.getX(); x < area.getRight(); x += 1.0f)
                if (skin.hitTestKey ({ x, y }, area).note == note)
                    return juce::Point<float> { x, y };

        return std::nullopt;
    }
};
} // namespace lyr::test
