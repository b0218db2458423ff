/*
 * Holds the BASIC page, four lazily built advanced pages and one tab button per page along the
 * bottom edge. The constructor builds BASIC and the tabs; getPage builds an advanced page on first
 * request, as showPage and restoreView require. Crossing between BASIC and an advanced page
 * snapshots the page being left. paint fades that snapshot out while setTransitionProgress fades
 * the new page in through its alpha and withholds clicks until it completes. frameTick copies the
 * newest voice trace and refreshes the visible page.
 */
#include "editor/panel/ProductControlPanel.h"

#include "editor/panel/BasicPage.h"
#include "editor/panel/ParameterPage.h"
#include "editor/panel/ParameterPageLayout.h"
#include "editor/text/UiText.h"
#include "editor/text/UiTranslations.h"
#include "editor/widgets/DesignScale.h"
#include "editor/widgets/EditableTags.h"
#include "editor/widgets/ParameterBinding.h"

#include <algorithm>
#include <cmath>

namespace lyr
{
namespace
{
// These are untranslated keys: each tab translates its text at paint time, and the same text tags
// the tab for the editor.
constexpr const char* tabTexts[ProductControlPanel::numPages] = { "BASIC", "AMP / VOICE", "FILTER", "LFO",
                                                                  "FX / OUTPUT" };

// Design heights of the pages, per 1000 units of width.
constexpr float basicPageHeight = 200.0f;
// Heights scale with width: at 800 px wide, a parameter page is 280 tall and BASIC 160.
constexpr float parameterPageHeight = 350.0f;

// A trace frame older than this shows no voices.
constexpr double staleFrameMs = 250.0;
} // namespace

//==============================================================================
ProductControlPanel::NavigationButton::NavigationButton (const juce::String& tabText, const LyrLookAndFeel& laf)
    : juce::Button (tabText), lookAndFeel (laf)
{
    setButtonText (tabText);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void ProductControlPanel::NavigationButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto bounds = getLocalBounds();
    const bool on = getToggleState();

    g.setColour (juce::Colour (down ? 0xff2d3035 : highlighted ? 0xff25282d
                                                               : 0xff181c21));
    g.fillRect (bounds);
    g.setColour (juce::Colour (0xff3b4149));
    g.drawRect (bounds, 1);

    if (on)
    {
        g.setColour (juce::Colour (0xffe34a46));
        // The selected tab's top stripe is 1/14 of the tab height, never under 2 px: a 30 px tab
        // gets 2, a 42 px tab gets 3.
        g.fillRect (0, 0, getWidth(), std::max (getHeight() / 14, 2));
    }

    // The limits of the label's size and its margins are design units: the label grows
    // and shrinks with the window like everything else.
    const float s = designScaleOf (*this);
    // The font size is 0.39 of the tab height, clamped to 9..14 design units: a 30 px tab at scale
    // 1 gets 11.7.
    const auto font = lookAndFeel.getUiFont (2, std::clamp (0.39f * (float) getHeight(), 9.0f * s, 14.0f * s), on, false);
    juce::GlyphArrangement glyphs;
    // One line, squeezed to at most 0.75 horizontally; the max calls keep the text box
    // non-negative on tiny tabs.
    glyphs.addFittedText (font, translateUiText (getButtonText(), lookAndFeel.currentLanguage), 5.0f * s, 3.0f * s,
                          std::max ((float) getWidth() - 10.0f * s, 0.0f), std::max ((float) getHeight() - 6.0f * s, 0.0f),
                          juce::Justification::centred, 1, 0.75f);
    g.setColour (juce::Colour (on ? 0xfff3f1ec : 0xffaeb5bd));
    drawUiGlyphs (g, glyphs, font, on, false);
}

//==============================================================================
ProductControlPanel::ProductControlPanel (EditorContext context, LyrLookAndFeel& laf,
                                          std::array<int, 4> speakerPairIndices)
    : parameters (context.parameters),
      lookAndFeel (laf),
      telemetry (context.voiceTelemetry),
      speakerPairs (speakerPairIndices)
{
    setComponentID ("lyr-product-control-panel");
    markDesignSpace (*this, 1000.0f);
    // paint() covers every pixel with an opaque fill first, so the editor need not fill
    // the art beneath: JUCE leaves an opaque child's bounds out of its parent's clip.
    setOpaque (true);

    // Five null slots; only BASIC is filled here, and getPage fills the rest.
    pages.resize ((size_t) numPages);
    pages.front() = std::make_unique<BasicPage> (parameters, lookAndFeel, speakerPairs);

    for (int i = 0; i < numPages; ++i)
    {
        auto tab = std::make_unique<NavigationButton> (tabTexts[i], lookAndFeel);
        tagEditableComponent (*tab, "lyr-page-tab-" + juce::String (i), "button", tabTexts[i], {});
        tab->onClick = [this, i] { showPage (i); };
        addAndMakeVisible (*tab);
        tabs.push_back (std::move (tab));
    }

    // Added hidden; updatePageVisibility makes it visible.
    addChildComponent (*pages.front());
    // currentPage is already 0, so this takes showPage's same-page branch: visibility and layout
    // only, with no snapshot and no onPageChanged.
    showPage (0);
}

ProductControlPanel::~ProductControlPanel()
{
    // The audio thread stops producing trace frames nobody will read.
    telemetry.setEnabled (false);
    // Released explicitly, then the tabs, whose onClick captures this, before the pages.
    transitionSnapshot = {};
    tabs.clear();
    pages.clear();
}

//==============================================================================
void ProductControlPanel::resized()
{
    const int width = getWidth(), height = getHeight();
    // The tab height is 3% of the width, at least 15 px, then at most a third of the height: 1000
    // wide gives 30; 400 wide and 30 tall gives 10.
    int th = std::max ((int) std::lround ((float) width * 30.0f / 1000.0f), 15);
    th = std::min (th, height / 3);
    th = std::min (th, height);
    const int tw = std::max (width / numPages, 1);

    for (int i = 0; i < (int) tabs.size(); ++i)
        tabs[(size_t) i]->setBounds (i * tw, height - th, i == numPages - 1 ? width - i * tw : tw, th);

    for (int i = 0; i < numPages; ++i)
        setPageBounds (i);
}

void ProductControlPanel::setPageBounds (int index)
{
    // Unbuilt pages are skipped; each built page sits at the top, sized from its design height.
    if (auto& page = pages[(size_t) index])
    {
        const float designHeight = index == 0 ? basicPageHeight : parameterPageHeight;
        const int width = getWidth();
        page->setBounds (0, 0, width, std::max ((int) std::lround ((float) width * designHeight / 1000.0f), 0));
    }
}

// `index` must be 0..numPages-1; it is not checked. A new page is added hidden, sized, set to its
// remembered section, then refreshed like pages built earlier.
ProductControlPanel::PageBase& ProductControlPanel::getPage (int index)
{
    auto& page = pages[(size_t) index];

    if (page == nullptr)
    {
        auto built = std::make_unique<ParameterPage> (parameters, lookAndFeel, index, traceFrame, speakerPairs);
        auto& parameterPage = *built;
        addChildComponent (parameterPage);
        page = std::move (built);
        setPageBounds (index);
        parameterPage.selectSection (sections[(size_t) index]);
        // As the pages built with the panel were when the editor set its language.
        refreshControlTree (*page);
    }

    return *page;
}

void ProductControlPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1b1f25));

    if (transitionProgress < 1.0f && transitionSnapshot.isValid())
    {
        // Keeps the snapshot's aspect at panel width: a 2000×700 snapshot in a 1000 px panel draws
        // 350 tall, at opacity 1 minus progress.
        const float height = (float) transitionSnapshot.getHeight() * (float) getWidth()
            / (float) std::max (transitionSnapshot.getWidth(), 1);
        g.setOpacity (1.0f - transitionProgress);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (transitionSnapshot, { 0.0f, 0.0f, (float) getWidth(), height }, juce::RectanglePlacement::stretchToFit);
    }
}

