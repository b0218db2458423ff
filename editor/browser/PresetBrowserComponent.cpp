/*
 * Draws and drives the preset browser overlay on a fixed 1000 x 660 design canvas. Paint scales
 * the graphics to the component's size and toDesign scales mouse positions back, so every hit area
 * and every drawing uses the same design coordinates. setCatalog flattens the catalog into rows,
 * one header per category followed by its presets, and the list shows eight of them starting at
 * firstVisibleRow. Clicks, arrow keys and the wheel move the selection or scroll, and selections
 * are reported to onAudition. CONFIRM, CANCEL, Escape, Return or a click outside the panel hide
 * the overlay and call onConfirm or onCancel.
 */
#include "editor/browser/PresetBrowserComponent.h"

#include "editor/text/TextLineBreaker.h"
#include "editor/text/UiText.h"
#include "editor/text/UiTranslations.h"

namespace lyr
{
namespace
{
// Every rectangle and coordinate below is measured on this canvas; paint scales up from it and
// toDesign scales back to it.
constexpr float designWidth = 1000.0f, designHeight = 660.0f;

const juce::Colour lightText (0xfff2f0ec);
const juce::Colour accent (0xffee514c);
const juce::Colour muted (0xffa7a8ab);
const juce::Colour border (0xff383a40);
const juce::Colour headerText (0xff86a6b3);

// The panel spans x 105 to 895. The category column (105 to 265), the list column (265 to 535) and
// the info pane (535 to 895) tile it side by side, and the scroll track sits just inside the list
// column's right edge.
const juce::Rectangle<float> panelArea (105.0f, 88.0f, 790.0f, 460.0f);
const juce::Rectangle<float> categoryColumn (105.0f, 88.0f, 160.0f, 460.0f);
const juce::Rectangle<float> listColumn (265.0f, 88.0f, 270.0f, 460.0f);
const juce::Rectangle<float> scrollTrack (528.0f, 101.0f, 3.0f, 406.0f);
const juce::Rectangle<float> infoPane (535.0f, 88.0f, 360.0f, 460.0f);
const juce::Rectangle<float> cancelButton (558.0f, 498.0f, 142.0f, 34.0f);
const juce::Rectangle<float> confirmButton (714.0f, 498.0f, 158.0f, 34.0f);

// Category tiles step by 62 but their hit areas are 58 high, and rows step by 51 with 48-high hit
// areas, so the gaps between them hit nothing; the eighth row ends at 99 + 7 * 51 + 48 = 504.
constexpr float categoryTop = 98.0f, categoryPitch = 62.0f;
constexpr float rowTop = 99.0f, rowPitch = 51.0f;
constexpr float descriptionWidth = 314.0f;

// For example, category 2 starts at 98 + 2 * 62 = 222.
float categoryY (int index)
{
    return categoryTop + categoryPitch * (float) index;
}

// Takes the position among the shown rows, not the index in rows: visible row 3 starts at 99 + 3 *
// 51 = 252 whatever the scroll.
float rowY (int visibleIndex)
{
    return rowTop + rowPitch * (float) visibleIndex;
}

// Half-open, as the hit areas are: a point on the right or bottom edge is outside.
bool inside (juce::Rectangle<float> area, juce::Point<float> p)
{
    return p.x >= area.getX() && p.x < area.getRight() && p.y >= area.getY() && p.y < area.getBottom();
}
} // namespace

PresetBrowserComponent::PresetBrowserComponent (LyrLookAndFeel& lookAndFeelToUse)
    : lookAndFeel (lookAndFeelToUse)
{
    // Hidden until the editor opens it, as every new component is.
    setWantsKeyboardFocus (true);
}

PresetBrowserComponent::~PresetBrowserComponent() = default;

// Rows follow catalog order, so row indices are only meaningful until the next call. Two
// categories of 3 and 2 presets give header 0, entries 0 to 2, header 1, entries 0 and 1: seven
// rows.
void PresetBrowserComponent::setCatalog (const PresetCatalog& newCatalog)
{
    catalog = newCatalog;
    rows.clear();

    for (int i = 0; i < categoryCount(); ++i)
    {
        rows.push_back ({ i, -1, true });

        for (int j = 0; j < (int) catalog[(size_t) i].entries.size(); ++j)
            rows.push_back ({ i, j, false });
    }

    // With an empty catalog the category becomes 0 although none exists, and getSelectedEntry then
    // returns null.
    selectedCategory = categoryCount() < 2 ? 0 : juce::jlimit (0, categoryCount() - 1, selectedCategory);
    selectedEntry = 0;
    repaint();
}

void PresetBrowserComponent::open (int program, int editorCategory)
{
    currentProgram = program;
    // The jmax keeps the upper bound at 0 for an empty catalog, so jlimit never gets an inverted
    // range.
    selectedCategory = juce::jlimit (0, juce::jmax (categoryCount() - 1, 0), editorCategory);
    selectedEntry = 0;

    // The scan does not stop at a match, so a program listed in several categories selects its
    // last one and overrides editorCategory; with no match, the editor's category and its first
    // preset stay.
    for (int i = 0; i < categoryCount(); ++i)
        for (int j = 0; j < (int) catalog[(size_t) i].entries.size(); ++j)
            if (catalog[(size_t) i].entries[(size_t) j].program == currentProgram)
            {
                selectedCategory = i;
                selectedEntry = j;
            }

    // Starting from the top means a selected row further down ends up as the bottom one of the
    // eight shown.
    firstVisibleRow = 0;
    ensureSelectionVisible();
    hoverKind = BrowserTargetKind::none;
    hoverIndex = -1;
    setVisible (true);
    toFront (false);
    // The focus lets Escape, Return and the arrow keys reach keyPressed.
    grabKeyboardFocus();
    repaint();
}

void PresetBrowserComponent::setCurrentProgram (int program)
{
    if (program == currentProgram)
        return;

    currentProgram = program;
    repaint();
}

const PresetEntry* PresetBrowserComponent::getSelectedEntry() const
{
    // Null for an empty catalog, an empty category or an entry index past its end.
    if (selectedCategory < 0 || selectedCategory >= categoryCount())
        return nullptr;

    const auto& entries = catalog[(size_t) selectedCategory].entries;

    if (selectedEntry < 0 || selectedEntry >= (int) entries.size())
        return nullptr;

    return &entries[(size_t) selectedEntry];
}

BrowserTarget PresetBrowserComponent::findTargetAt (juce::Point<float> p) const
{
    if (inside (confirmButton, p))
        return { BrowserTargetKind::confirm, -1 };

    if (inside (cancelButton, p))
        return { BrowserTargetKind::cancel, -1 };

    // The category hit area runs from 106 to 264, one unit inside the column on each side, and is
    // 58 high.
    for (int i = 0; i < categoryCount(); ++i)
        if (inside ({ 106.0f, categoryY (i), 158.0f, 58.0f }, p))
            return { BrowserTargetKind::category, i };

    // Only rows currently shown can be hit, and header rows are skipped, so a click on a header
    // falls through to none; the index returned is the row's place in rows, not its visible
    // position.
    for (int i = 0; i < visibleRowCount; ++i)
    {
        const int r = firstVisibleRow + i;

        if (r >= rowCount())
            break;

        if (! rows[(size_t) r].isHeader && inside ({ 277.0f, rowY (i), 246.0f, 48.0f }, p))
            return { BrowserTargetKind::presetRow, r };
    }

    // A none target makes mouseUp cancel only when the point also lies outside panelArea.
    return {};
}

void PresetBrowserComponent::selectCategory (int categoryIndex)
{
    if (categoryIndex < 0 || categoryIndex >= categoryCount())
        return;

    selectedCategory = categoryIndex;
    selectedEntry = 0;
    firstVisibleRow = 0;

    const auto& entries = catalog[(size_t) categoryIndex].entries;

    // The last entry of this category that plays the current program wins; otherwise the first
    // entry stays selected.
    for (int j = 0; j < (int) entries.size(); ++j)
        if (entries[(size_t) j].program == currentProgram)
            selectedEntry = j;

    // The header leads the list when it can, but the list never scrolls past where
    // the wheel stops, and the preset just chosen is always one of the rows shown.
    firstVisibleRow = juce::jmin (juce::jmax (findHeaderRow (categoryIndex), 0), lastFirstVisibleRow());
    // For example, 20 rows with the category's header at row 15 start the list at 12 (20 - 8).
    // This call then scrolls further only if the selected row would still be off the bottom.
    ensureSelectionVisible();

    // A category with no presets, or whose chosen preset has a negative program, is selected
    // silently.
    if (onAudition != nullptr)
        if (const auto* entry = getSelectedEntry(); entry != nullptr && entry->program >= 0)
            onAudition (entry->program);

    repaint();
}

void PresetBrowserComponent::selectRow (int rowIndex)
{
    if (rowIndex < 0 || rowIndex >= rowCount())
        return;

    const auto row = rows[(size_t) rowIndex];

    // Headers carry entry -1, so either test turns them away.
    if (row.isHeader || row.category < 0 || row.entry < 0)
        return;

    selectedCategory = row.category;
    selectedEntry = row.entry;
    ensureSelectionVisible();

    // Unlike selectCategory, this passes on whatever program the entry holds, or -1 when there is
    // none, so a receiver must cope with negative values.
    if (onAudition != nullptr)
    {
        const auto* entry = getSelectedEntry();
        onAudition (entry != nullptr ? entry->program : -1);
    }

    repaint();
}

int PresetBrowserComponent::ensureSelectionVisible()
{
    int selectedRow = findRow (selectedCategory, selectedEntry);

    if (selectedRow < 0)
        selectedRow = rowCount();

    // The list scrolls up to the selected row, or scrolls down until that row is the last one
    // shown. With the list at 2 and the selection on row 12, 12 >= 2 + 8, so the list moves to 12
    // - 7 = 5 and rows 5 to 12 are shown.
    int first = juce::jmin (selectedRow, firstVisibleRow);

    if (selectedRow >= first + visibleRowCount)
        first = selectedRow - (visibleRowCount - 1);

    firstVisibleRow = juce::jmax (first, 0);
    return firstVisibleRow;
}

// A linear scan that returns -1 when no preset row matches; findHeaderRow does the same for
// headers.
int PresetBrowserComponent::findRow (int categoryIndex, int entryIndex) const
{
    for (int r = 0; r < rowCount(); ++r)
        if (const auto& row = rows[(size_t) r]; ! row.isHeader && row.category == categoryIndex && row.entry == entryIndex)
            return r;

    return -1;
}

int PresetBrowserComponent::findHeaderRow (int categoryIndex) const
{
    for (int r = 0; r < rowCount(); ++r)
        if (const auto& row = rows[(size_t) r]; row.isHeader && row.category == categoryIndex)
            return r;

    return -1;
}

int PresetBrowserComponent::lastFirstVisibleRow() const noexcept
{
    // 20 rows give 12, so the last eight rows fill the list; with eight rows or fewer it is 0 and
    // the list cannot scroll.
    return juce::jmax (rowCount() - visibleRowCount, 0);
}

void PresetBrowserComponent::confirmSelection()
{
    const auto* entry = getSelectedEntry();

    // With no usable selection the overlay stays open and onConfirm is not called.
    if (entry == nullptr || entry->program < 0)
        return;

    const int program = entry->program;
    // The overlay is hidden before the callback runs, so the receiver already sees it closed.
    setVisible (false);

    if (onConfirm != nullptr)
        onConfirm (program);
}

void PresetBrowserComponent::cancel()
{
    setVisible (false);

    if (onCancel != nullptr)
        onCancel();
}

void PresetBrowserComponent::clearHover()
{
    hoverKind = BrowserTargetKind::none;
    hoverIndex = -1;
    repaint();
}

juce::Point<float> PresetBrowserComponent::toDesign (juce::Point<float> position) const
{
    // The 0.001 floor keeps a zero-sized component from dividing by zero. At 500 x 330, a mouse at
    // (250, 100) maps to (500, 200).
    const float scaleX = juce::jmax ((float) getWidth() / designWidth, 0.001f);
    const float scaleY = juce::jmax ((float) getHeight() / designHeight, 0.001f);
    return { position.x / scaleX, position.y / scaleY };
}

void PresetBrowserComponent::mouseMove (const juce::MouseEvent& event)
{
    const auto target = findTargetAt (toDesign (event.position));

    // The repaint is skipped while the mouse moves within one target.
    if (target.kind != hoverKind || target.index != hoverIndex)
    {
        hoverKind = target.kind;
        hoverIndex = target.index;
        repaint();
    }

    setMouseCursor (target.kind != BrowserTargetKind::none ? juce::MouseCursor::PointingHandCursor
                                                           : juce::MouseCursor::NormalCursor);
}

void PresetBrowserComponent::mouseExit (const juce::MouseEvent&)
{
    clearHover();
}

void PresetBrowserComponent::mouseUp (const juce::MouseEvent& event)
{
    const auto p = toDesign (event.position);
    // Actions fire on release, at the point of release.
    const auto target = findTargetAt (p);

    switch (target.kind)
    {
        case BrowserTargetKind::none:
            // A click in the gaps inside the panel does nothing; only one outside the panel
            // dismisses the browser.
            if (! inside (panelArea, p))
                cancel();
            break;
        case BrowserTargetKind::category: selectCategory (target.index); break;
        case BrowserTargetKind::presetRow: selectRow (target.index); break;
        case BrowserTargetKind::cancel: cancel(); break;
        case BrowserTargetKind::confirm: confirmSelection(); break;
    }
}

void PresetBrowserComponent::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (! inside (listColumn, toDesign (event.position)))
        return;

