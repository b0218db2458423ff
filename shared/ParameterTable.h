#pragma once

#include "shared/ToneParameters.h"

#include <array>

namespace lyr
{
enum class ParameterKind
{
    Float,
    Int,
    Bool,
    Choice
};

inline constexpr int numToneParameters = 66;

// The unit a value is shown in, and read back in when typed. The words themselves are
// the editor's to choose; the table says only which unit a parameter's value is in.
enum class ValueUnit
{
    none,
    fraction, // a 0..1 amount, shown as a percentage
    percent,
    milliseconds,
    hertz,
    kilohertz,
    decibels,
    octaves,
    bits,
    cents
};

// What a value of 0 means on screen: the number itself, or that the quantisation is
// off ("Continuous").
enum class ZeroValue
{
    number,
    continuous
};

// A knob's decimals where the table sets none: two, or one from 1000 up.
inline constexpr int automaticKnobDecimals = -1;

// How the editor shows, reads and steps a parameter's value.
struct ParameterDisplay
{
    ValueUnit unit;          // the value text's unit
    int decimals;            // the value text's decimals
    double wheelStep;        // one wheel notch, in the value's own unit
    ZeroValue zero;          // what the value text shows at 0
    float smallestAboveZero; // a wheel step between 0 and this lands on 0 or on it; 0: none
    ValueUnit knobUnit;      // the unit a tuning knob names after its plain value
    int knobDecimals;        // a plain knob's decimals, or automaticKnobDecimals
};

// One row of the single table that defines every host parameter, its range, the
// tone-record field it fills and how the editor shows it. Exactly one of the three
// field pointers is set.
struct ParameterSpec
{
    const char* id;
    ParameterKind kind;
    float minimum;
    float maximum;
    float interval;   // 0 = continuous
    float skewCentre; // 0 = linear
    float defaultValue;
    const char* label;
    const char* displayName;
    const char* const* choices;
    int numChoices;
    float ToneParameters::*floatField;
    int ToneParameters::*intField;
    bool ToneParameters::*boolField;
    ParameterDisplay display;
};

// The sixty-six parameters in host order.
const std::array<ParameterSpec, numToneParameters>& toneParameterTable();

// Index of an id in the table, or -1.
int findToneParameter (const char* id) noexcept;

// The table's row for an id, or null.
const ParameterSpec* findToneParameterSpec (const char* id) noexcept;

// True when every parameter field of `a` and `b` holds the same value (floats compared
// with ==, so a NaN matches nothing). The derived standard-pitch offset is not a
// parameter and is not compared.
bool sameParameterValues (const ToneParameters& a, const ToneParameters& b) noexcept;
} // namespace lyr
