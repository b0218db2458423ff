#include "editor/widgets/AnimatedChoiceMenu.h"

#include "editor/text/UiTranslations.h"
#include "editor/widgets/DesignScale.h"

#include <cmath>

namespace lyr
{
namespace
{
const juce::Colour background (0xf514181d);
const juce::Colour outline (0xff454c55);
const juce::Colour hoveredRow (0xff282e35);
const juce::Colour accent (0xffe34a46);
const juce::Colour selectedText (0xfff3f1ec);
const juce::Colour restingText (0xffaeb5bd);

// Design units, scaled with the anchor's design space.
constexpr float minimumRowHeight = 27.0f;
constexpr float minimumWidth = 118.0f;
constexpr float edge = 4.0f;      // between the rows and the menu's border
constexpr float anchorGap = 4.0f; // between the menu and its anchor
constexpr int timerIntervalMs = 16;
} // namespace

AnimatedChoiceMenu::AnimatedChoiceMenu (const LyrLookAndFeel& lookAndFeelToUse, juce::StringArray optionTexts,
                                        int selected, std::function<void (int)> onSelectToUse,
                                        std::function<void()> onDismissToUse)
    : onSelect (std::move (onSelectToUse)),
      onDismiss (std::move (onDismissToUse)),
      lookAndFeel (lookAndFeelToUse),
      options (std::move (optionTexts)),
      optionCount (options.size()),
      selectedIndex (selected),
      clock ([] { return juce::Time::getMillisecondCounterHiRes(); })
{
    menuHeight = rowHeight * juce::jmax (optionCount, 1) + 2 * edgePixels();
    setComponentID ("lyr-custom-choice-menu");
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

AnimatedChoiceMenu::~AnimatedChoiceMenu()
{
    stopTimer();
}

void AnimatedChoiceMenu::setClock (Clock clockToUse)
{
    clock = std::move (clockToUse);
}

void AnimatedChoiceMenu::showAt (juce::Component& anchor)
{
    auto* top = anchor.getTopLevelComponent();
    anchorArea = top->getLocalArea (&anchor, anchor.getLocalBounds());
    opensUpward = true;

    // The list grows with the window as the box it opens from does.
    scale = designScaleOf (anchor);
    rowHeight = juce::jmax (anchor.getHeight(), juce::roundToInt (minimumRowHeight * scale));
    menuHeight = rowHeight * juce::jmax (optionCount, 1) + 2 * edgePixels();
    menuWidth = juce::jmax (anchorArea.getWidth(), juce::roundToInt (minimumWidth * scale));

    setVisible (true);

    if (getParentComponent() != top)
        top->addChildComponent (this);

    toFront (false);
    progress = 0.0f;
    startAnimation (false);

    // Without a window nothing can take the focus; JUCE asserts on the attempt.
    if (isShowing())
        grabKeyboardFocus();
}

void AnimatedChoiceMenu::startAnimation (bool shouldClose)
{
    startProgress = progress;
    closing = shouldClose;
    startTime = clock();
    startTimer (timerIntervalMs);
    timerCallback();
}

void AnimatedChoiceMenu::timerCallback()
{
    const double t = juce::jlimit (0.0, 1.0, (clock() - startTime) / animationMs);
    const auto eased = (float) (1.0 - std::pow (1.0 - t, 3.0));
    const float target = closing ? 0.0f : 1.0f;
    progress = startProgress + (target - startProgress) * eased;

    const int h = juce::jmax (juce::roundToInt ((float) menuHeight * progress), 1);
    const int gap = juce::roundToInt (anchorGap * scale);
    const int y = opensUpward ? anchorArea.getY() - h - gap : anchorArea.getBottom() + gap;
    setBounds (anchorArea.getX(), y, menuWidth, h);
    setAlpha (progress * 0.55f + 0.45f);
    repaint();

    if (t < 1.0)
        return;

    stopTimer();

    if (closing)
    {
        // The owner deletes the menu when this arrives; the copy keeps the callback
        // alive even when the menu is gone by then.
        auto dismiss = onDismiss;
        setVisible (false);
        juce::MessageManager::callAsync ([dismiss = std::move (dismiss)] {
            if (dismiss)
                dismiss();
        });
    }
}

int AnimatedChoiceMenu::rowsOffset() const noexcept
{
    // While the menu grows upward its rows stay anchored at the bottom edge.
    return opensUpward ? getHeight() - menuHeight : 0;
}

int AnimatedChoiceMenu::edgePixels() const noexcept
{
    return juce::roundToInt (edge * scale);
}

int AnimatedChoiceMenu::getRowAt (float y) const
{
    const int k = juce::roundToInt (y) - rowsOffset() - edgePixels();

    if (k < 0)
        return -1;

    const int row = k / juce::jmax (rowHeight, 1);
    return row < optionCount ? row : -1;
}

void AnimatedChoiceMenu::paint (juce::Graphics& g)
{
    // Every length below is in design units times the scale: at the design size the
    // menu is drawn in whole pixels, and at any other it is the same picture scaled.
    const float s = scale;
    const auto px = [s] (float design) { return juce::roundToInt (design * s); };
    const int width = getWidth();
    const int o = rowsOffset();

    const juce::Rectangle<float> frame (0.5f * s, (float) o + 0.5f * s, (float) width - s, (float) menuHeight - s);
    g.setColour (background);
    g.fillRoundedRectangle (frame, 4.0f * s);
    g.setColour (outline);
    g.drawRoundedRectangle (frame, 4.0f * s, s);

    g.setFont (lookAndFeel.getUiFont ((int) UiFontRole::arimo, juce::jmax (0.39f * (float) rowHeight, 11.0f * s), false,
                                      false));
    const int rh = rowHeight;

    for (int i = 0; i < optionCount; ++i)
    {
        const int r = o + edgePixels() + i * rh;
        const bool selected = i == selectedIndex;

        if (i == hoveredIndex)
        {
            g.setColour (hoveredRow);
            g.fillRoundedRectangle (5.0f * s, (float) r + s, juce::jmax ((float) width - 10.0f * s, 0.0f),
                                    juce::jmax ((float) rh - 2.0f * s, 0.0f), 2.5f * s);
        }

        if (selected)
        {
            g.setColour (accent);
            g.fillRoundedRectangle (6.0f * s, (float) r + 5.0f * s, 2.5f * s, (float) rh - 10.0f * s, 1.2f * s);
        }

        g.setColour (selected ? selectedText : restingText);
        g.drawFittedText (translateUiText (options[i], lookAndFeel.currentLanguage),
                          { px (16.0f), r + px (3.0f), juce::jmax (width - px (32.0f), 0), juce::jmax (rh - px (6.0f), 0) },
                          juce::Justification::centredLeft, 1, 0.82f);

        if (selected)
        {
            g.setColour (accent);
            const int middle = r + rh / 2; // on a whole pixel, as the rows are
            g.fillEllipse ((float) width - 14.0f * s - 2.5f * s, (float) middle - 2.5f * s, 5.0f * s, 5.0f * s);
        }
    }
}

void AnimatedChoiceMenu::mouseMove (const juce::MouseEvent& event)
{
    const int row = getRowAt (event.position.y);

    if (row != hoveredIndex)
    {
        hoveredIndex = row;
        repaint();
    }
}

void AnimatedChoiceMenu::mouseExit (const juce::MouseEvent&)
{
    hoveredIndex = -1;
    repaint();
}

void AnimatedChoiceMenu::mouseUp (const juce::MouseEvent& event)
{
    // The rows still slide under the pointer while the menu opens.
    if (progress < clickableProgress)
        return;

    const int row = getRowAt (event.position.y);

    if (row >= 0 && row < optionCount)
        choose (row);
}

void AnimatedChoiceMenu::choose (int row)
{
    selectedIndex = row;
    repaint();

    // The owner may drop the menu from inside the callback: run a copy, and touch
    // nothing afterwards unless the menu is still there.
    const juce::Component::SafePointer<AnimatedChoiceMenu> self (this);

    if (auto select = onSelect)
        select (row);

    if (self != nullptr && ! closing)
        startAnimation (true);
}

bool AnimatedChoiceMenu::keyPressed (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();

    if (modifiers.isShiftDown() || modifiers.isCtrlDown() || modifiers.isAltDown())
        return false;

    if (key.isKeyCode (juce::KeyPress::escapeKey))
    {
        if (! closing)
            startAnimation (true);

        return true;
    }

    if (key.isKeyCode (juce::KeyPress::upKey) || key.isKeyCode (juce::KeyPress::downKey))
    {
        if (optionCount > 0)
        {
            const int from = hoveredIndex >= 0 ? hoveredIndex : selectedIndex;
            const int step = key.isKeyCode (juce::KeyPress::upKey) ? -1 : 1;
            hoveredIndex = juce::jlimit (0, optionCount - 1, from + step);
            repaint();
        }

        return true;
    }

    if (key.isKeyCode (juce::KeyPress::returnKey) && hoveredIndex >= 0 && hoveredIndex < optionCount)
    {
        choose (hoveredIndex);
        return true;
    }

    return false;
}

void AnimatedChoiceMenu::focusLost (FocusChangeType)
{
    if (! closing)
        startAnimation (true);
}
} // namespace lyr
