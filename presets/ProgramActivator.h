#pragma once

#include "engine/SpeakerIrConvolver.h"
#include "presets/HostStateService.h"
#include "presets/ParameterTransaction.h"
#include "presets/ProgramContext.h"

#include <atomic>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace lyr
{
// Program selection and preset activation: parameter transactions around the parameter
// writes, and the switch of bank, speaker stage and tone between blocks.
//
// Threads:
// - getSpeakerTailSeconds, getSpeakerStagesBuilt: any thread (atomics).
// - selectProgram: the thread that serves host requests (HostThreads), or the
//   asynchronous update; it takes the context's state lock (outermost), then, one at a
//   time, the selection lock, the library's lock, the loader's, the store's and the
//   audio callback lock. The installed responses, their tail and the checked
//   documents are kept under the state lock.
class ProgramActivator
{
public:
    ProgramActivator (ProgramContext& contextIn, HostStateService& hostStateIn) : context (contextIn), hostState (hostStateIn)
    {
    }

    // Selects a library program inside a parameter transaction, under the state lock
    // (taken here when the caller does not hold it already). Generation 0 supersedes
    // every pending request; any other must still be the newest.
    [[nodiscard]] juce::String selectProgram (int libraryIndex, bool notify, const std::optional<StagedTone>& staged,
                                              std::uint32_t generation);

    double getSpeakerTailSeconds() const noexcept { return speakerTailSeconds.load(); }

    // How many speaker stages activations have built and installed; a switch between
    // programs with the same speaker responses keeps the installed stage.
    std::uint64_t getSpeakerStagesBuilt() const noexcept { return speakerStagesBuilt.load(); }

private:
    [[nodiscard]] juce::String activateProjectProgram (PresetActivation activation, int libraryIndex, bool notify,
                                                       const std::optional<StagedTone>& staged, std::uint32_t generation);
    [[nodiscard]] juce::String activateReusedProject (PresetActivation& activation, int libraryIndex, bool notify,
                                                      const std::optional<StagedTone>& staged, std::uint32_t generation);
    [[nodiscard]] juce::String activateDecodedProject (PresetActivation& activation, int libraryIndex, bool notify,
                                                       const std::optional<StagedTone>& staged, std::uint32_t generation);

    // The speaker stage a project activation installs: the one installed already when
    // its responses are the same, else a new one prepared from them.
    struct SpeakerStagePlan
    {
        bool keepsInstalledStage = false;
        std::unique_ptr<SpeakerIrConvolver> stage;
        std::vector<juce::String> ids;
        std::optional<SpeakerImpulseResponseList> installedCopy;
    };

    [[nodiscard]] juce::String planSpeakerStage (SpeakerImpulseResponseList responses, SpeakerStagePlan& plan);
    [[nodiscard]] juce::String stageProjectPreset (Preset& preset, const std::optional<StagedTone>& staged,
                                                   const std::vector<juce::String>& ids) const;
    [[nodiscard]] juce::String applyPresetTransaction (const Preset& preset, bool notify, std::uint32_t generation,
                                                       bool libraryPreset = false);
    [[nodiscard]] juce::String resolvePresetSpeakerIrs (Preset& preset) const;
    void applyHostRateToReducer (Preset& preset) const;
    [[nodiscard]] juce::String prepareProjectImpulseResponses (SpeakerImpulseResponseList list,
                                                               std::unique_ptr<SpeakerIrConvolver>& newStage,
                                                               std::vector<juce::String>& newIds);
    double raiseImpulseResponseTail (double seconds);
    void restoreImpulseResponseTail (double seconds, double previous);
    [[nodiscard]] juce::String checkGeneration (std::uint32_t generation);
    [[nodiscard]] juce::String restoreSnapshot (const Preset& preset, const ToneParameters& snapshot);
    [[nodiscard]] juce::String writeToneInTransaction (ParameterBlockWriteGuard& guard, const Preset& preset, bool writeTone,
                                                       bool notify, std::uint32_t generation);
    void cancelBeforeTransaction();
    juce::String presetJsonOf (const Preset& preset, bool libraryPreset);
    void rememberCheckedDocument (const juce::String& key);

    ProgramContext& context;
    HostStateService& hostState;

    std::atomic<double> speakerTailSeconds { 0.0 };

    // The responses of the stage installed last and its tail: empty until an
    // activation installs a stage.
    std::optional<SpeakerImpulseResponseList> installedSpeakerResponses;
    double installedSpeakerTailSeconds = 0.0;
    std::atomic<std::uint64_t> speakerStagesBuilt { 0 };

    // The programs (project id, revision, preset id) whose document passed validation
    // and bank preparation.
    std::set<juce::String> checkedDocuments;
};
} // namespace lyr
