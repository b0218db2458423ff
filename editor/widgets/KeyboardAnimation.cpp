#include "editor/widgets/KeyboardAnimation.h"

#include <algorithm>
#include <cstddef>

namespace lyr
{
namespace
{
constexpr double riseMs = 5.0;
constexpr double fallMs = 20.0;
constexpr double lampHoldMs = 60.0;
constexpr double lampFadeMs = 40.0;

double smoothstep (double x) noexcept
{
    return x * x * (3.0 - 2.0 * x);
}

// Every event due by now, and nothing stamped later: a block's events wait for the
// moment they were played at.
void discardDueEvents (NoteActivityState& activity, double nowMs) noexcept
{
    NoteEvent ignored;

    while (activity.popEventDueBy (nowMs, ignored))
    {
    }
}

void applyDueEvents (KeyboardAnimationState& state, NoteActivityState& activity, double nowMs) noexcept
{
    NoteEvent event;

    while (activity.popEventDueBy (nowMs, event))
    {
        if (event.note < 0 || event.note >= NoteActivityState::numNotes)
            continue;

        // From the value the key had at the event's own time, so that several events
        // of one note within a tick play out as they happened.
        auto& animation = state.keyAnimations[(std::size_t) event.note];
        animation.startValue = animation.valueAt (event.timeMs);
        animation.startTime = event.timeMs;
        animation.down = event.on;
    }
}

// Events were lost, so the queue no longer tells which keys are down: restart every
// key from where it is towards what its note word says.
void resyncAfterOverflow (KeyboardAnimationState& state, NoteActivityState& activity, double nowMs) noexcept
{
    const int overflowCount = activity.getOverflowCount();

    if (overflowCount == state.lastOverflowCount)
        return;

    state.lastOverflowCount = overflowCount;
    discardDueEvents (activity, nowMs);

    for (int note = 0; note < NoteActivityState::numNotes; ++note)
    {
        auto& animation = state.keyAnimations[(std::size_t) note];
        animation.startValue = animation.valueAt (nowMs);
        animation.startTime = nowMs;
        animation.down = activity.getNoteWord (note) != 0;
    }
}
} // namespace

float KeyAnimation::valueAt (double timeMs) const noexcept
{
    const double x = (timeMs - startTime) / (down ? riseMs : fallMs);
    const double c = std::clamp (x, 0.0, 1.0);
    const float target = down ? 1.0f : 0.0f;
    return startValue + (float) smoothstep (c) * (target - startValue);
}

float lampAmountAfter (double sinceActivityMs) noexcept
{
    if (sinceActivityMs < 0.0 || sinceActivityMs >= lampHoldMs + lampFadeMs)
        return 0.0f;

    if (sinceActivityMs <= lampHoldMs)
        return 1.0f;

    return (float) (1.0 - smoothstep ((sinceActivityMs - lampHoldMs) / lampFadeMs));
}

void resetKeyAnimations (KeyboardAnimationState& state, NoteActivityState& activity, double nowMs) noexcept
{
    discardDueEvents (activity, nowMs);
    state.lastOverflowCount = activity.getOverflowCount();

    for (int note = 0; note < NoteActivityState::numNotes; ++note)
    {
        const bool down = activity.getNoteWord (note) != 0;
        auto& animation = state.keyAnimations[(std::size_t) note];
        animation.startTime = nowMs;
        animation.startValue = down ? 1.0f : 0.0f;
        animation.down = down;
        state.keyValues[(std::size_t) note] = animation.startValue;
    }
}

bool stepKeyAnimations (KeyboardAnimationState& state, NoteActivityState& activity, double nowMs) noexcept
{
    applyDueEvents (state, activity, nowMs);
    resyncAfterOverflow (state, activity, nowMs);

    bool changed = false;

    for (std::size_t note = 0; note < state.keyValues.size(); ++note)
    {
        const float value = state.keyAnimations[note].valueAt (nowMs);

        // != rather than a tolerance: a NaN never compares equal, so it always repaints.
        if (value != state.keyValues[note])
            changed = true;

        state.keyValues[note] = value;
    }

    const float amount = lampAmountAfter (nowMs - activity.getLastActivityTimeMs());

    if (amount != state.lampAmount)
        changed = true;

    state.lampAmount = amount;
    return changed;
}
} // namespace lyr
