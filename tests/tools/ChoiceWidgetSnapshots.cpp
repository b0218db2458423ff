// The control panel's choice widgets over a real processor's parameters, on cards laid
// out as the BASIC page lays them out, in a window with room above for the lists.

#include "ChoiceWidgetSnapshots.h"

#include "editor/text/UiTranslations.h"
#include "editor/widgets/DotToggle.h"
#include "editor/widgets/PrecisionChoice.h"
#include "editor/widgets/SpeakerPairChoice.h"

#include "support/ChoiceWidgetStage.h"
#include "support/EditorHarness.h"
#include "support/FrontPanelSnapshot.h"
#include "support/ScopedConfigHome.h"
#include "support/SnapshotLanguages.h"

#include <memory>

namespace
{
constexpr float imageScale = 2.0f;

// The three cards of the BASIC page at a panel width of 1000, with their titles.
class CardsBackdrop : public juce::Component
{
public:
    // Keeps only a reference, so the look-and-feel must outlive the backdrop; Scene ensures this
    // by declaring lookAndFeel before page.
    explicit CardsBackdrop (const lyr::LyrLookAndFeel& lookAndFeelToUse)
        : lookAndFeel (lookAndFeelToUse)
    {
    }

    // Splits a 968-wide row starting at x 16 into three cards with 18-pixel gaps. Integer division
    // gives cw = 932 / 3 = 310, so cards 0 and 1 sit at x 16 and 344 with width 310. Card 2 at x
    // 672 takes the remainder, 968 - 656 = 312, and ends at 984. All three are at y 10 and 180
    // tall.
    static juce::Rectangle<int> card (int index)
    {
        const int cw = (968 - 36) / 3;
        return { 16 + index * (18 + cw), 10, index == 2 ? 968 - 2 * (18 + cw) : cw, 180 };
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff1b1f25));
        // The titles are translated on each paint through the look-and-feel's current language, so
        // switching currentLanguage and taking a new snapshot retitles the cards without
        // rebuilding them.
        const char* titles[] = { "Pitch", "Velocity", "Speaker" };

        for (int i = 0; i < 3; ++i)
        {
            const auto area = card (i).toFloat();
            g.setColour (juce::Colour (0xff25292f));
            g.fillRoundedRectangle (area, 4.0f);
            g.setColour (juce::Colour (0xff3b4149));
            g.drawRoundedRectangle (area.reduced (0.5f), 4.0f, 1.0f);
            g.setColour (juce::Colour (0xff2b3037));
            // A one-pixel divider 34 below the card's top, inset 13 on each side.
            g.fillRect (area.getX() + 13.0f, area.getY() + 34.0f, area.getWidth() - 26.0f, 1.0f);
            g.setColour (juce::Colour (0xfff3f1ec));
            g.setFont (lookAndFeel.getUiFont ((int) lyr::UiFontRole::arimo, 16.0f, false, false));
            g.drawText (lyr::translateUiText (titles[i], lookAndFeel.currentLanguage),
                        area.withTrimmedLeft (14.0f).withTrimmedTop (7.0f).withHeight (20.0f).toNearestInt(),
                        juce::Justification::centredLeft, false);
        }
    }

private:
    const lyr::LyrLookAndFeel& lookAndFeel;
};

// The root of every snapshot; its own fill shows in the 220 rows above the page.
class Window : public juce::Component
{
public:
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff242831)); }
};

// The page's boxes and toggles on a processor of their own; the lists open on the
// window, as they open on the editor.
struct Scene
{
    // Declared before processor, so it is constructed first and destroyed last, spanning the
    // processor's whole lifetime.
    lyr::test::ScopedConfigHome configHome;
    VeloranOpalKeysAudioProcessor processor;
    lyr::LyrLookAndFeel lookAndFeel;
    Window window;
    CardsBackdrop page { lookAndFeel };
    // A clock in milliseconds that every menu reads through setMenuClock. open and close move it
    // forward and call timerCallback by hand, so animation states do not depend on real time.
    double now = 0.0;

    std::unique_ptr<lyr::PrecisionChoice> pitchMode, velocityCurve;
    std::unique_ptr<lyr::DotToggle> velocityOn, speakerOn;
    std::unique_ptr<lyr::SpeakerPairChoice> speakerPair;

