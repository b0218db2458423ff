#pragma once

namespace lyr
{
// 6x^5 - 15x^4 + 10x^3 on 0..1: starts and ends with zero speed and zero acceleration,
// so the panel neither jerks into motion nor bumps at rest.
float smootherstep (float x) noexcept;

// The control panel's slide between the BASIC page (0) and an advanced page (1).
// Message thread only: the editor's frames and its page-change handler.
struct PanelTween
{
    static constexpr double durationMs = 280.0;

    double startTime = 0.0;
    float from = 0.0f;
    float current = 0.0f;
    float to = 0.0f;
    float eased = 1.0f;
    bool running = false;

    // Moves `current` to where the tween stands at `nowMs`; true while it runs.
    bool update (double nowMs) noexcept;

    // At rest at `position` at once, without a slide (a window that opens on a page).
    void settle (float position) noexcept;

    // Heads for `target` from wherever the panel stands now, unless it already runs
    // towards it. True when a new slide began.
    bool retarget (float target, double nowMs) noexcept;
};
} // namespace lyr
