/*
 * Describes the four advanced parameter pages as fixed data: for each page, a list of rows
 * (parameter id, label, style) in display order, and for each section of a page, a SectionLayout.
 * That layout places rows, curves, notes, divider rules and sliders at fixed design coordinates.
 * The public functions dispatch on page numbers 1..4; any other number gets an empty list, an
 * empty layout or the default tab band. Layouts are built anew and returned by value on every
 * call. Placements refer to rows only by their parameter id string. The filter page joins a part
 * shared by both its sections with a per-section part through append.
 */
#include "editor/panel/ParameterPageLayout.h"

namespace lyr
{
namespace
{
using S = RowStyle;

// Fourteen rows. Between its two sections the amp layout places each of them at least once;
// "polyphony" is placed in both sections. The empty labels belong to choices whose control carries
// its own text.
const std::vector<PageRowSpec> ampRows {
    { "masterGainDb", "Output", S::knob },
    { "polyphony", "Polyphony", S::readout },
    { "attackMs", "Attack", S::readout },
    { "decayMs", "Decay", S::readout },
    { "sustain", "Sustain", S::readout },
    { "releaseMs", "Release", S::readout },
    { "envelopeCurve", "", S::choice },
    { "envelopeDecayCurve", "", S::choice },
    { "envelopeReleaseCurve", "", S::choice },
    { "envelopeQuantizationLevels", "Volume steps", S::readout },
    { "envelopeReleaseMinimumLevel", "Release floor", S::readout },
    { "retriggerCutoffEnabled", "Repeated-note cutoff", S::toggle },
    { "retriggerCutoffMs", "Cutoff time", S::readout },
    { "triggerDelayMs", "Trigger delay", S::readout },
};

// Fourteen rows. The five rows of the filter's shared part plus the nine of its section 0 cover
// all of them; section 1 reuses the two velocity rows.
const std::vector<PageRowSpec> filterRows {
    { "filterEnabled", "Filter", S::toggle },
    { "filterType", "", S::choice },
    { "filterCutoffHz", "Cutoff", S::knob },
    { "filterQ", "Resonance", S::knob },
    { "filterEnvelopeAmountOctaves", "Envelope amount", S::readout },
    { "filterVelocityMinimumPercent", "Velocity minimum", S::readout },
    { "filterVelocityMode", "", S::choice },
    { "filterEnvelopeAttackMs", "Attack", S::readout },
    { "filterEnvelopeDecayMs", "Decay", S::readout },
    { "filterEnvelopeSustain", "Sustain", S::readout },
    { "filterEnvelopeReleaseMs", "Release", S::readout },
    { "filterEnvelopeCurve", "", S::choice },
    { "filterEnvelopeDecayCurve", "", S::choice },
    { "filterEnvelopeReleaseCurve", "", S::choice },
};

// Seven rows, all placed by the LFO page's single layout.
const std::vector<PageRowSpec> lfoRows {
    { "lfoEnabled", "LFO", S::toggle },
    { "lfoWaveform", "", S::choice },
    { "lfoPmdCents", "Pitch depth", S::knob },
    { "lfoAmd", "Amplitude depth", S::knob },
    { "lfoRateHz", "Speed", S::readout },
    { "lfoDelayMs", "Delay", S::readout },
    { "lfoPitchQuantizationCents", "Pitch quantization", S::readout },
};

// Twenty-five rows, each placed in exactly one of the output page's four sections: 6 reverb, 5
// speaker IR, 10 source and DAC, 4 saturation.
const std::vector<PageRowSpec> outputRows {
    { "reverbEnabled", "Reverb", S::toggle },
    { "reverbDryWet", "Dry / Wet", S::knob },
    { "reverbRoomSize", "Room size", S::knob },
    { "reverbDamping", "Damping", S::knob },
    { "reverbWidth", "Stereo width", S::readout },
    { "reverbFreeze", "Freeze", S::toggle },
    { "irEnabled", "Speaker IR", S::toggle },
    { "irIndex", "Near IR index", S::readout },
    { "farIrIndex", "Far IR index", S::readout },
    { "irDistanceMix", "Distance", S::readout },
    { "irWet", "Wet mix", S::readout },
    { "sampleBitDepth", "Bit depth", S::readout },
    { "sampleInterpolationMode", "Source transition", S::choice },
    { "sampleFirOrder", "FIR order", S::readout },
    { "reducerEnabled", "DAC degradation", S::toggle },
    { "reducerSampleRateHz", "Output rate", S::readout },
    { "reducerBitDepth", "Bit depth", S::readout },
    { "reducerMode", "Output transition", S::choice },
    { "reducerPostFilterEnabled", "Nyquist filter", S::toggle },
    { "reducerPostFilterCutoffPercent", "Start above Nyquist", S::readout },
    { "reducerPostFilterSlope", "Slope", S::choice },
    { "saturationEnabled", "Saturation", S::toggle },
    { "saturationDriveDb", "Drive", S::knob },
    { "saturationMix", "Mix", S::knob },
    { "saturationOutputDb", "Output", S::knob },
};

// Shorthand so the tables read as x, y, width, height; integer literals convert to float here.
juce::Rectangle<float> r (float x, float y, float w, float h)
{
    return { x, y, w, h };
}

constexpr NoteTone bright = NoteTone::bright;
constexpr NoteTone dim = NoteTone::dim;

// Concatenates each list of `from` after the matching list of `to`, keeping order and dropping
// nothing, duplicates included. In filterLayout the shared part carries no curve, so the result
// still holds at most one.
void append (SectionLayout& to, const SectionLayout& from)
{
    to.rows.insert (to.rows.end(), from.rows.begin(), from.rows.end());
    to.curves.insert (to.curves.end(), from.curves.begin(), from.curves.end());
    to.notes.insert (to.notes.end(), from.notes.begin(), from.notes.end());
    to.dividerXs.insert (to.dividerXs.end(), from.dividerXs.begin(), from.dividerXs.end());
    to.sliders.insert (to.sliders.end(), from.sliders.begin(), from.sliders.end());
}

// Section 0 is the envelope; every other value, including negative or out-of-range ones, gets the
// voice and trigger layout. Both begin with the same "Amplitude" heading.
SectionLayout ampLayout (int section)
{
    SectionLayout layout;
    layout.notes.push_back ({ "Amplitude", 30.0f, 306.0f, 18.0f, bright });

    if (section == 0)
    {
        // The envelope rows below sit in four columns 126.5 wide, 148.5 apart: 36, 184.5, 333 and
        // 481.5, ending at 608, just inside the curve's 30..618.
        layout.curves = { { CurveMode::amplitudeEnvelope, r (30, 343, 588, 132) } };
        layout.rows = {
            { "attackMs", r (36, 492, 126.5f, 51) },
            { "decayMs", r (184.5f, 492, 126.5f, 51) },
            { "sustain", r (333, 492, 126.5f, 51) },
            { "releaseMs", r (481.5f, 492, 126.5f, 51) },
            { "envelopeCurve", r (36, 551, 126.5f, 28) },
            { "envelopeDecayCurve", r (184.5f, 551, 126.5f, 28) },
            { "envelopeReleaseCurve", r (481.5f, 551, 126.5f, 28) },
            { "masterGainDb", r (671, 347, 162, 129) },
            { "polyphony", r (870, 365, 100, 51) },
            { "envelopeQuantizationLevels", r (702, 504, 264, 51) },
            { "envelopeReleaseMinimumLevel", r (702, 565, 264, 51) },
        };
        // Separates the envelope area, ending at x 618, from the gain knob starting at 671.
        layout.dividerXs = { 659.0f };
        layout.notes.push_back ({ "Velocity curve and sensitivity stay linked to Basic.", 36.0f, 608.0f, 12.0f, dim });
    }
    else
    {
        layout.rows = {
            { "polyphony", r (34, 430, 164, 51) },
            { "triggerDelayMs", r (247, 430, 165, 51) },
            { "retriggerCutoffEnabled", r (492, 354, 458, 30) },
            { "retriggerCutoffMs", r (502, 430, 178, 51) },
        };
        // Separates the trigger readouts on the left, ending at x 412, from the repeated-note
        // cutoff group starting at 492.
        layout.dividerXs = { 461.0f };
        layout.notes.push_back ({ "Note behavior", 34.0f, 366.0f, 20.0f, bright });
        layout.notes.push_back ({ "Control how each new note starts.", 34.0f, 393.0f, 13.0f, dim });
        layout.notes.push_back ({ "Curve follows the amplitude envelope.", 502.0f, 543.0f, 13.0f, dim });
    }

    return layout;
}

// The cutoff controls and filter switch are shared by both sections. Section 0 adds the filter
// envelope and every other section value adds the velocity response; both parts keep the two
// velocity rows.
SectionLayout filterLayout (int section)
{
    SectionLayout layout;
    layout.rows = {
        { "filterEnabled", r (20, 291, 120, 30) },
        { "filterType", r (148, 291, 151, 31) },
        { "filterCutoffHz", r (35, 348, 162, 129) },
        { "filterQ", r (208, 348, 162, 129) },
        { "filterEnvelopeAmountOctaves", r (33, 511, 290, 51) },
    };
    layout.dividerXs = { 369.0f };

    SectionLayout own;
    if (section == 0)
    {
        // Same four-column scheme as the amp envelope: width 119.5, step 141.5, from 410 to 954
        // under a curve spanning 405..969.
        own.curves = { { CurveMode::filterEnvelope, r (405, 343, 564, 132) } };
        own.rows = {
            { "filterEnvelopeAttackMs", r (410, 492, 119.5f, 51) },
            { "filterEnvelopeDecayMs", r (551.5f, 492, 119.5f, 51) },
            { "filterEnvelopeSustain", r (693, 492, 119.5f, 51) },
            { "filterEnvelopeReleaseMs", r (834.5f, 492, 119.5f, 51) },
            { "filterEnvelopeCurve", r (410, 551, 119.5f, 28) },
            { "filterEnvelopeDecayCurve", r (551.5f, 551, 119.5f, 28) },
            { "filterEnvelopeReleaseCurve", r (834.5f, 551, 119.5f, 28) },
            { "filterVelocityMinimumPercent", r (410, 578, 215, 51) },
            { "filterVelocityMode", r (767, 583, 201, 31) },
        };
    }
    else
    {
        own.curves = { { CurveMode::velocityToCutoff, r (406, 343, 562, 142) } };
        own.rows = {
            { "filterVelocityMinimumPercent", r (410, 511, 208, 51) },
            { "filterVelocityMode", r (767, 536, 201, 31) },
        };
        own.notes.push_back ({ "Soft notes scale the complete cutoff envelope.", 410.0f, 601.0f, 12.0f, dim });
    }

    append (layout, own);
    return layout;
}

// Takes no section: sectionLayout ignores the section for page 3, and pageSections gives that page
// no section names.
SectionLayout lfoLayout()
{
    SectionLayout layout;
    layout.rows = {
        { "lfoEnabled", r (20, 291, 95, 30) },
        { "lfoWaveform", r (121, 291, 156, 31) },
        { "lfoPmdCents", r (594, 348, 162, 129) },
        { "lfoAmd", r (789, 348, 162, 129) },
        { "lfoRateHz", r (36, 523, 174, 51) },
        { "lfoDelayMs", r (291, 523, 200, 51) },
        { "lfoPitchQuantizationCents", r (632, 523, 294, 51) },
    };
    layout.curves = { { CurveMode::lfo, r (30, 343, 530, 155) } };
    layout.dividerXs = { 595.0f };
    return layout;
}

// Cases 0 to 2 match the first three section names; default serves section 3 and any other value,
// negative ones included.
SectionLayout outputLayout (int section)
{
    SectionLayout layout;

    switch (section)
    {
        case 0:
            layout.rows = {
                { "reverbEnabled", r (26, 343, 170, 30) },
                { "reverbDryWet", r (415, 353, 162, 129) },
                { "reverbRoomSize", r (595, 353, 162, 129) },
                { "reverbDamping", r (775, 353, 162, 129) },
                { "reverbWidth", r (457, 515, 216, 51) },
                { "reverbFreeze", r (760, 535, 180, 30) },
            };
            layout.curves = { { CurveMode::reverb, r (31, 410, 348, 164) } };
            layout.notes = { { "Before the speaker", 36.0f, 386.0f, 13.0f, dim },
                             { "DAC -> Reverb -> Speaker IR -> Saturation", 35.0f, 603.0f, 12.0f, dim } };
            break;

        case 1:
            layout.rows = {
                { "irEnabled", r (27, 343, 210, 30) },
                { "irIndex", r (37, 391, 361, 51) },
                { "farIrIndex", r (548, 391, 413, 51) },
                { "irDistanceMix", r (405, 544, 190, 51) },
                { "irWet", r (37, 555, 285, 51) },
            };
            // A bare rectangle with no parameter id; the "Close" and "Far" notes sit at either end
            // of its 108..885 span.
            layout.sliders = { r (108, 491, 777, 30) };
            layout.notes = { { "Close", 37.0f, 506.0f, 14.0f, bright }, { "Far", 931.0f, 506.0f, 14.0f, bright } };
            break;

        case 2:
            layout.rows = {
                { "sampleBitDepth", r (34, 395, 167, 51) },
                { "sampleInterpolationMode", r (242, 392, 185, 55) },
                { "sampleFirOrder", r (34, 483, 167, 51) },
                { "reducerEnabled", r (492, 343, 390, 30) },
                { "reducerSampleRateHz", r (502, 395, 213, 51) },
                { "reducerBitDepth", r (780, 395, 182, 51) },
                { "reducerMode", r (502, 466, 213, 56) },
                { "reducerPostFilterEnabled", r (776, 494, 190, 30) },
                { "reducerPostFilterCutoffPercent", r (502, 546, 185, 51) },
                { "reducerPostFilterSlope", r (749, 544, 213, 55) },
            };
            layout.notes = { { "Source sample", 34.0f, 358.0f, 18.0f, bright },
                             { "Source and output transitions are independent.", 34.0f, 606.0f, 12.0f, dim } };
            layout.dividerXs = { 465.0f };
            break;

        default:
            layout.rows = {
                { "saturationEnabled", r (27, 343, 235, 30) },
                { "saturationDriveDb", r (454, 372, 162, 129) },
                { "saturationMix", r (632, 372, 162, 129) },
                { "saturationOutputDb", r (809, 372, 162, 129) },
            };
            layout.curves = { { CurveMode::saturation, r (34, 394, 380, 180) } };
            layout.notes = { { "Independent from DAC degradation.", 492.0f, 565.0f, 13.0f, dim } };
            break;
    }

    return layout;
}
} // namespace

const std::vector<PageRowSpec>& pageRows (int pageNumber)
{
    static const std::vector<PageRowSpec> none;

    switch (pageNumber)
    {
        case 1: return ampRows;
        case 2: return filterRows;
        case 3: return lfoRows;
        case 4: return outputRows;
        default: return none;
    }
}

// Page 3 falls to default and gets the empty list. The list lengths 2, 2 and 4 are what
// ProductControlPanel::restoreView clamps kept sections against.
const std::vector<const char*>& pageSections (int pageNumber)
{
    static const std::vector<const char*> amp { "Envelope", "Voice / Trigger" };
    static const std::vector<const char*> filter { "Envelope", "Response / Velocity" };
    static const std::vector<const char*> output { "Reverb", "Speaker IR", "Source / DAC", "Saturation" };
    static const std::vector<const char*> none;

    switch (pageNumber)
    {
        case 1: return amp;
        case 2: return filter;
        case 4: return output;
        default: return none;
    }
}

// Forwards `section` unchecked; each builder treats unknown values as its last layout.
SectionLayout sectionLayout (int pageNumber, int section)
{
    switch (pageNumber)
    {
        case 1: return ampLayout (section);
        case 2: return filterLayout (section);
        case 3: return lfoLayout();
        case 4: return outputLayout (section);
        default: return {};
    }
}

// Returns a juce::Range of start and end, written as start plus width: page 1 spans 222..632,
// length 410. Pages 3, 4 and any other number share 30..970.
juce::Range<float> sectionTabBand (int pageNumber)
{
    switch (pageNumber)
    {
        case 1: return { 222.0f, 222.0f + 410.0f };
        case 2: return { 402.0f, 402.0f + 567.0f };
        default: return { 30.0f, 30.0f + 940.0f };
    }
}
} // namespace lyr
