#pragma once

#include <cstdint>

namespace lyr
{
// Where an envelope stands right now, as the editor's live curves draw it.
// A plain value record: filled on the audio thread, copied whole to the editor
// through the voice-trace ring.
struct EnvelopeSnapshot
{
    // 0..1 along the drawn curve: attack and decay share the first part of the
    // timeline in proportion to their lengths, release runs over the whole of it,
    // and a resting envelope (idle, sustain, final fade) sits at 1.
    float timelinePosition = 0.0f;
    float level = 0.0f;
    bool releasing = false;     // release or final fade
    std::int32_t stage = 0;     // 0 idle, 1 attack, 2 decay, 3 sustain, 4 release, 5 final fade
    float stageProgress = 0.0f; // position in the current stage, 0..1
    float stageLengthMs = 0.0f;
};
} // namespace lyr
