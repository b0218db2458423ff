#pragma once

#include "editor/browser/PresetCatalog.h"
#include "editor/text/LyrLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace lyr
{
// One line of the preset list: a category's header (entry -1) or one of its presets.
struct BrowserRow
{
    int category = 0;
    int entry = -1;
    bool isHeader = false;
};

enum class BrowserTargetKind : int
{
    none = 0,
    category = 1,
    presetRow = 2,
    cancel = 3,
    confirm = 4
};

// What lies under a point: a category (index = category), a preset row (index = row)
// or one of the two buttons (index -1).
struct BrowserTarget
{
    BrowserTargetKind kind = BrowserTargetKind::none;
    int index = -1;
};

// The overlay in which the user picks a keyboard model and one of its presets. It
// covers the whole editor and draws on the 1000 x 660 design canvas scaled to its
// size. Every pick is reported through onAudition so that it can be heard at once;
// CONFIRM and CANCEL hide the browser before they call back.
//
// Threads: message thread only.
class PresetBrowserComponent : public juce::Component
{
public:
    explicit PresetBrowserComponent (LyrLookAndFeel& lookAndFeel);
    ~PresetBrowserComponent() override;

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;

    std::function<void (int)> onAudition;
    std::function<void (int)> onConfirm;
    std::function<void()> onCancel;

    // Takes a copy of the catalog and rebuilds the rows; the selection goes to the
    // first preset of the (clamped) selected category.
    void setCatalog (const PresetCatalog& newCatalog);

    // Shows the browser on the preset that is playing: the editor's category, then the
    // last catalog entry of `currentProgram`, scrolled into view, with the keyboard
    // focus.
    void open (int currentProgram, int editorCategory);

    // The program the processor plays, as the editor last saw it: its row gets a dot.
    void setCurrentProgram (int program);
    int getCurrentProgram() const noexcept { return currentProgram; }

    const PresetEntry* getSelectedEntry() const;

    // `designPoint` is on the 1000 x 660 design canvas.
    BrowserTarget findTargetAt (juce::Point<float> designPoint) const;

    // Select, show and audition category i's playing preset, or its first.
    void selectCategory (int categoryIndex);
    // Select and audition the preset on row r; headers and rows outside do nothing.
    void selectRow (int rowIndex);
    // Scrolls as little as needed for the selected row to be one of the eight shown.
    int ensureSelectionVisible();
    int findRow (int categoryIndex, int entryIndex) const;

    void confirmSelection();
    void cancel();

    void clearHover();

    // The scroll bar's thumb in design units; empty while every row fits.
    juce::Rectangle<float> getScrollThumbBounds() const;

    int getSelectedCategory() const noexcept { return selectedCategory; }
    int getSelectedEntryIndex() const noexcept { return selectedEntry; }
    int getFirstVisibleRow() const noexcept { return firstVisibleRow; }
    const std::vector<BrowserRow>& getRows() const noexcept { return rows; }
    const PresetCatalog& getCatalog() const noexcept { return catalog; }
    BrowserTargetKind getHoverKind() const noexcept { return hoverKind; }
    int getHoverIndex() const noexcept { return hoverIndex; }

    static constexpr int visibleRowCount = 8;

private:
    LyrLookAndFeel& lookAndFeel;
    PresetCatalog catalog;
    std::vector<BrowserRow> rows;
    int currentProgram = -1;
    int selectedCategory = 0, selectedEntry = 0;
    int firstVisibleRow = 0;
    BrowserTargetKind hoverKind = BrowserTargetKind::none;
    int hoverIndex = -1;

    juce::Point<float> toDesign (juce::Point<float> position) const;
    int categoryCount() const noexcept { return (int) catalog.size(); }
    int rowCount() const noexcept { return (int) rows.size(); }
    int lastFirstVisibleRow() const noexcept;
    int findHeaderRow (int categoryIndex) const;

    void paintCategories (juce::Graphics& g) const;
    void paintRows (juce::Graphics& g) const;
    void paintScrollBar (juce::Graphics& g) const;
    void paintInfo (juce::Graphics& g) const;
    void paintButtons (juce::Graphics& g) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowserComponent)
};
} // namespace lyr