    Scene()
    {
        // The onTurnOn lambda captures tree by reference; it stays valid because the processor
        // lives as long as the Scene that owns the toggle.
        auto& tree = processor.getParameterTree();
        // A callable that builds the same four-entry array on each call. It is given to the
        // speaker pair box and, by copy, to onTurnOn.
        const auto indices = [] { return std::array<int, 4> { 1, 2, 3, 4 }; };

        pitchMode = std::make_unique<lyr::PrecisionChoice> (parameter ("standardPitchInputMode"), lookAndFeel,
                                                            "standardPitchInputMode");
        velocityCurve = std::make_unique<lyr::PrecisionChoice> (parameter ("velocityCurve"), lookAndFeel, "velocityCurve");
        // This dot is bound to velocityCurve, like the velocity box. The true flag is the same
        // choice mode that dotToggles uses for that parameter, while irEnabled's dot gets false.
        velocityOn = std::make_unique<lyr::DotToggle> (parameter ("velocityCurve"), true);
        speakerOn = std::make_unique<lyr::DotToggle> (parameter ("irEnabled"), false);
        speakerPair = std::make_unique<lyr::SpeakerPairChoice> (parameter ("irIndex"), parameter ("farIrIndex"),
                                                                lookAndFeel, indices);
        speakerOn->onTurnOn = [&tree, indices] { lyr::applyDefaultSpeakerPair (tree, indices); };

        // The page fills the window's lower 200 rows from y 220, which leaves 220 rows above it as
        // room for the lists.
        window.setBounds (0, 0, 1000, 420);
        page.setBounds (0, 220, 1000, 200);
        window.addAndMakeVisible (page);

        juce::Component* mains[] = { pitchMode.get(), velocityCurve.get(), speakerPair.get() };
        juce::Component* dots[] = { nullptr, velocityOn.get(), speakerOn.get() };

        for (int i = 0; i < 3; ++i)
        {
            const auto card = CardsBackdrop::card (i);
            // Each main control sits at a fixed offset in its card. Card 1 at x 344 puts the
            // velocity box at x 371, y 81 in the page, which is y 301 in the window.
            mains[i]->setBounds (card.getX() + 27, card.getY() + 71, 125, 31);
            page.addAndMakeVisible (mains[i]);

            // The pitch card has no dot, so its entry in dots is null and is skipped.
            if (dots[i] != nullptr)
            {
                // The dot goes in the card's top-right corner: card 2 ends at x 984, so the
                // speaker dot sits at x 949, y 17.
                dots[i]->setBounds (card.getRight() - 35, card.getY() + 7, 20, 20);
                page.addAndMakeVisible (dots[i]);
            }
        }

        for (auto* choice : { pitchMode.get(), velocityCurve.get() })
            choice->setMenuClock ([this] { return now; });

        speakerPair->setMenuClock ([this] { return now; });
    }

    // Dereferences the lookup directly, so id must name a parameter of the processor.
    juce::RangedAudioParameter& parameter (const char* id) { return *processor.getParameterTree().getParameter (id); }

    void set (const char* id, float plain)
    {
        auto& p = parameter (id);
        // Converts the plain value through the parameter's range and notifies listeners, so the
        // bound widgets show the new value in the next snapshot.
        p.setValueNotifyingHost (p.convertTo0to1 (plain));
    }

    // Paints the window with all its children, including any open list, at imageScale.
    juce::Image snapshot() { return window.createComponentSnapshot (window.getLocalBounds(), true, imageScale); }

    // Opens the list of `box` and lets `ms` of its animation pass, with the pointer
    // resting on row `hoveredRow` (-1: none).
    lyr::AnimatedChoiceMenu* open (juce::Component& box, lyr::AnimatedChoiceMenu* (*menuOf) (juce::Component&),
                                   double ms, int hoveredRow)
    {
        // The box gets only a mouseUp, at a point inside its 125 x 31 bounds; menuOf then reports
        // whether a list was opened.
        box.mouseUp (lyr::test::mouseEventAt (box, { 60.0f, 15.0f }));
        auto* menu = menuOf (box);

        // With no list, nothing is animated and the clock stays where it was; close accepts the
        // null as well.
        if (menu == nullptr)
            return nullptr;

        // A single tick after moving the clock by ms puts the animation exactly ms in, for example
        // 50 for the opening frame or 150 for the open lists.
        now += ms;
        menu->timerCallback();

        if (hoveredRow >= 0)
        {
            // Hover is simulated by a mouseMove at the centre of the requested row, in the menu's
            // own coordinates.
            menu->mouseMove (lyr::test::mouseEventAt (*menu, lyr::test::rowCentre (*menu, hoveredRow), {}));
        }

        return menu;
    }

    // Escape, the closing animation to its end, and the dismissal: the box drops it.
    void close (lyr::AnimatedChoiceMenu* menu)
    {
        if (menu == nullptr)
            return;

        menu->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        // Moving the clock by a full animationMs before the tick lets the closing run to its end
        // in one step.
        now += lyr::AnimatedChoiceMenu::animationMs;
        menu->timerCallback();
        // The posted messages run here, so the box has dropped its list before the next open in
        // the same language pass.
        lyr::test::runPostedMessages();
    }
};

lyr::AnimatedChoiceMenu* precisionMenu (juce::Component& box)
{
    // The static_cast assumes box is a PrecisionChoice, so only pitchMode or velocityCurve may be
    // passed here.
    return static_cast<lyr::PrecisionChoice&> (box).getMenu();
}

lyr::AnimatedChoiceMenu* speakerMenu (juce::Component& box)
{
    return static_cast<lyr::SpeakerPairChoice&> (box).getMenu();
}

bool write (const juce::Image& image, const juce::File& folder, const juce::String& name)
{
    return lyr::test::writeSnapshot (image, folder, name);
}

