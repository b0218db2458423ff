#pragma once

#include "library/ProjectDocument.h"
#include "shared/Preset.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

namespace lyr
{
// Everything needed to switch to one program, built by the preset library and owned
// by its caller: the preset and, for a project program whose bank is not already
// active, the decoded project with its bank mapped for that preset.
//
// Move-only (it owns the document). Independent of the library once handed out; it
// belongs to the thread that asked for it (the message thread in the plug-in) until
// activation publishes its bank.
struct PresetActivation
{
    Preset preset;
    juce::String projectId;
    bool reusesActiveProject = false;
    std::unique_ptr<ProjectDocument> document; // null without project, and when reused
    int64_t sourceRevision = 0;

    // The document is known to pass the activation's document validation and bank
    // preparation (its bank arrives prepared): a project compiled into the module,
    // checked by the build or by an earlier activation of the preset in this process.
    bool documentChecked = false;
};
} // namespace lyr
