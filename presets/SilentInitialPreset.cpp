#include "presets/SilentInitialPreset.h"

#include "shared/ReservedIds.h"

namespace lyr
{
Preset makeSilentInitialPreset()
{
    Preset preset;
    preset.id = reservedIds::silentInitialPreset;
    // "初始 / 静音", spelled in UTF-16 so the source does not depend on its encoding.
    static const char16_t displayName[] = u"\u521d\u59cb / \u9759\u97f3";
    preset.displayName = juce::String (juce::CharPointer_UTF16 (
        reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (displayName)));
    preset.origin = Preset::originBuiltIn;
    preset.speakerIrId = reservedIds::identitySpeakerIr;
    preset.farSpeakerIrId = reservedIds::identitySpeakerIr;
    preset.sampleMapping.encryptedBankId = reservedIds::silentBank;
    preset.reducerSampleRateFollowsHost = false;
    return preset;
}
} // namespace lyr
