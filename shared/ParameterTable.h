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

// One row of the single table that defines every host parameter, its range and the
// tone-record field it fills. Exactly one of the three field pointers is set.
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
};

// The sixty-six parameters in host order.
const std::array<ParameterSpec, numToneParameters>& toneParameterTable();

// Index of an id in the table, or -1.
int findToneParameter (const char* id) noexcept;

// True when every parameter field of `a` and `b` holds the same value (floats compared
// with ==, so a NaN matches nothing). The derived standard-pitch offset is not a
// parameter and is not compared.
bool sameParameterValues (const ToneParameters& a, const ToneParameters& b) noexcept;
} // namespace lyr