// Dot toggles at three sizes, on and off, in both modes: one per cell, at four times
// the size.
juce::Image dotToggles (Scene& scene)
{
    // Rows of toggles 20, 14 and 32 units square at tops 8, 40 and 72; the largest row ends at
    // 104, inside the 114-unit height.
    const int sizes[] = { 20, 14, 32 }, tops[] = { 8, 40, 72 };
    // An 800 x 456 cleared image, drawn through a scale of 4 so the cells are laid out on a 200 x
    // 114 grid.
    juce::Image image (juce::Image::RGB, 4 * 200, 4 * 114, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff25292f));
    g.addTransform (juce::AffineTransform::scale (4.0f));

    struct Cell
    {
        const char* id;
        bool choiceMode;
        float value;
    };

    // The columns are irEnabled on and off in plain mode, then velocityCurve at 2 and 3 in choice
    // mode.
    const Cell cells[] = { { "irEnabled", false, 1.0f }, { "irEnabled", false, 0.0f }, { "velocityCurve", true, 2.0f }, { "velocityCurve", true, 3.0f } };

    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
        {
            const auto& cell = cells[column];
            // The value is set before each toggle is built, because columns that share a parameter
            // take turns on it.
            scene.set (cell.id, cell.value);
            // A fresh toggle for each cell, painted without a parent and destroyed at the end of
            // the iteration.
            lyr::DotToggle toggle (scene.parameter (cell.id), cell.choiceMode);
            toggle.setBounds (0, 0, sizes[row], sizes[row]);
            juce::Graphics::ScopedSaveState state (g);
            // The origin is in grid units, scaled by 4 with the rest: columns sit at x 10, 58, 106
            // and 154, and the last reaches 186 at size 32.
            g.setOrigin (10 + column * 48, tops[row]);
            toggle.paintEntireComponent (g, false);
        }

    return image;
}
} // namespace

// One Scene serves every language; only currentLanguage changes, while the widgets and parameters
// are reused.
bool writeChoiceWidgetSnapshots (const juce::File& folder)
{
    Scene scene;
    bool ok = true;

    for (const auto& language : lyr::test::snapshotLanguages)
    {
        scene.lookAndFeel.currentLanguage = language.language;
        const juce::String slug (language.slug);

        // On: a long option, a curve, no response yet.
        scene.set ("standardPitchInputMode", 2.0f);
        scene.set ("velocityCurve", 2.0f);
        scene.set ("irEnabled", 1.0f);
        scene.set ("irIndex", 0.0f);
        scene.set ("farIrIndex", 0.0f);
        // Once a write has failed, ok && write skips every later write in this function, while the
        // opens and closes still run.
        ok = ok && write (scene.snapshot(), folder, "choice-widgets-closed-on-" + slug + ".png");

        // Off: velocity fixed, the speaker off on a combination of no pair.
        scene.set ("standardPitchInputMode", 1.0f);
        scene.set ("velocityCurve", 3.0f);
        scene.set ("irEnabled", 0.0f);
        scene.set ("irIndex", 2.0f);
        scene.set ("farIrIndex", 2.0f);
        ok = ok && write (scene.snapshot(), folder, "choice-widgets-closed-off-" + slug + ".png");

        // Set back to 2 from the off state's 3 before the velocity list opens with row 0 hovered
        // after 150 ms.
        scene.set ("velocityCurve", 2.0f);
        auto* menu = scene.open (*scene.velocityCurve, precisionMenu, 150.0, 0);
        ok = ok && write (scene.snapshot(), folder, "choice-menu-velocity-open-" + slug + ".png");
        scene.close (menu);

        // 50 ms in: about two thirds out and still faint; the lower rows show first.
        menu = scene.open (*scene.velocityCurve, precisionMenu, 50.0, -1);
        ok = ok && write (scene.snapshot(), folder, "choice-menu-velocity-opening-" + slug + ".png");
        scene.close (menu);

        // Set back to 2 from the off state's 1; the pitch list then opens with row 1 hovered.
        scene.set ("standardPitchInputMode", 2.0f);
        menu = scene.open (*scene.pitchMode, precisionMenu, 150.0, 1);
        ok = ok && write (scene.snapshot(), folder, "choice-menu-pitch-open-" + slug + ".png");
        scene.close (menu);

        // Distinct near and far indices with the speaker on, before the speaker list opens with
        // row 1 hovered.
        scene.set ("irIndex", 1.0f);
        scene.set ("farIrIndex", 2.0f);
        scene.set ("irEnabled", 1.0f);
        menu = scene.open (*scene.speakerPair, speakerMenu, 150.0, 1);
        ok = ok && write (scene.snapshot(), folder, "choice-menu-speaker-open-" + slug + ".png");
        scene.close (menu);
    }

    // The dot sheet is drawn once, in English, on the same Scene. It leaves irEnabled at 0 and
    // velocityCurve at 3, the last values its cells set.
    scene.lookAndFeel.currentLanguage = lyr::UiLanguage::English;
    ok = ok && write (dotToggles (scene), folder, "dot-toggles.png");
    return ok;
}
