/*
 * Holds one instance of each of four standard cursor shapes in a JUCE singleton that JUCE deletes
 * at shutdown. keepStandardCursors only creates that singleton on its first call; later calls find
 * the existing instance.
 */
#include "editor/widgets/StandardCursors.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace lyr
{
namespace
{
class KeptCursors final : private juce::DeletedAtShutdown
{
public:
    KeptCursors() = default;

    // Made after the X connection, so JUCE's shutdown deletes it first.
    ~KeptCursors() override { clearSingletonInstance(); }

    // Made once with the instance; holding these objects keeps each shape alive while any
    // component stops using it.
    const std::array<juce::MouseCursor, 4> cursors { juce::MouseCursor (juce::MouseCursor::IBeamCursor),
                                                     juce::MouseCursor (juce::MouseCursor::PointingHandCursor),
                                                     juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor),
                                                     juce::MouseCursor (juce::MouseCursor::BottomRightCornerResizeCursor) };

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (KeptCursors)
};

JUCE_IMPLEMENT_SINGLETON (KeptCursors)
} // namespace

void keepStandardCursors()
{
    KeptCursors::getInstance();
}
} // namespace lyr