    // One row per wheel event whatever the delta's size; a positive deltaY scrolls toward the top.
    const int step = wheel.deltaY > 0.0f ? -1 : (wheel.deltaY < 0.0f ? 1 : 0);
    // Stops where the last row reaches the bottom, so the list is never half empty.
    firstVisibleRow = juce::jlimit (0, lastFirstVisibleRow(), firstVisibleRow + step);
    repaint();
}

bool PresetBrowserComponent::keyPressed (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();

    // Modified keys are left for others to handle.
    if (modifiers.isShiftDown() || modifiers.isCtrlDown() || modifiers.isAltDown())
        return false;

    const int code = key.getKeyCode();

    if (code == juce::KeyPress::escapeKey)
    {
        cancel();
        return true;
    }

    if (code == juce::KeyPress::returnKey)
    {
        confirmSelection();
        return true;
    }

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        const int m = selectedCategory >= 0 && selectedCategory < categoryCount()
            ? (int) catalog[(size_t) selectedCategory].entries.size()
            : 0;

        if (m > 0)
        {
            const int step = code == juce::KeyPress::upKey ? -1 : 1;
            // The presets of the selected category wrap around: with 5 presets, Up on entry 0
            // gives (0 - 1 + 5) % 5 = 4. Adding m keeps the operand non-negative, since % of a
            // negative int is negative in C++. selectRow then auditions the preset.
            selectRow (findRow (selectedCategory, (selectedEntry + step + m) % m));
        }

        // The key is consumed even in an empty category.
        return true;
    }

    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        const int count = categoryCount();

        if (count > 0)
        {
            const int step = code == juce::KeyPress::leftKey ? -1 : 1;
            // Wraps across categories in the same way, and selectCategory auditions each category
            // it lands on.
            selectCategory ((selectedCategory + step + count) % count);
        }

        return true;
    }

    return false;
}

