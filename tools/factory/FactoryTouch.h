#pragma once

// The touch of the piano programs. Ordinary playing (velocities 70 to 100) should sit
// close to the loudest, so that the programs can be loud without hard playing
// clipping, while velocity 1 stays far below velocity 127, as on a played piano. The
// linear curve near full sensitivity keeps the top close; its softest steps are too
// large (5 dB from velocity 1 to 2), so the softest velocities get regions of their
// own, one per velocity, that continue the curve downward in equal steps, and each
// layer below ordinary playing is a little softer than the one above it. The catalog's
// size limit (1 MiB, with every preset carrying its mapping) allows only seven such
// regions per root, which holds the range near 28-30 dB.

#include "factory/FactoryProject.h"

namespace lyr::factory
{
void setPianoTouch (ToneParameters& tone);
bool playsWithPianoTouch (const ToneParameters& tone);

// The narrower touch of a toy-like program that shares its samples, and so its shaped
// mapping, with piano programs: as narrow as the shaped softest velocities allow
// without any of them sounding louder than the one above it.
void setToyTouch (ToneParameters& tone);

// Gives the mapping of every piano program the regions and gains of the touch, and
// the same shaped mapping to a program with another touch that shared it. Run after
// the layers are matched.
void shapePianoTouch (FactoryProjectContent& content);
} // namespace lyr::factory