//==============================================================================
void ProductControlPanel::showPage (int index)
{
    // Clamps: -3 becomes 0 and 9 becomes 4.
    const int target = index < 0 ? 0 : std::min (index, getNumPages() - 1);

    if (target == currentPage)
    {
        updatePageVisibility();
        return;
    }

    // True when exactly one of the two pages is BASIC: 0 to 2 crosses, 1 to 3 does not.
    const bool crossesBasic = (target == 0) != (currentPage == 0);
    getPage (target);

    if (crossesBasic && getWidth() >= 1)
    {
        auto& leaving = *pages[(size_t) currentPage];
        float scale = juce::Component::getApproximateScaleFactorForComponent (&leaving);
        if (auto* peer = getPeer())
            scale *= (float) peer->getPlatformScaleFactor();
        // The scale is at least 2 so the stretched snapshot stays sharp.
        transitionSnapshot = leaving.createComponentSnapshot (leaving.getLocalBounds(), true, std::max (scale, 2.0f));
    }
    else if (crossesBasic)
    {
        transitionSnapshot = {};
    }

    // The leaving page goes back to full alpha for when it is shown again.
    pages[(size_t) currentPage]->setAlpha (1.0f);
    currentPage = target;

    // Between two advanced pages while the panel still slides in, the new page goes on
    // from where the fade stands instead of flashing to full and fading again.
    const bool stillFading = ! crossesBasic && transitionProgress < 1.0f;

    // When crossing BASIC, this leaves the new page's alpha untouched; paint draws the snapshot
    // only after setTransitionProgress lowers progress below 1.
    if (! stillFading)
        transitionProgress = 1.0f;

    updatePageVisibility();

    // Reapplies the current alpha and click blocking to the new page.
    if (stillFading)
        setTransitionProgress (transitionProgress);

    if (onPageChanged)
        onPageChanged();
}