juce::Rectangle<float> PresetBrowserComponent::getScrollThumbBounds() const
{
    if (rowCount() <= visibleRowCount)
        return {};

    // With 20 rows the thumb is 8 / 20 * 406 = 162.4 long; it is never shorter than 24.
    const float length = juce::jmax ((float) visibleRowCount / (float) rowCount() * scrollTrack.getHeight(), 24.0f);
    // Measured over the range the list can scroll, so the thumb reaches the bottom
    // of the track with the last row.
    const float fraction =
        juce::jlimit (0.0f, 1.0f, (float) firstVisibleRow / (float) juce::jmax (rowCount() - visibleRowCount, 1));
    // With 20 rows and the list at 6, the fraction is 6 / 12 = 0.5, so the thumb's top is at 101 +
    // (406 - 162.4) * 0.5 = 222.8.
    return { scrollTrack.getX(), scrollTrack.getY() + (scrollTrack.getHeight() - length) * fraction,
             scrollTrack.getWidth(), length };
}

void PresetBrowserComponent::paint (juce::Graphics& g)
{
    // This fill is drawn before the scale, so it dims the whole component behind the panel.
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x4c));

    // The scale added next is undone when paint returns.
    juce::Graphics::ScopedSaveState state (g);
    g.addTransform (juce::AffineTransform::scale ((float) getWidth() / designWidth, (float) getHeight() / designHeight));

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x61));
    // The shadow, shifted 5 down, is painted first, so the panel covers all of it except its lower
    // edge.
    g.fillRoundedRectangle (panelArea.translated (0.0f, 5.0f), 4.0f);
    g.setColour (juce::Colour (0xff181a1f));
    g.fillRoundedRectangle (panelArea, 4.0f);
    g.setColour (border);
    g.drawRoundedRectangle (panelArea, 4.0f, 1.0f);

    // Order matters: each column paints its own background over the panel, and the buttons are
    // drawn last, on top of the info pane.
    paintCategories (g);
    paintRows (g);
    paintScrollBar (g);
    paintInfo (g);
    paintButtons (g);
}

