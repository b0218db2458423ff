#pragma once

#include "shared/Preset.h"

namespace lyr
{
// The preset every instance starts on, library entry 0: no samples ("unassigned.silent"
// with no regions), no speaker response, default tone values. A new record per call.
Preset makeSilentInitialPreset();
} // namespace lyr
