#include "shared/ParameterTable.h"

#include <cstring>

namespace lyr
{
namespace
{
const std::array<const char*, 3> choices_standardPitchInputMode { u8"音分（± cent）", u8"A4 频率（Hz）", u8"晶振频率（kHz）" };
const std::array<const char*, 2> curveChoices { u8"线性", u8"指数" };
const std::array<const char*, 2> choices_lfoWaveform { u8"正弦波", u8"三角波" };
const std::array<const char*, 4> choices_filterType { u8"旁路", u8"低通", u8"高通", u8"带通" };
const std::array<const char*, 2> choices_filterVelocityMode { u8"线性", u8"对数" };
const std::array<const char*, 4> choices_velocityCurve { u8"线性", u8"柔和", u8"强硬", u8"固定" };
const std::array<const char*, 4> choices_sampleInterpolationMode { u8"零阶保持", u8"线性 / FIR", u8"平滑（带限）", u8"保持 + 一阶低通" };
const std::array<const char*, 3> choices_reducerMode { u8"零阶保持", u8"线性", u8"平滑（带限）" };
const std::array<const char*, 4> choices_reducerPostFilterSlope { u8"6 dB/倍频程", u8"12 dB/倍频程", u8"18 dB/倍频程", u8"24 dB/倍频程" };
} // namespace

const std::array<ParameterSpec, numToneParameters>& toneParameterTable()
{
    // One parameter per line reads as the table it is.
    // clang-format off
    static const std::array<ParameterSpec, numToneParameters> table {{
    { "masterGainDb", ParameterKind::Float, -36.0f, 12.0f, 0.0f, 0.0f, -6.0f, u8"dB", u8"主音量", nullptr, 0, &ToneParameters::masterGainDb, nullptr, nullptr },
    { "polyphony", ParameterKind::Int, 1.0f, 256.0f, 1.0f, 0.0f, 24.0f, u8"", u8"最大复音数", nullptr, 0, nullptr, &ToneParameters::polyphony, nullptr },
    { "standardPitchInputMode", ParameterKind::Choice, 0.0f, 2.0f, 0.0f, 0.0f, 0.0f, u8"", u8"整体标准音输入模式", choices_standardPitchInputMode.data(), (int) choices_standardPitchInputMode.size(), nullptr, &ToneParameters::standardPitchInputMode, nullptr },
    { "standardPitchCents", ParameterKind::Float, -1200.0f, 1200.0f, 1.0f, 0.0f, 0.0f, u8"cent", u8"整体标准音偏移", nullptr, 0, &ToneParameters::standardPitchCents, nullptr, nullptr },
    { "standardPitchA4Hz", ParameterKind::Float, 220.0f, 880.0f, 0.01f, 0.0f, 440.0f, u8"Hz", u8"整体标准音 A4", nullptr, 0, &ToneParameters::standardPitchA4Hz, nullptr, nullptr },
    { "standardPitchCrystalKHz", ParameterKind::Float, 16000.0f, 64000.0f, 0.001f, 0.0f, 32000.0f, u8"kHz", u8"整体标准音晶振（32000 kHz = 32 MHz）", nullptr, 0, &ToneParameters::standardPitchCrystalKHz, nullptr, nullptr },
    { "attackMs", ParameterKind::Float, 0.1f, 5000.0f, 0.0f, 50.0f, 5.0f, u8"ms", u8"包络起音时间", nullptr, 0, &ToneParameters::attackMs, nullptr, nullptr },
    { "decayMs", ParameterKind::Float, 0.0f, 20000.0f, 0.0f, 500.0f, 120.0f, u8"ms", u8"包络衰减时间", nullptr, 0, &ToneParameters::decayMs, nullptr, nullptr },
    { "sustain", ParameterKind::Float, 0.0f, 1.0f, 0.01f, 0.0f, 0.8f, u8"", u8"包络保持电平", nullptr, 0, &ToneParameters::sustain, nullptr, nullptr },
    { "releaseMs", ParameterKind::Float, 1.0f, 10000.0f, 0.0f, 500.0f, 250.0f, u8"ms", u8"包络释音时间", nullptr, 0, &ToneParameters::releaseMs, nullptr, nullptr },
    { "envelopeCurve", ParameterKind::Choice, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, u8"", u8"包络起音曲线", curveChoices.data(), (int) curveChoices.size(), nullptr, &ToneParameters::envelopeCurve, nullptr },
    { "envelopeDecayCurve", ParameterKind::Choice, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, u8"", u8"包络衰减曲线", curveChoices.data(), (int) curveChoices.size(), nullptr, &ToneParameters::envelopeDecayCurve, nullptr },
    { "envelopeReleaseCurve", ParameterKind::Choice, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, u8"", u8"包络释音曲线", curveChoices.data(), (int) curveChoices.size(), nullptr, &ToneParameters::envelopeReleaseCurve, nullptr },
    { "envelopeReleaseMinimumLevel", ParameterKind::Float, 0.0f, 1.0f, 0.01f, 0.0f, 0.0f, u8"", u8"释音最小电平", nullptr, 0, &ToneParameters::envelopeReleaseMinimumLevel, nullptr, nullptr },
    { "envelopeQuantizationLevels", ParameterKind::Int, 0.0f, 512.0f, 1.0f, 0.0f, 0.0f, u8"", u8"包络音量量化级数（0 = 连续）", nullptr, 0, nullptr, &ToneParameters::envelopeQuantizationLevels, nullptr },
    { "retriggerCutoffEnabled", ParameterKind::Bool, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, u8"", u8"启用重复音截断", nullptr, 0, nullptr, nullptr, &ToneParameters::retriggerCutoffEnabled },
    { "retriggerCutoffMs", ParameterKind::Float, 0.0f, 20000.0f, 0.0f, 100.0f, 0.0f, u8"ms", u8"重复音截断时间", nullptr, 0, &ToneParameters::retriggerCutoffMs, nullptr, nullptr },
    { "triggerDelayMs", ParameterKind::Float, 0.0f, 20000.0f, 0.0f, 100.0f, 0.0f, u8"ms", u8"延迟触发时间", nullptr, 0, &ToneParameters::triggerDelayMs, nullptr, nullptr },
    { "lfoEnabled", ParameterKind::Bool, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, u8"", u8"启用 LFO", nullptr, 0, nullptr, nullptr, &ToneParameters::lfoEnabled },
    { "lfoWaveform", ParameterKind::Choice, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, u8"", u8"LFO 波形", choices_lfoWaveform.data(), (int) choices_lfoWaveform.size(), nullptr, &ToneParameters::lfoWaveform, nullptr },
    { "lfoPitchQuantizationCents", ParameterKind::Int, 0.0f, 1200.0f, 1.0f, 0.0f, 0.0f, u8"音分", u8"LFO 音高量化步进（0 = 连续）", nullptr, 0, nullptr, &ToneParameters::lfoPitchQuantizationCents, nullptr },
    { "lfoRateHz", ParameterKind::Float, 0.01f, 30.0f, 0.0f, 5.0f, 5.0f, u8"Hz", u8"LFO 速度", nullptr, 0, &ToneParameters::lfoRateHz, nullptr, nullptr },
    { "lfoDelayMs", ParameterKind::Float, 0.0f, 10000.0f, 0.0f, 0.0f, 0.0f, u8"ms", u8"LFO 延迟", nullptr, 0, &ToneParameters::lfoDelayMs, nullptr, nullptr },
    { "lfoPmdCents", ParameterKind::Float, 0.0f, 2400.0f, 0.0f, 0.0f, 0.0f, u8"音分", u8"LFO PMD（音高调制深度）", nullptr, 0, &ToneParameters::lfoPmdCents, nullptr, nullptr },
    { "lfoAmd", ParameterKind::Float, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, u8"深度", u8"LFO AMD（振幅调制深度）", nullptr, 0, &ToneParameters::lfoAmd, nullptr, nullptr },
    { "filterEnabled", ParameterKind::Bool, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, u8"", u8"启用滤波器", nullptr, 0, nullptr, nullptr, &ToneParameters::filterEnabled },
    { "filterType", ParameterKind::Choice, 0.0f, 3.0f, 0.0f, 0.0f, 1.0f, u8"", u8"TVF 类型", choices_filterType.data(), (int) choices_filterType.size(), nullptr, &ToneParameters::filterType, nullptr },
    { "filterCutoffHz", ParameterKind::Float, 40.0f, 20000.0f, 0.0f, 2000.0f, 9000.0f, u8"Hz", u8"TVF 截止频率", nullptr, 0, &ToneParameters::filterCutoffHz, nullptr, nullptr },
    { "filterVelocityMinimumPercent", ParameterKind::Float, 0.0f, 100.0f, 1.0f, 0.0f, 100.0f, u8"%", u8"滤波器跟随力度（最低力度响应比例）", nullptr, 0, &ToneParameters::filterVelocityMinimumPercent, nullptr, nullptr },
    { "filterVelocityMode", ParameterKind::Choice, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, u8"", u8"滤波器力度映射模式", choices_filterVelocityMode.data(), (int) choices_filterVelocityMode.size(), nullptr, &ToneParameters::filterVelocityMode, nullptr },
    { "filterQ", ParameterKind::Float, 0.2f, 12.0f, 0.0f, 0.8f, 0.7f, u8"", u8"TVF 共振（Q）", nullptr, 0, &ToneParameters::filterQ, nullptr, nullptr },
    { "filterEnvelopeAmountOctaves", ParameterKind::Float, -10.0f, 10.0f, 0.0f, 0.0f, 0.0f, u8"八度", u8"TVF 截止频率包络量", nullptr, 0, &ToneParameters::filterEnvelopeAmountOctaves, nullptr, nullptr },
    { "filterEnvelopeAttackMs", ParameterKind::Float, 0.0f, 20000.0f, 0.0f, 500.0f, 5.0f, u8"ms", u8"TVF 包络起音时间", nullptr, 0, &ToneParameters::filterEnvelopeAttackMs, nullptr, nullptr },
    { "filterEnvelopeDecayMs", ParameterKind::Float, 0.0f, 20000.0f, 0.0f, 500.0f, 120.0f, u8"ms", u8"TVF 包络衰减时间", nullptr, 0, &ToneParameters::filterEnvelopeDecayMs, nullptr, nullptr },
    { "filterEnvelopeSustain", ParameterKind::Float, 0.0f, 1.0f, 0.01f, 0.0f, 0.0f, u8"", u8"TVF 包络保持电平", nullptr, 0, &ToneParameters::filterEnvelopeSustain, nullptr, nullptr },
    { "filterEnvelopeReleaseMs", ParameterKind::Float, 0.0f, 20000.0f, 0.0f, 500.0f, 250.0f, u8"ms", u8"TVF 包络释音时间", nullptr, 0, &ToneParameters::filterEnvelopeReleaseMs, nullptr, nullptr },
    { "filterEnvelopeCurve", ParameterKind::Choice, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, u8"", u8"TVF 包络起音曲线", curveChoices.data(), (int) curveChoices.size(), nullptr, &ToneParameters::filterEnvelopeCurve, nullptr },
    { "filterEnvelopeDecayCurve", ParameterKind::Choice, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, u8"", u8"TVF 包络衰减曲线", curveChoices.data(), (int) curveChoices.size(), nullptr, &ToneParameters::filterEnvelopeDecayCurve, nullptr },
    { "filterEnvelopeReleaseCurve", ParameterKind::Choice, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, u8"", u8"TVF 包络释音曲线", curveChoices.data(), (int) curveChoices.size(), nullptr, &ToneParameters::filterEnvelopeReleaseCurve, nullptr },
    { "velocityCurve", ParameterKind::Choice, 0.0f, 3.0f, 0.0f, 0.0f, 0.0f, u8"", u8"力度曲线", choices_velocityCurve.data(), (int) choices_velocityCurve.size(), nullptr, &ToneParameters::velocityCurve, nullptr },
    { "velocitySensitivity", ParameterKind::Float, 0.0f, 1.0f, 0.01f, 0.0f, 0.75f, u8"", u8"力度灵敏度", nullptr, 0, &ToneParameters::velocitySensitivity, nullptr, nullptr },
    { "reverbEnabled", ParameterKind::Bool, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, u8"", u8"启用混响", nullptr, 0, nullptr, nullptr, &ToneParameters::reverbEnabled },
    { "reverbDryWet", ParameterKind::Float, 0.0f, 1.0f, 0.01f, 0.0f, 0.25f, u8"", u8"混响干湿比", nullptr, 0, &ToneParameters::reverbDryWet, nullptr, nullptr },
    { "reverbRoomSize", ParameterKind::Float, 0.0f, 1.0f, 0.01f, 0.0f, 0.5f, u8"", u8"混响房间大小", nullptr, 0, &ToneParameters::reverbRoomSize, nullptr, nullptr },
    { "reverbDamping", ParameterKind::Float, 0.0f, 1.0f, 0.01f, 0.0f, 0.5f, u8"", u8"混响高频阻尼", nullptr, 0, &ToneParameters::reverbDamping, nullptr, nullptr },
    { "reverbWidth", ParameterKind::Float, 0.0f, 1.0f, 0.01f, 0.0f, 1.0f, u8"", u8"混响立体声宽度", nullptr, 0, &ToneParameters::reverbWidth, nullptr, nullptr },
    { "reverbFreeze", ParameterKind::Bool, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, u8"", u8"混响冻结（无限延音）", nullptr, 0, nullptr, nullptr, &ToneParameters::reverbFreeze },
    { "irIndex", ParameterKind::Int, 0.0f, 15.0f, 1.0f, 0.0f, 0.0f, u8"", u8"近场扬声器 IR 索引", nullptr, 0, nullptr, &ToneParameters::irIndex, nullptr },
    { "farIrIndex", ParameterKind::Int, 0.0f, 15.0f, 1.0f, 0.0f, 0.0f, u8"", u8"远场扬声器 IR 索引", nullptr, 0, nullptr, &ToneParameters::farIrIndex, nullptr },
    { "irDistanceMix", ParameterKind::Float, 0.0f, 1.0f, 0.01f, 0.0f, 0.0f, u8"", u8"IR 距离（近 ← → 远）", nullptr, 0, &ToneParameters::irDistanceMix, nullptr, nullptr },
    { "irWet", ParameterKind::Float, 0.0f, 1.0f, 0.01f, 0.0f, 0.35f, u8"", u8"扬声器 IR 湿声比例", nullptr, 0, &ToneParameters::irWet, nullptr, nullptr },
    { "irEnabled", ParameterKind::Bool, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, u8"", u8"启用 IR", nullptr, 0, nullptr, nullptr, &ToneParameters::irEnabled },
    { "sampleBitDepth", ParameterKind::Int, 4.0f, 16.0f, 1.0f, 0.0f, 16.0f, u8"bit", u8"原采样位深", nullptr, 0, nullptr, &ToneParameters::sampleBitDepth, nullptr },
    { "sampleInterpolationMode", ParameterKind::Choice, 0.0f, 3.0f, 0.0f, 0.0f, 1.0f, u8"", u8"原采样过渡", choices_sampleInterpolationMode.data(), (int) choices_sampleInterpolationMode.size(), nullptr, &ToneParameters::sampleInterpolationMode, nullptr },
    { "sampleFirOrder", ParameterKind::Int, 0.0f, 32.0f, 1.0f, 0.0f, 0.0f, u8"阶", u8"原采样 FIR 阶数", nullptr, 0, nullptr, &ToneParameters::sampleFirOrder, nullptr },
    { "reducerEnabled", ParameterKind::Bool, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, u8"", u8"启用 DAC 降质", nullptr, 0, nullptr, nullptr, &ToneParameters::reducerEnabled },
    { "reducerSampleRateHz", ParameterKind::Int, 4000.0f, 192000.0f, 1.0f, 0.0f, 24000.0f, u8"Hz", u8"DAC 输出采样率", nullptr, 0, &ToneParameters::reducerSampleRateHz, nullptr, nullptr },
    { "reducerBitDepth", ParameterKind::Int, 4.0f, 16.0f, 1.0f, 0.0f, 10.0f, u8"", u8"DAC 输出位深", nullptr, 0, nullptr, &ToneParameters::reducerBitDepth, nullptr },
    { "reducerMode", ParameterKind::Choice, 0.0f, 2.0f, 0.0f, 0.0f, 0.0f, u8"", u8"DAC 采样率过渡", choices_reducerMode.data(), (int) choices_reducerMode.size(), nullptr, &ToneParameters::reducerMode, nullptr },
    { "reducerPostFilterEnabled", ParameterKind::Bool, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, u8"", u8"启用 DAC 奈奎斯特后高切", nullptr, 0, nullptr, nullptr, &ToneParameters::reducerPostFilterEnabled },
    { "reducerPostFilterCutoffPercent", ParameterKind::Float, 100.0f, 400.0f, 1.0f, 0.0f, 100.0f, u8"%", u8"DAC 高切起点（奈奎斯特比例）", nullptr, 0, &ToneParameters::reducerPostFilterCutoffPercent, nullptr, nullptr },
    { "reducerPostFilterSlope", ParameterKind::Choice, 0.0f, 3.0f, 0.0f, 0.0f, 1.0f, u8"", u8"DAC 高切斜率", choices_reducerPostFilterSlope.data(), (int) choices_reducerPostFilterSlope.size(), nullptr, &ToneParameters::reducerPostFilterSlope, nullptr },
    { "saturationEnabled", ParameterKind::Bool, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, u8"", u8"启用饱和", nullptr, 0, nullptr, nullptr, &ToneParameters::saturationEnabled },
    { "saturationDriveDb", ParameterKind::Float, 0.0f, 30.0f, 0.0f, 0.0f, 6.0f, u8"dB", u8"饱和驱动", nullptr, 0, &ToneParameters::saturationDriveDb, nullptr, nullptr },
    { "saturationMix", ParameterKind::Float, 0.0f, 1.0f, 0.01f, 0.0f, 0.5f, u8"", u8"饱和混合比例", nullptr, 0, &ToneParameters::saturationMix, nullptr, nullptr },
    { "saturationOutputDb", ParameterKind::Float, -24.0f, 6.0f, 0.0f, 0.0f, -3.0f, u8"dB", u8"饱和输出", nullptr, 0, &ToneParameters::saturationOutputDb, nullptr, nullptr },
    }};
    // clang-format on
    return table;
}
} // namespace lyr

namespace lyr
{
int findToneParameter (const char* id) noexcept
{
    const auto& table = toneParameterTable();

    for (int i = 0; i < numToneParameters; ++i)
        if (std::strcmp (table[(size_t) i].id, id) == 0)
            return i;

    return -1;
}

bool sameParameterValues (const ToneParameters& a, const ToneParameters& b) noexcept
{
    for (const auto& spec : toneParameterTable())
    {
        if (spec.floatField != nullptr && ! (a.*spec.floatField == b.*spec.floatField))
            return false;

        if (spec.intField != nullptr && a.*spec.intField != b.*spec.intField)
            return false;

        if (spec.boolField != nullptr && a.*spec.boolField != b.*spec.boolField)
            return false;
    }

    return true;
}
} // namespace lyr