void PresetBrowserComponent::paintCategories (juce::Graphics& g) const
{
    g.setColour (juce::Colour (0xff17191e));
    g.fillRect (categoryColumn);
    const auto font = lookAndFeel.getUiFont ((int) UiFontRole::arimo, 15.0f, false, false);

    for (int i = 0; i < categoryCount(); ++i)
    {
        const float y = categoryY (i);
        const bool selected = i == selectedCategory;
        const bool hovered = hoverKind == BrowserTargetKind::category && hoverIndex == i;
        const juce::Rectangle<float> area (106.0f, y, 158.0f, 58.0f);

        // The selected category gets a tint and an accent bar at its left edge; the hover tint
        // applies only to the others.
        if (selected)
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 20));
            g.fillRect (area);
            g.setColour (accent);
            g.fillRect (106.0f, y + 6.0f, 3.0f, 46.0f);
        }
        else if (hovered)
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 9));
            g.fillRect (area);
        }

        g.setColour (selected ? accent : muted);
        drawUiText (g, localisedName (catalog[(size_t) i], lookAndFeel.currentLanguage), font,
                    { 123.0f, y + 6.0f, 124.0f, 46.0f }, juce::Justification::centredLeft);
    }
}

void PresetBrowserComponent::paintRows (juce::Graphics& g) const
{
    g.setColour (juce::Colour (0xff1d1f24));
    g.fillRect (listColumn);
    const auto headerFont = lookAndFeel.getUiFont ((int) UiFontRole::arimo, 13.0f, false, false);
    const auto nameFont = lookAndFeel.getUiFont ((int) UiFontRole::arimo, 14.0f, false, false);

    for (int i = 0; i < visibleRowCount; ++i)
    {
        const int r = firstVisibleRow + i;

        if (r >= rowCount())
            break;

        const auto& row = rows[(size_t) r];
        const float y = rowY (i);
        // Headers and presets both look up their category through the row, so rows must have been
        // built from this catalog.
        const auto& category = catalog[(size_t) row.category];

        if (row.isHeader)
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 9));
            g.fillRect (277.0f, y + 7.0f, 246.0f, 34.0f);
            g.setColour (headerText);
            drawUiText (g, localisedName (category, lookAndFeel.currentLanguage), headerFont,
                        { 286.0f, y + 7.0f, 228.0f, 34.0f }, juce::Justification::centredLeft);
            continue;
        }

        const auto& entry = category.entries[(size_t) row.entry];

        if (hoverKind == BrowserTargetKind::presetRow && hoverIndex == r)
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 9));
            g.fillRect (277.0f, y, 246.0f, 48.0f);
        }

        const bool selected = row.category == selectedCategory && row.entry == selectedEntry;
        float nameX = 286.0f;

        // A dot marks the playing program unless that row is selected, which gets the check mark
        // instead; the name then moves 8 right.
        if (entry.program == currentProgram && ! selected)
        {
            g.setColour (accent);
            g.fillEllipse (285.0f, y + 22.0f, 4.0f, 4.0f);
            nameX = 294.0f;
        }

        g.setColour (selected ? accent : lightText);
        // The name stops 28 units before 523, leaving room for the check mark drawn between 503
        // and 516; at 286 the text is 209 wide.
        drawUiText (g, localisedName (entry, lookAndFeel.currentLanguage), nameFont,
                    { nameX, y, 523.0f - nameX - 28.0f, 48.0f }, juce::Justification::centredLeft);

        if (selected)
        {
            juce::Path check;
            check.startNewSubPath (503.0f, y + 24.0f);
            check.lineTo (508.0f, y + 29.0f);
            check.lineTo (516.0f, y + 18.0f);
            g.setColour (accent);
            g.strokePath (check, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }

        // Separators go only between shown rows, never under the eighth shown row or the final
        // row.
        if (i < visibleRowCount - 1 && r + 1 < rowCount())
        {
            g.setColour (border.withAlpha ((juce::uint8) 0xa6));
            // floor puts the separator on a whole design unit.
            g.fillRect (285.0f, std::floor (y + 49.0f), 230.0f, 1.0f);
        }
    }
}

