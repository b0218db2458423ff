/*
 * Builds and runs one advanced page of the control panel. The constructor makes a hidden component
 * for each row spec of the page, a distance slider on page 4 and one SectionTab per section;
 * resized hides everything, then shows and places only the rows, curve and slider that
 * sectionLayout gives for the selected section, turning design-space rectangles into pixels. paint
 * draws labels, notes and dividers in design space under a transform, and refreshFromParameters
 * repaints only the rows whose value moved, and the curve only when its inputs changed or voices
 * sound.
 */
#include "editor/panel/ParameterPage.h"

#include "editor/panel/ParameterPageRows.h"
#include "editor/text/UiTranslations.h"
#include "editor/widgets/EditableTags.h"

#include <cmath>

namespace lyr
{
namespace
{
// The panel's top edge in the editor's design space when it is fully open.
constexpr float panelTop = 280.0f;

const juce::Colour brightText (0xfff3f1ec);
const juce::Colour dimText (0xffaeb5bd);
const juce::Colour ruleColour (0xff3b4149);

// std::lround rounds halves away from zero, so 2.5 becomes 3.
int roundToInt (float v)
{
    return (int) std::lround (v);
}
} // namespace

//==============================================================================
ParameterPage::SectionTab::SectionTab (const juce::String& tabText, const LyrLookAndFeel& laf)
    : juce::Button (tabText), lookAndFeel (laf)
{
    setButtonText (tabText);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void ParameterPage::SectionTab::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    // Scale against the 37-unit tab height that resized uses: on a page 1000 pixels wide the tab
    // is 37 pixels tall and u is 1.
    const float u = (float) getHeight() / 37.0f;
    const bool on = getToggleState();

    if (highlighted)
        g.fillAll (juce::Colour (0xff272e35));

    g.setColour (on ? brightText : dimText);
    g.setFont (lookAndFeel.getUiFont (2, 13.0f * u, false, false));
    g.drawText (translateUiText (getButtonText(), lookAndFeel.currentLanguage),
                juce::Rectangle<int> (0, 0, getWidth(), std::max (getHeight() - 6, 0)), juce::Justification::centred,
                true);

    // The rule is 2u thick but never thinner than one pixel: u 0.4 gives lround(0.8) = 1, u 0.2
    // gives 0 and is raised to 1.
    const int k = std::max (roundToInt (2.0f * u), 1);
    g.setColour (on ? juce::Colour (0xffe34a46) : ruleColour);
    g.fillRect (0, getHeight() - k, getWidth(), k);
}

//==============================================================================
ParameterPage::ParameterPage (juce::AudioProcessorValueTreeState& tree, LyrLookAndFeel& laf,
                              int number, const VoiceTraceFrame& frame,
                              std::array<int, 4> speakerPairIndices)
    : parameters (tree), lookAndFeel (laf), pageNumber (number), curve (tree, laf, frame),
      speakerPairs (speakerPairIndices),
      traceFrame (frame)
{
    // Opaque because paint fills the whole page before drawing anything else.
    setOpaque (true);
    // A click on the page itself ends typing in a value field.
    setWantsKeyboardFocus (true);
    setComponentID ("lyr-advanced-page-" + juce::String (pageNumber));

    for (const auto& spec : pageRows (pageNumber))
        add (spec);

    // Only page 4 gets the distance slider; it is added hidden and shows only where a section's
    // layout places it.
    if (pageNumber == 4)
    {
        distanceSlider = std::make_unique<AdvancedDistanceSlider>();
        distanceSlider->setSliderStyle (juce::Slider::LinearHorizontal);
        distanceSlider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        distanceSlider->setRange (0.0, 1.0, 0.001);
        distanceSlider->setComponentID ("lyr-advanced-distance-slider");
        addChildComponent (*distanceSlider);

        // The slider is bound only when the tree has the parameter; otherwise it moves without
        // changing anything.
        if (auto* distance = parameters.getParameter ("irDistanceMix"))
            distanceAttachment = std::make_unique<juce::SliderParameterAttachment> (*distance, *distanceSlider,
                                                                                    parameters.undoManager);
    }

    const auto& sections = pageSections (pageNumber);
    for (int i = 0; i < (int) sections.size(); ++i)
    {
        auto tab = std::make_unique<SectionTab> (sections[(size_t) i], lookAndFeel);
        tab->setComponentID ("lyr-advanced-section-" + juce::String (pageNumber) + "-" + juce::String (i));
        // Each tab captures its own index by value; the tabs are members of the page and go with
        // it.
        tab->onClick = [this, i] { selectSection (i); };
        addAndMakeVisible (*tab);
        sectionTabs.push_back (std::move (tab));
    }

    addAndMakeVisible (curve);
    // Lays out the first section at once; until the page gets a real width every design rectangle
    // maps to zero size.
    resized();
}

ParameterPage::~ParameterPage()
{
    // Drops the attachment, which listens to the slider, while the slider still exists.
    distanceAttachment.reset();
}

void ParameterPage::add (const PageRowSpec& spec)
{
    Row row;
    row.parameterId = spec.parameterId;
    row.label = spec.label;
    row.style = spec.style;
    row.parameter = parameters.getParameter (spec.parameterId);
    // The row component comes with an optional view pointer into it; rows without one are brought
    // up to date by a repaint alone.
    auto control = makeRowComponent (spec, parameters, lookAndFeel, speakerPairs);
    row.component = std::move (control.component);
    row.view = control.view;
    tagEditableComponent (*row.component, "lyr-advanced-" + row.parameterId, "parameter", row.label, row.parameterId);
    // Rows start hidden; only resized shows the rows the selected section places.
    addChildComponent (*row.component);
    rows.push_back (std::move (row));
}

const ParameterPage::Row* ParameterPage::findRow (const juce::String& id) const
{
    // Linear search in table order, so with a duplicate id the first row wins.
    for (const auto& row : rows)
        if (row.parameterId == id)
            return &row;

    return nullptr;
}

void ParameterPage::selectSection (int section)
{
    // Which rows, notes and dividers show all depend on the section, so the page lays itself out
    // and paints again.
    selectedSection = section;
    resized();
    repaint();
}

//==============================================================================
juce::Rectangle<int> ParameterPage::designToPage (juce::Rectangle<float> d) const
{
    // Design units scale by the page width over 1000, with y measured from the open panel's top.
    // At width 500 the design rectangle (100, 300, 200, 40) becomes (50, 10, 100, 20).
    const float s = (float) getWidth() / 1000.0f;
    return { roundToInt (d.getX() * s), roundToInt ((d.getY() - panelTop) * s), roundToInt (d.getWidth() * s),
             roundToInt (d.getHeight() * s) };
}

void ParameterPage::resized()
{
    // Everything is hidden first so the rows and curve of the previous section vanish; the layout
    // below shows only what the current one uses.
    for (auto& row : rows)
        row.component->setVisible (false);

    curve.setVisible (false);
    if (distanceSlider != nullptr)
        distanceSlider->setVisible (false);

    const float s = (float) getWidth() / 1000.0f;
    const auto band = sectionTabBand (pageNumber);
    const int n = (int) sectionTabs.size();

    for (int i = 0; i < n; ++i)
    {
        const float x0 = band.getStart(), w0 = band.getLength();
        // The band is cut into n equal tabs: a band starting at 20 and 960 long with four sections
        // gives tab 1 x 260 and width 240, from y 9 to 46 in design units.
        sectionTabs[(size_t) i]->setBounds (roundToInt ((x0 + (float) i * w0 / (float) n) * s), roundToInt (9.0f * s),
                                            roundToInt (w0 / (float) n * s), roundToInt (37.0f * s));
        // Set without notification so marking the selected tab does not fire onClick and start
        // another layout.
        sectionTabs[(size_t) i]->setToggleState (i == selectedSection, juce::dontSendNotification);
    }

    const auto layout = sectionLayout (pageNumber, selectedSection);

    for (const auto& placement : layout.rows)
        placeRow (placement);

    for (const auto& placement : layout.curves)
        placeCurveDisplay (placement);

    // There is one slider, so each placement moves it and the last placement wins.
    if (distanceSlider != nullptr)
        for (const auto& bounds : layout.sliders)
        {
            distanceSlider->setBounds (designToPage (bounds));
            distanceSlider->setVisible (true);
        }
}

void ParameterPage::placeRow (const RowPlacement& placement)
{
    for (auto& row : rows)
    {
        // Only the first row with the placement's id is placed, then the search stops.
        if (row.parameterId != placement.parameterId)
            continue;

        auto bounds = placement.bounds;
        row.designBounds = bounds;

        // designBounds keeps the full rectangle for paint: a toggle's component shrinks to its
        // 20-unit dot and paint writes the label 28 units right; a labelled choice drops 20 units
        // to leave room for the label drawn above it, with the height clamped at zero.
        if (row.style == Style::toggle)
            bounds.setWidth (20.0f);
        else if (row.style == Style::choice && row.label.isNotEmpty())
            bounds = { bounds.getX(), bounds.getY() + 20.0f, bounds.getWidth(), std::max (bounds.getHeight() - 20.0f, 0.0f) };

        row.component->setBounds (designToPage (bounds));
        row.component->setVisible (true);
        return;
    }
}

void ParameterPage::placeCurveDisplay (const CurvePlacement& placement)
{
    // The curve takes the section's mode and its design width along with its pixel bounds.
    curve.mode = placement.mode;
    curve.curveDesignWidth = placement.bounds.getWidth();
    curve.setBounds (designToPage (placement.bounds));
    curve.setVisible (true);
}

//==============================================================================
void ParameterPage::drawNote (juce::Graphics& g, const juce::String& text, float x, float y,
                              float size, juce::Colour colour) const
{
    g.setColour (colour);
    g.setFont (lookAndFeel.getUiFont (2, size, false, false));
    // The text box runs from x to 970 and from 9 units above y to 13 below, so text is centred
    // about 2 units under y and cut at the right edge.
    g.drawText (translateUiText (text, lookAndFeel.currentLanguage), juce::Rectangle<float> (x, y - 9.0f, 970.0f - x, 22.0f),
                juce::Justification::centredLeft, true);
}

void ParameterPage::paint (juce::Graphics& g)
{
    // Filled before the transform, so the whole page in pixels is covered.
    g.fillAll (juce::Colour (0xff202429));

    const float s = (float) getWidth() / 1000.0f;
    juce::Graphics::ScopedSaveState state (g);
    // Shifts up by panelTop, then scales, so design coordinates draw as they stand: design y 343
    // lands at (343 - 280) * s pixels; the saved state undoes this when paint returns.
    g.addTransform (juce::AffineTransform::translation (0.0f, -panelTop).scaled (s));

    for (const auto& row : rows)
    {
        // Labels follow visibility, so only rows of the selected section get one.
        if (! row.component->isVisible())
            continue;

        const auto b = row.designBounds;
        if (row.style == Style::toggle)
        {
            g.setColour (brightText);
            g.setFont (lookAndFeel.getUiFont (2, 17.0f, false, false));
            g.drawText (translateUiText (row.label, lookAndFeel.currentLanguage),
                        juce::Rectangle<float> (b.getX() + 28.0f, b.getY() + 6.0f, 970.0f - (b.getX() + 28.0f), 22.0f),
                        juce::Justification::centredLeft, true);
        }
        else if (row.style == Style::choice && row.label.isNotEmpty())
        {
            drawNote (g, row.label, b.getX(), b.getY() + 4.0f, 12.0f, dimText);
        }
    }

    const auto layout = sectionLayout (pageNumber, selectedSection);

    for (const auto& note : layout.notes)
        drawNote (g, note.text, note.x, note.y, note.size, note.tone == NoteTone::bright ? brightText : dimText);

    g.setColour (ruleColour);
    // Each divider is one design unit wide and runs from design y 343 to 603.
    for (const float x : layout.dividerXs)
        g.fillRect (juce::Rectangle<float> (x, 343.0f, 1.0f, 260.0f));
}

//==============================================================================
void ParameterPage::refreshFromParameters()
{
    for (auto& row : rows)
    {
        // A hidden row keeps its lastValue, so after it shows again it refreshes on the first tick
        // if its value moved in the meantime.
        if (! row.component->isVisible() || row.parameter == nullptr)
            continue;

        const float value = row.parameter->getValue();
        if (value == row.lastValue) // NaN, the start, never equals
            continue;

        row.lastValue = value;
        ++rowRefreshes;

        // A row with a view pulls the new value first; the repaint then draws it.
        if (row.view != nullptr)
            row.view->refreshFromParameter();

        row.component->repaint();
    }

    // With no curve shown, no inputs are gathered and the last ones are kept.
    if (! curve.isVisible())
        return;

    // The curve draws this page's values and where the sounding voices stand: while
    // voices sound it moves every tick; otherwise a tick that changed none of the
    // page's values would paint the same picture again, so it paints nothing.
    scratchInputs.clear();
    // Every row with a parameter counts, hidden or not, followed by the voice count.
    for (const auto& row : rows)
        if (row.parameter != nullptr)
            scratchInputs.push_back (row.parameter->getValue());

    scratchInputs.push_back ((float) traceFrame.count);

    // With voices sounding the curve always repaints. With none it repaints only when something
    // differs: when the count drops from 2 to 0 the stored inputs still end in 2, so one last
    // repaint clears the voices.
    if (traceFrame.count == 0 && scratchInputs == curveInputs)
        return;

    // Swapping rather than copying lets both vectors keep their storage, so steady ticks allocate
    // nothing once they have grown.
    curveInputs.swap (scratchInputs);
    ++curveRepaints;
    curve.repaint();
}

bool ParameterPage::needsContinuousRepaint()
{
    // Only the envelope and LFO modes animate; every other mode and a hidden curve ask for no
    // continuous repaint.
    return curve.isVisible()
        && (curve.mode == CurveMode::amplitudeEnvelope || curve.mode == CurveMode::filterEnvelope
            || curve.mode == CurveMode::lfo);
}
} // namespace lyr
