/*
 * A preset browser that shows or hides itself and tracks the current program; it takes keyboard
 * focus, and cancelling hides it before calling onCancel, if set.
 */
#include "editor/PresetBrowserComponent.h"

namespace lyr
{
PresetBrowserComponent::PresetBrowserComponent (LyrLookAndFeel& laf) : lookAndFeel (laf) { setWantsKeyboardFocus (true); }
void PresetBrowserComponent::setCatalog (const PresetCatalog& c) { catalog = c; }
void PresetBrowserComponent::open (int program, int)
{
    currentProgram = program;
    setVisible (true);
}
void PresetBrowserComponent::setCurrentProgram (int program) { currentProgram = program; }
void PresetBrowserComponent::clearHover() {}
void PresetBrowserComponent::cancel()
{
    setVisible (false);
    if (onCancel)
        onCancel();
}
} // namespace lyr
