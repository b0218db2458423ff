#pragma once

#include "editor/curves/CurveDisplay.h"
#include "editor/panel/ControlPanelPage.h"
#include "editor/panel/ParameterPageLayout.h"
#include "editor/widgets/AdvancedDistanceSlider.h"
#include "editor/widgets/ParameterBinding.h"

#include <memory>
#include <vector>

namespace lyr
{
// One of the four advanced pages: the page's rows of the parameter table, section tabs
// along its top choosing which rows show, fixed notes and dividers, and a live curve
// whose mode follows the section. Rows are laid out in the editor's design space, in
// which the panel's top edge lies at y 280 when it is fully open.
//
// Threads: message thread only.
class ParameterPage : public IControlPanelPage
{
public:
    using Style = RowStyle;
    class SectionTab;

    struct Row
    {
        juce::String parameterId;
        juce::String label;
        Style style = Style::readout;
        juce::AudioProcessorParameter* parameter = nullptr; // null when the tree lacks it
        std::unique_ptr<juce::Component> component;
        IParameterView* view = nullptr; // in component; null for the rows a repaint refreshes
        juce::Rectangle<float> designBounds;
        float lastValue = std::numeric_limits<float>::quiet_NaN();
    };

    ParameterPage (juce::AudioProcessorValueTreeState& parameters, LyrLookAndFeel& lookAndFeel, int pageNumber,
                   const VoiceTraceFrame& traceFrame, std::array<int, 4> speakerPairIndices);
    ~ParameterPage() override;

    void refreshFromParameters() override;
    bool needsContinuousRepaint() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    int getPageNumber() const noexcept { return pageNumber; }
    int getSelectedSection() const noexcept { return selectedSection; }
    void selectSection (int section);

    const std::vector<Row>& getRows() const noexcept { return rows; }
    const Row* findRow (const juce::String& parameterId) const;
    int getNumSectionTabs() const noexcept { return (int) sectionTabs.size(); }
    SectionTab& getSectionTab (int index) const { return *sectionTabs[(size_t) index]; }
    CurveDisplay& getCurveDisplay() noexcept { return curve; }
    AdvancedDistanceSlider* getDistanceSlider() noexcept { return distanceSlider.get(); }

    // How many rows were refreshed because their value changed (for tests).
    int getRowRefreshCount() const noexcept { return rowRefreshes; }

private:
    void add (const PageRowSpec& spec);
    void placeRow (const RowPlacement& placement);
    void placeCurveDisplay (const CurvePlacement& placement);
    juce::Rectangle<int> designToPage (juce::Rectangle<float> design) const;
    void drawNote (juce::Graphics& g, const juce::String& text, float x, float y, float size, juce::Colour colour) const;

    juce::AudioProcessorValueTreeState& parameters;
    LyrLookAndFeel& lookAndFeel;
    int pageNumber;
    int selectedSection = 0;
    std::vector<Row> rows;
    std::vector<std::unique_ptr<SectionTab>> sectionTabs;
    CurveDisplay curve;
    std::array<int, 4> speakerPairs;
    std::unique_ptr<AdvancedDistanceSlider> distanceSlider;
    std::unique_ptr<juce::SliderParameterAttachment> distanceAttachment;
    const VoiceTraceFrame& traceFrame;
    int rowRefreshes = 0;
    std::vector<float> curveInputs; // the page's values and voice count the curve last showed
    std::vector<float> scratchInputs;
    int curveRepaints = 0;

public:
    // How many ticks repainted the live curve (for tests).
    int getCurveRepaintCount() const noexcept { return curveRepaints; }
};

// A section tab along the top of an advanced page.
class ParameterPage::SectionTab : public juce::Button
{
public:
    SectionTab (const juce::String& tabText, const LyrLookAndFeel& lookAndFeel);
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    const LyrLookAndFeel& lookAndFeel;
};
} // namespace lyr
