/*
 * Holds the one table that describes every tone parameter, and lets other code look rows up or
 * compare two parameter sets through it. Each row pairs a host-facing id, a kind, a range, a step,
 * a skew centre, a default, a unit label and a display name with a member pointer into
 * ToneParameters and a display record. Layout building, JSON writing and comparison all walk the
 * same rows in the same order. The choice arrays and display records below are namespace-scope
 * objects, so the pointers the rows keep to them stay valid for the program's life.
 */
#include "shared/ParameterTable.h"

#include <cstring>

namespace lyr
{
namespace
{
// Each choice list holds its display texts in index order, and a choice parameter's value is an
// index into its list. Reordering entries therefore changes what saved values mean, and adding one
// needs the row's maximum raised with it. The u8 prefix makes the bytes UTF-8 whatever the source
// encoding, which is how the layout reads them.
const std::array<const char*, 3> choices_standardPitchInputMode { u8"音分（± cent）", u8"A4 频率（Hz）", u8"晶振频率（kHz）" };
// Shared by all six curve rows, for both the volume and the filter envelope, each of which
// defaults to index 1.
const std::array<const char*, 2> curveChoices { u8"线性", u8"指数" };
// Two entries, matching lfoWaveform's range of 0 to 1; that row defaults to index 0.
const std::array<const char*, 2> choices_lfoWaveform { u8"正弦波", u8"三角波" };
// Four entries for a range of 0 to 3; filterType defaults to index 1, the second entry.
const std::array<const char*, 4> choices_filterType { u8"旁路", u8"低通", u8"高通", u8"带通" };
// A separate array from curveChoices, so filterVelocityMode's texts can change without touching
// the six curve rows.
const std::array<const char*, 2> choices_filterVelocityMode { u8"线性", u8"对数" };
// Four entries indexed 0 to 3; velocityCurve defaults to the first.
const std::array<const char*, 4> choices_velocityCurve { u8"线性", u8"柔和", u8"强硬", u8"固定" };
// Four entries indexed 0 to 3; sampleInterpolationMode defaults to index 1.
const std::array<const char*, 4> choices_sampleInterpolationMode { u8"零阶保持", u8"线性 / FIR", u8"平滑（带限）", u8"保持 + 一阶低通" };
// Three entries, one fewer than the sample interpolation list, so reducerMode's maximum is 2.
const std::array<const char*, 3> choices_reducerMode { u8"零阶保持", u8"线性", u8"平滑（带限）" };
// Four entries indexed 0 to 3; reducerPostFilterSlope defaults to index 1.
const std::array<const char*, 4> choices_reducerPostFilterSlope { u8"6 dB/倍频程", u8"12 dB/倍频程", u8"18 dB/倍频程", u8"24 dB/倍频程" };

// The display records most rows share.
constexpr ParameterDisplay numberDisplay { ValueUnit::none, 2, 1.0, ZeroValue::number, 0.0f, ValueUnit::none, automaticKnobDecimals };
// Zero decimals, and 0 in the last field where most records use automaticKnobDecimals; used by
// polyphony, irIndex, farIrIndex and sampleFirOrder.
constexpr ParameterDisplay wholeNumberDisplay { ValueUnit::none, 0, 1.0, ZeroValue::number, 0.0f, ValueUnit::none, 0 };
// No unit and two decimals, with 0.01 as its third field; used by filterQ and velocitySensitivity.
constexpr ParameterDisplay hundredthsDisplay { ValueUnit::none, 2, 0.01, ZeroValue::number, 0.0f, ValueUnit::none, automaticKnobDecimals };
// Used by the 0-to-1 levels and mixes, such as sustain, the four reverb amounts, irDistanceMix,
// irWet and saturationMix.
constexpr ParameterDisplay fractionDisplay { ValueUnit::fraction, 1, 0.01, ZeroValue::number, 0.0f, ValueUnit::none, automaticKnobDecimals };
// Used by the two percent rows, filterVelocityMinimumPercent and reducerPostFilterCutoffPercent.
constexpr ParameterDisplay percentDisplay { ValueUnit::percent, 0, 1.0, ZeroValue::number, 0.0f, ValueUnit::none, automaticKnobDecimals };
// Used by the three volume envelope times, retriggerCutoffMs, triggerDelayMs, lfoDelayMs and the
// three filter envelope times.
constexpr ParameterDisplay millisecondsDisplay { ValueUnit::milliseconds, 1, 1.0, ZeroValue::number, 0.0f, ValueUnit::none, automaticKnobDecimals };
// Used by masterGainDb, saturationDriveDb and saturationOutputDb.
constexpr ParameterDisplay decibelsDisplay { ValueUnit::decibels, 1, 0.1, ZeroValue::number, 0.0f, ValueUnit::none, automaticKnobDecimals };
// Used by sampleBitDepth and reducerBitDepth, with 0 in the last field as in wholeNumberDisplay.
constexpr ParameterDisplay bitsDisplay { ValueUnit::bits, 0, 1.0, ZeroValue::number, 0.0f, ValueUnit::none, 0 };
} // namespace

// The function-local static is built once, on the first call, and C++ makes that construction
// thread-safe; the returned reference and any pointer into the table stay valid for the rest of
// the program. Every row that uses numberDisplay is a switch or a choice. A choice row's maximum
// is its list size minus one: standardPitchInputMode, for example, has three entries and maximum
// 2. The layout builds choices from the list alone, so the maximum and the list must be kept in
// step by hand.
const std::array<ParameterSpec, numToneParameters>& toneParameterTable()
{
    // One parameter per line reads as the table it is.
    // clang-format off
    static const std::array<ParameterSpec, numToneParameters> table {{
    { "masterGainDb", ParameterKind::Float, -36.0f, 12.0f, 0.0f, 0.0f, -6.0f, u8"dB", u8"主音量", nullptr, 0, &ToneParameters::masterGainDb, nullptr, nullptr, decibelsDisplay },
    { "polyphony", ParameterKind::Int, 1.0f, 256.0f, 1.0f, 0.0f, 24.0f, u8"", u8"最大复音数", nullptr, 0, nullptr, &ToneParameters::polyphony, nullptr, wholeNumberDisplay },
    { "standardPitchInputMode", ParameterKind::Choice, 0.0f, 2.0f, 0.0f, 0.0f, 0.0f, u8"", u8"整体标准音输入模式", choices_standardPitchInputMode.data(), (int) choices_standardPitchInputMode.size(), nullptr, &ToneParameters::standardPitchInputMode, nullptr, numberDisplay },
    { "standardPitchCents", ParameterKind::Float, -1200.0f, 1200.0f, 1.0f, 0.0f, 0.0f, u8"cent", u8"整体标准音偏移", nullptr, 0, &ToneParameters::standardPitchCents, nullptr, nullptr, { ValueUnit::none, 2, 1.0, ZeroValue::number, 0.0f, ValueUnit::cents, 0 } },
    { "standardPitchA4Hz", ParameterKind::Float, 220.0f, 880.0f, 0.01f, 0.0f, 440.0f, u8"Hz", u8"整体标准音 A4", nullptr, 0, &ToneParameters::standardPitchA4Hz, nullptr, nullptr, { ValueUnit::hertz, 0, 0.01, ZeroValue::number, 0.0f, ValueUnit::hertz, 2 } },
    { "standardPitchCrystalKHz", ParameterKind::Float, 16000.0f, 64000.0f, 0.001f, 0.0f, 32000.0f, u8"kHz", u8"整体标准音晶振（32000 kHz = 32 MHz）", nullptr, 0, &ToneParameters::standardPitchCrystalKHz, nullptr, nullptr, { ValueUnit::hertz, 0, 0.001, ZeroValue::number, 0.0f, ValueUnit::kilohertz, 3 } },
    { "attackMs", ParameterKind::Float, 0.1f, 5000.0f, 0.0f, 50.0f, 5.0f, u8"ms", u8"包络起音时间", nullptr, 0, &ToneParameters::attackMs, nullptr, nullptr, millisecondsDisplay },
    { "decayMs", ParameterKind::Float, 0.0f, 20000.0f, 0.0f, 500.0f, 120.0f, u8"ms", u8"包络衰减时间", nullptr, 0, &ToneParameters::decayMs, nullptr, nullptr, millisecondsDisplay },
    { "sustain", ParameterKind::Float, 0.0f, 1.0f, 0.01f, 0.0f, 0.8f, u8"", u8"包络保持电平", nullptr, 0, &ToneParameters::sustain, nullptr, nullptr, fractionDisplay },
    { "releaseMs", ParameterKind::Float, 1.0f, 10000.0f, 0.0f, 500.0f, 250.0f, u8"ms", u8"包络释音时间", nullptr, 0, &ToneParameters::releaseMs, nullptr, nullptr, millisecondsDisplay },
    { "envelopeCurve", ParameterKind::Choice, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, u8"", u8"包络起音曲线", curveChoices.data(), (int) curveChoices.size(), nullptr, &ToneParameters::envelopeCurve, nullptr, numberDisplay },
    { "envelopeDecayCurve", ParameterKind::Choice, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, u8"", u8"包络衰减曲线", curveChoices.data(), (int) curveChoices.size(), nullptr, &ToneParameters::envelopeDecayCurve, nullptr, numberDisplay },
    { "envelopeReleaseCurve", ParameterKind::Choice, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, u8"", u8"包络释音曲线", curveChoices.data(), (int) curveChoices.size(), nullptr, &ToneParameters::envelopeReleaseCurve, nullptr, numberDisplay },
    { "envelopeReleaseMinimumLevel", ParameterKind::Float, 0.0f, 1.0f, 0.01f, 0.0f, 0.0f, u8"", u8"释音最小电平", nullptr, 0, &ToneParameters::envelopeReleaseMinimumLevel, nullptr, nullptr, fractionDisplay },
    { "envelopeQuantizationLevels", ParameterKind::Int, 0.0f, 512.0f, 1.0f, 0.0f, 0.0f, u8"", u8"包络音量量化级数（0 = 连续）", nullptr, 0, nullptr, &ToneParameters::envelopeQuantizationLevels, nullptr, { ValueUnit::none, 0, 1.0, ZeroValue::continuous, 2.0f, ValueUnit::none, 0 } },
    { "retriggerCutoffEnabled", ParameterKind::Bool, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, u8"", u8"启用重复音截断", nullptr, 0, nullptr, nullptr, &ToneParameters::retriggerCutoffEnabled, numberDisplay },
    { "retriggerCutoffMs", ParameterKind::Float, 0.0f, 20000.0f, 0.0f, 100.0f, 0.0f, u8"ms", u8"重复音截断时间", nullptr, 0, &ToneParameters::retriggerCutoffMs, nullptr, nullptr, millisecondsDisplay },
    { "triggerDelayMs", ParameterKind::Float, 0.0f, 20000.0f, 0.0f, 100.0f, 0.0f, u8"ms", u8"延迟触发时间", nullptr, 0, &ToneParameters::triggerDelayMs, nullptr, nullptr, millisecondsDisplay },
    { "lfoEnabled", ParameterKind::Bool, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, u8"", u8"启用 LFO", nullptr, 0, nullptr, nullptr, &ToneParameters::lfoEnabled, numberDisplay },
    { "lfoWaveform", ParameterKind::Choice, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, u8"", u8"LFO 波形", choices_lfoWaveform.data(), (int) choices_lfoWaveform.size(), nullptr, &ToneParameters::lfoWaveform, nullptr, numberDisplay },
    { "lfoPitchQuantizationCents", ParameterKind::Int, 0.0f, 1200.0f, 1.0f, 0.0f, 0.0f, u8"音分", u8"LFO 音高量化步进（0 = 连续）", nullptr, 0, nullptr, &ToneParameters::lfoPitchQuantizationCents, nullptr, { ValueUnit::cents, 0, 1.0, ZeroValue::continuous, 0.0f, ValueUnit::none, 0 } },
    { "lfoRateHz", ParameterKind::Float, 0.01f, 30.0f, 0.0f, 5.0f, 5.0f, u8"Hz", u8"LFO 速度", nullptr, 0, &ToneParameters::lfoRateHz, nullptr, nullptr, { ValueUnit::hertz, 2, 0.1, ZeroValue::number, 0.0f, ValueUnit::none, 2 } },
    { "lfoDelayMs", ParameterKind::Float, 0.0f, 10000.0f, 0.0f, 0.0f, 0.0f, u8"ms", u8"LFO 延迟", nullptr, 0, &ToneParameters::lfoDelayMs, nullptr, nullptr, millisecondsDisplay },
    { "lfoPmdCents", ParameterKind::Float, 0.0f, 2400.0f, 0.0f, 0.0f, 0.0f, u8"音分", u8"LFO PMD（音高调制深度）", nullptr, 0, &ToneParameters::lfoPmdCents, nullptr, nullptr, { ValueUnit::cents, 0, 1.0, ZeroValue::number, 0.0f, ValueUnit::none, automaticKnobDecimals } },
    { "lfoAmd", ParameterKind::Float, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, u8"深度", u8"LFO AMD（振幅调制深度）", nullptr, 0, &ToneParameters::lfoAmd, nullptr, nullptr, fractionDisplay },
    { "filterEnabled", ParameterKind::Bool, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, u8"", u8"启用滤波器", nullptr, 0, nullptr, nullptr, &ToneParameters::filterEnabled, numberDisplay },
    { "filterType", ParameterKind::Choice, 0.0f, 3.0f, 0.0f, 0.0f, 1.0f, u8"", u8"TVF 类型", choices_filterType.data(), (int) choices_filterType.size(), nullptr, &ToneParameters::filterType, nullptr, numberDisplay },
    { "filterCutoffHz", ParameterKind::Float, 40.0f, 20000.0f, 0.0f, 2000.0f, 9000.0f, u8"Hz", u8"TVF 截止频率", nullptr, 0, &ToneParameters::filterCutoffHz, nullptr, nullptr, { ValueUnit::hertz, 0, 10.0, ZeroValue::number, 0.0f, ValueUnit::none, 2 } },
    { "filterVelocityMinimumPercent", ParameterKind::Float, 0.0f, 100.0f, 1.0f, 0.0f, 100.0f, u8"%", u8"滤波器跟随力度（最低力度响应比例）", nullptr, 0, &ToneParameters::filterVelocityMinimumPercent, nullptr, nullptr, percentDisplay },
    { "filterVelocityMode", ParameterKind::Choice, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, u8"", u8"滤波器力度映射模式", choices_filterVelocityMode.data(), (int) choices_filterVelocityMode.size(), nullptr, &ToneParameters::filterVelocityMode, nullptr, numberDisplay },
    { "filterQ", ParameterKind::Float, 0.2f, 12.0f, 0.0f, 0.8f, 0.7f, u8"", u8"TVF 共振（Q）", nullptr, 0, &ToneParameters::filterQ, nullptr, nullptr, hundredthsDisplay },
    { "filterEnvelopeAmountOctaves", ParameterKind::Float, -10.0f, 10.0f, 0.0f, 0.0f, 0.0f, u8"八度", u8"TVF 截止频率包络量", nullptr, 0, &ToneParameters::filterEnvelopeAmountOctaves, nullptr, nullptr, { ValueUnit::octaves, 2, 0.1, ZeroValue::number, 0.0f, ValueUnit::none, automaticKnobDecimals } },
    { "filterEnvelopeAttackMs", ParameterKind::Float, 0.0f, 20000.0f, 0.0f, 500.0f, 5.0f, u8"ms", u8"TVF 包络起音时间", nullptr, 0, &ToneParameters::filterEnvelopeAttackMs, nullptr, nullptr, millisecondsDisplay },
    { "filterEnvelopeDecayMs", ParameterKind::Float, 0.0f, 20000.0f, 0.0f, 500.0f, 120.0f, u8"ms", u8"TVF 包络衰减时间", nullptr, 0, &ToneParameters::filterEnvelopeDecayMs, nullptr, nullptr, millisecondsDisplay },
    { "filterEnvelopeSustain", ParameterKind::Float, 0.0f, 1.0f, 0.01f, 0.0f, 0.0f, u8"", u8"TVF 包络保持电平", nullptr, 0, &ToneParameters::filterEnvelopeSustain, nullptr, nullptr, fractionDisplay },
    { "filterEnvelopeReleaseMs", ParameterKind::Float, 0.0f, 20000.0f, 0.0f, 500.0f, 250.0f, u8"ms", u8"TVF 包络释音时间", nullptr, 0, &ToneParameters::filterEnvelopeReleaseMs, nullptr, nullptr, millisecondsDisplay },
    { "filterEnvelopeCurve", ParameterKind::Choice, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, u8"", u8"TVF 包络起音曲线", curveChoices.data(), (int) curveChoices.size(), nullptr, &ToneParameters::filterEnvelopeCurve, nullptr, numberDisplay },
    { "filterEnvelopeDecayCurve", ParameterKind::Choice, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, u8"", u8"TVF 包络衰减曲线", curveChoices.data(), (int) curveChoices.size(), nullptr, &ToneParameters::filterEnvelopeDecayCurve, nullptr, numberDisplay },
    { "filterEnvelopeReleaseCurve", ParameterKind::Choice, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, u8"", u8"TVF 包络释音曲线", curveChoices.data(), (int) curveChoices.size(), nullptr, &ToneParameters::filterEnvelopeReleaseCurve, nullptr, numberDisplay },
    { "velocityCurve", ParameterKind::Choice, 0.0f, 3.0f, 0.0f, 0.0f, 0.0f, u8"", u8"力度曲线", choices_velocityCurve.data(), (int) choices_velocityCurve.size(), nullptr, &ToneParameters::velocityCurve, nullptr, numberDisplay },
    { "velocitySensitivity", ParameterKind::Float, 0.0f, 1.0f, 0.01f, 0.0f, 0.75f, u8"", u8"力度灵敏度", nullptr, 0, &ToneParameters::velocitySensitivity, nullptr, nullptr, hundredthsDisplay },
    { "reverbEnabled", ParameterKind::Bool, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, u8"", u8"启用混响", nullptr, 0, nullptr, nullptr, &ToneParameters::reverbEnabled, numberDisplay },
    { "reverbDryWet", ParameterKind::Float, 0.0f, 1.0f, 0.01f, 0.0f, 0.25f, u8"", u8"混响干湿比", nullptr, 0, &ToneParameters::reverbDryWet, nullptr, nullptr, fractionDisplay },
    { "reverbRoomSize", ParameterKind::Float, 0.0f, 1.0f, 0.01f, 0.0f, 0.5f, u8"", u8"混响房间大小", nullptr, 0, &ToneParameters::reverbRoomSize, nullptr, nullptr, fractionDisplay },
    { "reverbDamping", ParameterKind::Float, 0.0f, 1.0f, 0.01f, 0.0f, 0.5f, u8"", u8"混响高频阻尼", nullptr, 0, &ToneParameters::reverbDamping, nullptr, nullptr, fractionDisplay },
    { "reverbWidth", ParameterKind::Float, 0.0f, 1.0f, 0.01f, 0.0f, 1.0f, u8"", u8"混响立体声宽度", nullptr, 0, &ToneParameters::reverbWidth, nullptr, nullptr, fractionDisplay },
    { "reverbFreeze", ParameterKind::Bool, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, u8"", u8"混响冻结（无限延音）", nullptr, 0, nullptr, nullptr, &ToneParameters::reverbFreeze, numberDisplay },
    { "irIndex", ParameterKind::Int, 0.0f, 15.0f, 1.0f, 0.0f, 0.0f, u8"", u8"近场扬声器 IR 索引", nullptr, 0, nullptr, &ToneParameters::irIndex, nullptr, wholeNumberDisplay },
    { "farIrIndex", ParameterKind::Int, 0.0f, 15.0f, 1.0f, 0.0f, 0.0f, u8"", u8"远场扬声器 IR 索引", nullptr, 0, nullptr, &ToneParameters::farIrIndex, nullptr, wholeNumberDisplay },
    { "irDistanceMix", ParameterKind::Float, 0.0f, 1.0f, 0.01f, 0.0f, 0.0f, u8"", u8"IR 距离（近 ← → 远）", nullptr, 0, &ToneParameters::irDistanceMix, nullptr, nullptr, fractionDisplay },
    { "irWet", ParameterKind::Float, 0.0f, 1.0f, 0.01f, 0.0f, 0.35f, u8"", u8"扬声器 IR 湿声比例", nullptr, 0, &ToneParameters::irWet, nullptr, nullptr, fractionDisplay },
    { "irEnabled", ParameterKind::Bool, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, u8"", u8"启用 IR", nullptr, 0, nullptr, nullptr, &ToneParameters::irEnabled, numberDisplay },
    { "sampleBitDepth", ParameterKind::Int, 4.0f, 16.0f, 1.0f, 0.0f, 16.0f, u8"bit", u8"原采样位深", nullptr, 0, nullptr, &ToneParameters::sampleBitDepth, nullptr, bitsDisplay },
    { "sampleInterpolationMode", ParameterKind::Choice, 0.0f, 3.0f, 0.0f, 0.0f, 1.0f, u8"", u8"原采样过渡", choices_sampleInterpolationMode.data(), (int) choices_sampleInterpolationMode.size(), nullptr, &ToneParameters::sampleInterpolationMode, nullptr, numberDisplay },
    { "sampleFirOrder", ParameterKind::Int, 0.0f, 32.0f, 1.0f, 0.0f, 0.0f, u8"阶", u8"原采样 FIR 阶数", nullptr, 0, nullptr, &ToneParameters::sampleFirOrder, nullptr, wholeNumberDisplay },
    { "reducerEnabled", ParameterKind::Bool, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, u8"", u8"启用 DAC 降质", nullptr, 0, nullptr, nullptr, &ToneParameters::reducerEnabled, numberDisplay },
    { "reducerSampleRateHz", ParameterKind::Int, 4000.0f, 192000.0f, 1.0f, 0.0f, 24000.0f, u8"Hz", u8"DAC 输出采样率", nullptr, 0, &ToneParameters::reducerSampleRateHz, nullptr, nullptr, { ValueUnit::hertz, 0, 100.0, ZeroValue::number, 0.0f, ValueUnit::none, 0 } },
    { "reducerBitDepth", ParameterKind::Int, 4.0f, 16.0f, 1.0f, 0.0f, 10.0f, u8"", u8"DAC 输出位深", nullptr, 0, nullptr, &ToneParameters::reducerBitDepth, nullptr, bitsDisplay },
    { "reducerMode", ParameterKind::Choice, 0.0f, 2.0f, 0.0f, 0.0f, 0.0f, u8"", u8"DAC 采样率过渡", choices_reducerMode.data(), (int) choices_reducerMode.size(), nullptr, &ToneParameters::reducerMode, nullptr, numberDisplay },
    { "reducerPostFilterEnabled", ParameterKind::Bool, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, u8"", u8"启用 DAC 奈奎斯特后高切", nullptr, 0, nullptr, nullptr, &ToneParameters::reducerPostFilterEnabled, numberDisplay },
    { "reducerPostFilterCutoffPercent", ParameterKind::Float, 100.0f, 400.0f, 1.0f, 0.0f, 100.0f, u8"%", u8"DAC 高切起点（奈奎斯特比例）", nullptr, 0, &ToneParameters::reducerPostFilterCutoffPercent, nullptr, nullptr, percentDisplay },
    { "reducerPostFilterSlope", ParameterKind::Choice, 0.0f, 3.0f, 0.0f, 0.0f, 1.0f, u8"", u8"DAC 高切斜率", choices_reducerPostFilterSlope.data(), (int) choices_reducerPostFilterSlope.size(), nullptr, &ToneParameters::reducerPostFilterSlope, nullptr, numberDisplay },
    { "saturationEnabled", ParameterKind::Bool, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, u8"", u8"启用饱和", nullptr, 0, nullptr, nullptr, &ToneParameters::saturationEnabled, numberDisplay },
    { "saturationDriveDb", ParameterKind::Float, 0.0f, 30.0f, 0.0f, 0.0f, 6.0f, u8"dB", u8"饱和驱动", nullptr, 0, &ToneParameters::saturationDriveDb, nullptr, nullptr, decibelsDisplay },
    { "saturationMix", ParameterKind::Float, 0.0f, 1.0f, 0.01f, 0.0f, 0.5f, u8"", u8"饱和混合比例", nullptr, 0, &ToneParameters::saturationMix, nullptr, nullptr, fractionDisplay },
    { "saturationOutputDb", ParameterKind::Float, -24.0f, 6.0f, 0.0f, 0.0f, -3.0f, u8"dB", u8"饱和输出", nullptr, 0, &ToneParameters::saturationOutputDb, nullptr, nullptr, decibelsDisplay },
    }};
    // clang-format on
    return table;
}
} // namespace lyr