// Built pages report their live section and unbuilt ones the remembered value; BASIC's entry keeps
// its default.
EditorViewMemory ProductControlPanel::getView() const
{
    EditorViewMemory view;
    view.page = currentPage;

    for (int i = 1; i < getNumPages() && i < EditorViewMemory::numPages; ++i)
    {
        const auto* page = dynamic_cast<const ParameterPage*> (pages[(size_t) i].get());
        view.sections[(size_t) i] = page != nullptr ? page->getSelectedSection() : sections[(size_t) i];
    }

    return view;
}

void ProductControlPanel::restoreView (const EditorViewMemory& view)
{
    for (int i = 1; i < getNumPages() && i < EditorViewMemory::numPages; ++i)
    {
        // Pages without sections clamp to 0; page 4 turns a kept 7 into 3.
        const int lastSection = std::max ((int) pageSections (i).size() - 1, 0);
        sections[(size_t) i] = juce::jlimit (0, lastSection, view.sections[(size_t) i]);

        if (auto* page = dynamic_cast<ParameterPage*> (pages[(size_t) i].get()))
            page->selectSection (sections[(size_t) i]);
    }

    pages[(size_t) currentPage]->setAlpha (1.0f);
    currentPage = juce::jlimit (0, getNumPages() - 1, view.page);
    getPage (currentPage);
    transitionSnapshot = {};
    updatePageVisibility();
    // Shows the page fully and lets it take clicks at once.
    setTransitionProgress (1.0f);
}

void ProductControlPanel::updatePageVisibility()
{
    for (int i = 0; i < (int) pages.size(); ++i)
    {
        if (pages[(size_t) i] != nullptr)
            pages[(size_t) i]->setVisible (i == currentPage);

        // dontSendNotification keeps setting the toggle from firing the tab's onClick.
        tabs[(size_t) i]->setToggleState (i == currentPage, juce::dontSendNotification);
    }

    // Lays out every built page again.
    resized();
    repaint();
}

void ProductControlPanel::setTransitionProgress (float progress)
{
    transitionProgress = std::clamp (progress, 0.0f, 1.0f);
    auto& page = *pages[(size_t) currentPage];
    page.setAlpha (transitionProgress);
    const bool complete = transitionProgress >= 1.0f;
    // The page ignores clicks, itself and its children, until progress reaches 1, when the
    // snapshot is freed as well.
    page.setInterceptsMouseClicks (complete, complete);

    if (complete)
        transitionSnapshot = {};

    repaint();
}

// Changes no page alpha and does not repaint.
void ProductControlPanel::dropTransitionSnapshot()
{
    transitionSnapshot = {};
    transitionProgress = 1.0f;
}

//==============================================================================
void ProductControlPanel::framesStopped()
{
    telemetry.setEnabled (false);
}

bool ProductControlPanel::isPanelShowing() const
{
    // Visible all the way up to a window. Whether that window can be seen is the
    // editor's to say: it runs the frames only then. (JUCE's isShowing asks the X
    // server whether the window is minimised, a round trip on every frame.)
    for (const auto* component = static_cast<const juce::Component*> (this); component != nullptr;
         component = component->getParentComponent())
    {
        if (! component->isVisible())
            return false;

        // Stops at the first component on the desktop; an invisible component on the way, or a
        // tree never placed on the desktop, gives false.
        if (component->isOnDesktop())
            return true;
    }

    return false;
}

void ProductControlPanel::frameTick()
{
    const bool showing = isPanelShowing();
    auto& page = *pages[(size_t) currentPage];
    // Traces are produced only while the panel shows and its page wants continuous repaints.
    telemetry.setEnabled (showing && page.needsContinuousRepaint());

    // Only the newest frame counts; the ring releases the older ones with it.
    telemetry.copyNewestFrame (traceFrame);

    // A frame 300 ms old shows no voices; one 200 ms old keeps its count.
    if (juce::Time::getMillisecondCounterHiRes() - traceFrame.timeMs > staleFrameMs)
        traceFrame.count = 0;

    if (showing)
        page.refreshFromParameters();
}

// Parents are laid out and repainted before their children.
void ProductControlPanel::refreshControlTree (juce::Component& component)
{
    component.resized();

    if (auto* view = dynamic_cast<IParameterView*> (&component))
        view->refreshFromParameter();

    component.repaint();

    for (auto* child : component.getChildren())
        refreshControlTree (*child);
}
} // namespace lyr