void PresetBrowserComponent::paintScrollBar (juce::Graphics& g) const
{
    const auto thumb = getScrollThumbBounds();

    // No track is drawn while every row fits.
    if (thumb.isEmpty())
        return;

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x59));
    g.fillRoundedRectangle (scrollTrack, 1.5f);
    g.setColour (muted.withAlpha ((juce::uint8) 0xc2));
    g.fillRoundedRectangle (thumb, 1.5f);
}

void PresetBrowserComponent::paintInfo (juce::Graphics& g) const
{
    g.setColour (juce::Colour (0xff1b1d22));
    g.fillRect (infoPane);
    g.setColour (border);
    g.fillRect (535.0f, 88.0f, 1.0f, 460.0f);

    const auto language = lookAndFeel.currentLanguage;
    g.setColour (muted);
    drawUiText (g, translateUiText ("Preset info", language), lookAndFeel.getUiFont ((int) UiFontRole::arimo, 10.0f, false, false),
                { 558.0f, 108.0f, 314.0f, 16.0f }, juce::Justification::centredLeft);

    // The name and description appear only when a preset is selected; the heading and the divider
    // below are always drawn.
    if (const auto* entry = getSelectedEntry())
    {
        g.setColour (lightText);
        drawUiText (g, localisedName (*entry, language), lookAndFeel.getUiFont ((int) UiFontRole::arimo, 20.0f, false, false),
                    { 558.0f, 139.0f, 314.0f, 27.0f }, juce::Justification::centredLeft);

        // JUCE's own layout wraps only at spaces; Chinese and Japanese need the breaker.
        const auto description = layoutWrappedText (localisedDescription (*entry, language),
                                                    lookAndFeel.getUiFont ((int) UiFontRole::arimo, 13.0f, false, false),
                                                    lightText.withAlpha (0.9f), descriptionWidth);
        description.draw (g, { 558.0f, 187.0f, descriptionWidth, 254.0f });
    }

    g.setColour (border);
    g.fillRect (558.0f, 477.0f, 314.0f, 1.0f);
}

void PresetBrowserComponent::paintButtons (juce::Graphics& g) const
{
    const auto language = lookAndFeel.currentLanguage;
    const auto font = lookAndFeel.getUiFont ((int) UiFontRole::arimo, 11.5f, false, false);

    // Hovering CANCEL raises both its fill and its outline; CONFIRM only brightens.
    const bool cancelHovered = hoverKind == BrowserTargetKind::cancel;
    g.setColour (accent.withAlpha (cancelHovered ? 0.16f : 0.02f));
    g.fillRect (cancelButton);
    g.setColour (accent.withAlpha (cancelHovered ? 1.0f : 0.72f));
    g.drawRect (cancelButton, 1.0f);
    g.setColour (accent.withAlpha (cancelHovered ? 1.0f : 0.88f));
    drawUiText (g, translateUiText ("CANCEL", language), font, cancelButton, juce::Justification::centred);

    g.setColour (hoverKind == BrowserTargetKind::confirm ? accent.brighter (0.1f) : accent);
    g.fillRect (confirmButton);
    g.setColour (juce::Colours::white);
    drawUiText (g, translateUiText ("CONFIRM", language), font, confirmButton, juce::Justification::centred);
}
} // namespace lyr
