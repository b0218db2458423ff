/*
 * A compile-time table with one row per host parameter, giving its identifier, value kind, range,
 * step, skew centre, default, unit label and display name, plus a row count taken from the table's
 * own size. The rows are constexpr aggregates of string literals and doubles, so tests can read
 * them directly without building anything at run time. Adding or removing a row changes the count
 * on its own.
 */
#pragma once

// The host parameters as the instrument publishes them, written out independently
// of the code's own table so that tests compare the two.
namespace lyr::test
{
// Plain aggregate, so each row below is a brace list in field order; reordering the fields would
// silently reassign every row's values.
struct ExpectedParameter
{
    // The parameter's identifier string, in the camel-case form each row uses.
    const char* id;
    const char* kind; // "float", "int", "bool" or "choice"
    // Lower bound in the parameter's own units; bool rows use 0 and choice rows start at 0, so for
    // them the range counts choice indices.
    double minimum;
    // Upper bound in the same units: 1 for every bool row, and the highest choice index for choice
    // rows, e.g. 3 for filterType.
    double maximum;
    double interval;   // 0 = continuous
    double skewCentre; // 0 = linear
    // The default in plain units, not normalised, and always inside minimum..maximum, e.g. -6 dB
    // for masterGainDb within -36..12, or 24 voices for polyphony within 1..256.
    double defaultValue;
    // Unit text shown beside the value, as UTF-8; an empty literal means the parameter carries no
    // unit, and some rows use Chinese units such as the cent or octave words.
    const char* label;
    // The display name as UTF-8 text, mostly Chinese; some names put a hint in parentheses, such
    // as the 0 = continuous notes on the quantization rows.
    const char* name;
};

// Choice and bool rows keep interval and skewCentre at 0. Int rows step by 1. Skewed float rows
// give the value that sits mid-travel, e.g. attackMs centres on 50 ms within 0.1..5000 ms.
inline constexpr ExpectedParameter expectedParameters[] = {
    { "masterGainDb", "float", -36, 12, 0, 0, -6, u8"dB", u8"主音量" },
    { "polyphony", "int", 1, 256, 1, 0, 24, u8"", u8"最大复音数" },
    { "standardPitchInputMode", "choice", 0, 2, 0, 0, 0, u8"", u8"整体标准音输入模式" },
    { "standardPitchCents", "float", -1200, 1200, 1, 0, 0, u8"cent", u8"整体标准音偏移" },
    { "standardPitchA4Hz", "float", 220, 880, 0.01, 0, 440, u8"Hz", u8"整体标准音 A4" },
    { "standardPitchCrystalKHz", "float", 16000, 64000, 0.001, 0, 32000, u8"kHz", u8"整体标准音晶振（32000 kHz = 32 MHz）" },
    { "attackMs", "float", 0.1, 5000, 0, 50, 5, u8"ms", u8"包络起音时间" },
    { "decayMs", "float", 0, 20000, 0, 500, 120, u8"ms", u8"包络衰减时间" },
    { "sustain", "float", 0, 1, 0.01, 0, 0.8, u8"", u8"包络保持电平" },
    { "releaseMs", "float", 1, 10000, 0, 500, 250, u8"ms", u8"包络释音时间" },
    { "envelopeCurve", "choice", 0, 1, 0, 0, 1, u8"", u8"包络起音曲线" },
    { "envelopeDecayCurve", "choice", 0, 1, 0, 0, 1, u8"", u8"包络衰减曲线" },
    { "envelopeReleaseCurve", "choice", 0, 1, 0, 0, 1, u8"", u8"包络释音曲线" },
    { "envelopeReleaseMinimumLevel", "float", 0, 1, 0.01, 0, 0, u8"", u8"释音最小电平" },
    { "envelopeQuantizationLevels", "int", 0, 512, 1, 0, 0, u8"", u8"包络音量量化级数（0 = 连续）" },
    { "retriggerCutoffEnabled", "bool", 0, 1, 0, 0, 0, u8"", u8"启用重复音截断" },
    { "retriggerCutoffMs", "float", 0, 20000, 0, 100, 0, u8"ms", u8"重复音截断时间" },
    { "triggerDelayMs", "float", 0, 20000, 0, 100, 0, u8"ms", u8"延迟触发时间" },
    { "lfoEnabled", "bool", 0, 1, 0, 0, 1, u8"", u8"启用 LFO" },
    { "lfoWaveform", "choice", 0, 1, 0, 0, 0, u8"", u8"LFO 波形" },
    { "lfoPitchQuantizationCents", "int", 0, 1200, 1, 0, 0, u8"音分", u8"LFO 音高量化步进（0 = 连续）" },
    { "lfoRateHz", "float", 0.01, 30, 0, 5, 5, u8"Hz", u8"LFO 速度" },
    { "lfoDelayMs", "float", 0, 10000, 0, 0, 0, u8"ms", u8"LFO 延迟" },
    { "lfoPmdCents", "float", 0, 2400, 0, 0, 0, u8"音分", u8"LFO PMD（音高调制深度）" },
    { "lfoAmd", "float", 0, 1, 0, 0, 0, u8"深度", u8"LFO AMD（振幅调制深度）" },
    { "filterEnabled", "bool", 0, 1, 0, 0, 1, u8"", u8"启用滤波器" },
    { "filterType", "choice", 0, 3, 0, 0, 1, u8"", u8"TVF 类型" },
    { "filterCutoffHz", "float", 40, 20000, 0, 2000, 9000, u8"Hz", u8"TVF 截止频率" },
    { "filterVelocityMinimumPercent", "float", 0, 100, 1, 0, 100, u8"%", u8"滤波器跟随力度（最低力度响应比例）" },
    { "filterVelocityMode", "choice", 0, 1, 0, 0, 0, u8"", u8"滤波器力度映射模式" },
    { "filterQ", "float", 0.2, 12, 0, 0.8, 0.7, u8"", u8"TVF 共振（Q）" },
    { "filterEnvelopeAmountOctaves", "float", -10, 10, 0, 0, 0, u8"八度", u8"TVF 截止频率包络量" },
    { "filterEnvelopeAttackMs", "float", 0, 20000, 0, 500, 5, u8"ms", u8"TVF 包络起音时间" },
    { "filterEnvelopeDecayMs", "float", 0, 20000, 0, 500, 120, u8"ms", u8"TVF 包络衰减时间" },
    { "filterEnvelopeSustain", "float", 0, 1, 0.01, 0, 0, u8"", u8"TVF 包络保持电平" },
    { "filterEnvelopeReleaseMs", "float", 0, 20000, 0, 500, 250, u8"ms", u8"TVF 包络释音时间" },
    { "filterEnvelopeCurve", "choice", 0, 1, 0, 0, 1, u8"", u8"TVF 包络起音曲线" },
    { "filterEnvelopeDecayCurve", "choice", 0, 1, 0, 0, 1, u8"", u8"TVF 包络衰减曲线" },
    { "filterEnvelopeReleaseCurve", "choice", 0, 1, 0, 0, 1, u8"", u8"TVF 包络释音曲线" },
    { "velocityCurve", "choice", 0, 3, 0, 0, 0, u8"", u8"力度曲线" },
    { "velocitySensitivity", "float", 0, 1, 0.01, 0, 0.75, u8"", u8"力度灵敏度" },
    { "reverbEnabled", "bool", 0, 1, 0, 0, 0, u8"", u8"启用混响" },
    { "reverbDryWet", "float", 0, 1, 0.01, 0, 0.25, u8"", u8"混响干湿比" },
    { "reverbRoomSize", "float", 0, 1, 0.01, 0, 0.5, u8"", u8"混响房间大小" },
    { "reverbDamping", "float", 0, 1, 0.01, 0, 0.5, u8"", u8"混响高频阻尼" },
    { "reverbWidth", "float", 0, 1, 0.01, 0, 1, u8"", u8"混响立体声宽度" },
    { "reverbFreeze", "bool", 0, 1, 0, 0, 0, u8"", u8"混响冻结（无限延音）" },
    { "irIndex", "int", 0, 15, 1, 0, 0, u8"", u8"近场扬声器 IR 索引" },
    { "farIrIndex", "int", 0, 15, 1, 0, 0, u8"", u8"远场扬声器 IR 索引" },
    { "irDistanceMix", "float", 0, 1, 0.01, 0, 0, u8"", u8"IR 距离（近 ← → 远）" },
    { "irWet", "float", 0, 1, 0.01, 0, 0.35, u8"", u8"扬声器 IR 湿声比例" },
    { "irEnabled", "bool", 0, 1, 0, 0, 1, u8"", u8"启用 IR" },
    { "sampleBitDepth", "int", 4, 16, 1, 0, 16, u8"bit", u8"原采样位深" },
    { "sampleInterpolationMode", "choice", 0, 3, 0, 0, 1, u8"", u8"原采样过渡" },
    { "sampleFirOrder", "int", 0, 32, 1, 0, 0, u8"阶", u8"原采样 FIR 阶数" },
    { "reducerEnabled", "bool", 0, 1, 0, 0, 1, u8"", u8"启用 DAC 降质" },
    { "reducerSampleRateHz", "int", 4000, 192000, 1, 0, 24000, u8"Hz", u8"DAC 输出采样率" },
    { "reducerBitDepth", "int", 4, 16, 1, 0, 10, u8"", u8"DAC 输出位深" },
    { "reducerMode", "choice", 0, 2, 0, 0, 0, u8"", u8"DAC 采样率过渡" },
    { "reducerPostFilterEnabled", "bool", 0, 1, 0, 0, 0, u8"", u8"启用 DAC 奈奎斯特后高切" },
    { "reducerPostFilterCutoffPercent", "float", 100, 400, 1, 0, 100, u8"%", u8"DAC 高切起点（奈奎斯特比例）" },
    { "reducerPostFilterSlope", "choice", 0, 3, 0, 0, 1, u8"", u8"DAC 高切斜率" },
    { "saturationEnabled", "bool", 0, 1, 0, 0, 1, u8"", u8"启用饱和" },
    { "saturationDriveDb", "float", 0, 30, 0, 0, 6, u8"dB", u8"饱和驱动" },
    { "saturationMix", "float", 0, 1, 0.01, 0, 0.5, u8"", u8"饱和混合比例" },
    { "saturationOutputDb", "float", -24, 6, 0, 0, -3, u8"dB", u8"饱和输出" },
};

// The element count from sizeof of the whole array over one row's size, cast to int; with the rows
// as written it is 66, and it follows the table whenever rows are added or removed.
inline constexpr int expectedParameterCount = (int) (sizeof (expectedParameters) / sizeof (expectedParameters[0]));
} // namespace lyr::test
