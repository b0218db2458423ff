#include "editor/widgets/DesktopMousePolling.h"

#include <juce_gui_basics/juce_gui_basics.h>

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