namespace lyr
{
// Searches linearly, comparing bytes exactly and case-sensitively, and returns the index of the
// first matching row or -1. `id` must be a non-null, NUL-terminated string, since strcmp reads it.
int findToneParameter (const char* id) noexcept
{
    const auto& table = toneParameterTable();

    // A miss costs a full scan of the table.
    for (int i = 0; i < numToneParameters; ++i)
        if (std::strcmp (table[(size_t) i].id, id) == 0)
            return i;

    // An id that differs only in case, or carries extra text such as a trailing space, ends here.
    return -1;
}

const ParameterSpec* findToneParameterSpec (const char* id) noexcept
{
    // Delegating keeps both lookups on one matching rule.
    const int index = findToneParameter (id);
    // The index is non-negative on this branch, so the size_t cast cannot wrap.
    return index < 0 ? nullptr : &toneParameterTable()[(size_t) index];
}

// Compares two parameter sets only through the table's member pointers, so ToneParameters members
// without a row are ignored. Returns false at the first differing field, and true when every row's
// field agrees.
bool sameParameterValues (const ToneParameters& a, const ToneParameters& b) noexcept
{
    // Each row's three pointers are checked independently, and a null pointer is skipped.
    for (const auto& spec : toneParameterTable())
    {
        // Float fields compare with ==, so a NaN never matches, not even itself, while 0.0f and
        // -0.0f count as equal.
        if (spec.floatField != nullptr && ! (a.*spec.floatField == b.*spec.floatField))
            return false;

        // Choice and integer rows compare their stored ints exactly.
        if (spec.intField != nullptr && a.*spec.intField != b.*spec.intField)
            return false;

        // Switch rows compare their bools; a row whose pointers are all null compares nothing.
        if (spec.boolField != nullptr && a.*spec.boolField != b.*spec.boolField)
            return false;
    }

    // Reached only when no row found a difference.
    return true;
}
} // namespace lyr
