#pragma once

#include "library/ProjectDocument.h"
#include "shared/Preset.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace lyr
{
class SharedBuiltInProject;

// One program of the preset library. Entries live in the library's list, which is
// only ever replaced whole under the library's lock; callers get copies.
//
// A project's programs share one source: either the bytes of a stored user project
// (`sourceImage`, shared and never modified once published) or an image compiled into
// the module (`builtInData`, referenced in place). `sourceRevision` tells one version
// of a source from the next: the header fingerprint for an embedded image, a counter
// value for a user image rewritten by a rename, 0 for a program without project. An
// image the library took from the module's own resources is read and decoded once per
// process: `sharedProject` holds what every instance shares of it (null otherwise).
struct PresetLibraryEntry
{
    Preset preset;
    juce::String projectId;
    juce::String sourceName;
    std::shared_ptr<const ProjectSourceImage> sourceImage;
    const uint8_t* builtInData = nullptr;
    uint64_t builtInSize = 0;
    int64_t sourceRevision = 0;
    std::vector<juce::String> speakerIrIds; // "identity", then the project's impulse responses
    std::shared_ptr<SharedBuiltInProject> sharedProject;

    bool hasProjectSource() const noexcept { return sourceImage != nullptr || builtInData != nullptr; }
};

// A program's identity, handed out by value.
struct PresetSummary
{
    juce::String id;
    juce::String displayName;
    int32_t origin = Preset::originUser;
    juce::String projectId;
    juce::String sourceName;
    int64_t sourceRevision = 0;
};
} // namespace lyr
