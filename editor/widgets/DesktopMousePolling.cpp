#include "editor/widgets/DesktopMousePolling.h"

#include "processor/JuceInternals.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <type_traits>

// The cast below reinterprets silently where the base is gone.
static_assert (std::is_base_of_v<juce::Timer, juce::Desktop>, "juce::Desktop no longer polls through a juce::Timer base");

namespace lyr
{
void stopDesktopMousePolling()
{
    // The polling timer is the Desktop's private juce::Timer base, which JUCE offers no
    // call to stop; a C-style cast is the one conversion the language allows to an
    // inaccessible base.
    auto& polling = (juce::Timer&) juce::Desktop::getInstance();
    polling.stopTimer();
}
} // namespace lyr
