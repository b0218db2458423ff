#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace lyr
{
// What the control panel asks of every page it shows. A page knows nothing of the
// panel that holds it, so the pages build without the panel's header.
//
// Threads: message thread only.
class IControlPanelPage : public juce::Component
{
public:
    // Brings the page's controls in step with the parameter tree; cheap when nothing changed.
    virtual void refreshFromParameters() = 0;

    // True while something on the page moves by itself (a live curve with voices).
    virtual bool needsContinuousRepaint() { return false; }
};
} // namespace lyr
