#pragma once

#include "shared/Preset.h"

#include <vector>

namespace lyr
{
// The three presets compiled into the module, in library order: classic plastic,
// entry keyboard, modern online. Each names its sample bank by id only.
// Builds a new list on every call; no shared state.
std::vector<Preset> makeBuiltInPresets();
} // namespace lyr
