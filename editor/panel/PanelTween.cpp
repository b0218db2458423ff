/*
 * Runs the control panel's eased slide: retarget starts a slide from wherever the panel stands,
 * update advances it by wall-clock time over durationMs, and settle jumps straight to rest.
 */
#include "editor/panel/PanelTween.h"

#include <algorithm>

namespace lyr
{
float smootherstep (float x) noexcept
{
    const float c = std::clamp (x, 0.0f, 1.0f);
    return std::clamp (c * c * c * (c * (6.0f * c - 15.0f) + 10.0f), 0.0f, 1.0f);
}

bool PanelTween::update (double nowMs) noexcept
{
    if (! running)
        return false;

    // Linear progress through the slide, eased afterwards: 140 ms into the 280 ms slide gives t
    // 0.5, smootherstep(0.5) = 0.5, so current is halfway.
    const auto t = (float) std::clamp ((nowMs - startTime) / durationMs, 0.0, 1.0);
    eased = smootherstep (t);
    current = from + (to - from) * eased;

    if (t >= 1.0f)
    {
        // Snaps exactly onto the target so no rounding residue is left at rest.
        current = to;
        running = false;
    }

    return true;
}

void PanelTween::settle (float position) noexcept
{
    from = current = to = position;
    eased = 1.0f;
    running = false;
}

bool PanelTween::retarget (float target, double nowMs) noexcept
{
    // Asking again for the target already in flight does not restart the clock.
    if (running && target == to)
        return false;

    from = current;
    to = target;
    startTime = nowMs;

    if (from == to)
    {
        eased = 1.0f;
        running = false;
        return false;
    }

    eased = 0.0f;
    running = true;
    return true;
}
} // namespace lyr
