/*
 * Keys jump straight between 0 and 1: stepping applies each note event due by now and says whether
 * any came.
 */
#include "editor/KeyboardAnimation.h"

namespace lyr
{
float KeyAnimation::valueAt (double) const noexcept { return down ? 1.0f : 0.0f; }
float lampAmountAfter (double) noexcept { return 0.0f; }
void resetKeyAnimations (KeyboardAnimationState&, NoteActivityState&, double) noexcept {}
bool stepKeyAnimations (KeyboardAnimationState& state, NoteActivityState& activity, double nowMs) noexcept
{
    NoteEvent e;
    bool changed = false;
    while (activity.popEventDueBy (nowMs, e))
    {
        // Key values are indexed by note number, so notes must lie in 0 to 127.
        state.keyValues[(size_t) e.note] = e.on ? 1.0f : 0.0f;
        changed = true;
    }
    return changed;
}
} // namespace lyr
