// The plug-in's editor as a host shows it: the built bundle's editor opened in a
// window of the host's own on an X display, played through processBlock on an audio
// thread the whole time, and read back as pixels from the X server (the plug-in draws
// into an X window of its own copy of JUCE, embedded in the host's window, so the
// host's components never hold its pixels).
//
// The tests need a display. scripts/test.sh runs them on an Xvfb display of its own;
// without one they fail in CI (CI set) and are skipped elsewhere.
//
// Threads: the test's main thread is the host's message thread, on whose run loop the
// editor draws and animates; the only other thread of ours is the audio thread, which
// calls processBlock and nothing else.

#include "e2e/HostedSession.h"
#include "host/EditorLanguageFile.h"
#include "host/EditorPictures.h"
#include "host/HostedEditorWindow.h"
#include "host/RealtimePlayer.h"
#include "support/ScopedConfigHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
using namespace lyr::e2e;
using lyr::host::EditorLanguage;
using lyr::host::HostedEditorWindow;

constexpr int pictureLimitMs = 20000;

// A region the editor repaints alone (the keyboard, as its keys animate) can come out a
// level away from the same region painted with the whole window, where gradients and
// text round differently; the same picture is the same within this.
constexpr int repaintTolerance = 2;

// The editor draws on a 1000 x 660 design canvas scaled to its size.
constexpr float designWidth = 1000.0f, designHeight = 660.0f;

juce::Point<int> toEditor (juce::Point<float> design, juce::Rectangle<int> editor)
{
    return { (int) std::floor (design.x * (float) editor.getWidth() / designWidth),
             (int) std::floor (design.y * (float) editor.getHeight() / designHeight) };
}

juce::Rectangle<int> toEditor (juce::Rectangle<float> design, juce::Rectangle<int> editor)
{
    const auto scaled = design.transformedBy (juce::AffineTransform::scale ((float) editor.getWidth() / designWidth,
                                                                            (float) editor.getHeight() / designHeight));
    return scaled.getSmallestIntegerContainer();
}

// Flat colours of the front panel's art at the first program (a Durid U), at design
// points well inside their areas: the stage's backdrop at its four corners, outside
// the spotlight, and the bodies of two white keys. (The editor fills 0xff242831 under
// its art, but the art leaves none of it showing.)
struct KnownColour
{
    juce::Point<float> design;
    juce::uint32 argb;
    const char* what;
};

constexpr KnownColour knownColours[] = {
    { { 8.0f, 66.0f }, 0xff232830, "backdrop, top left" },
    { { 992.0f, 66.0f }, 0xff232830, "backdrop, top right" },
    { { 8.0f, 420.0f }, 0xff232830, "backdrop, bottom left" },
    { { 992.0f, 420.0f }, 0xff232830, "backdrop, bottom right" },
    { { 300.0f, 290.0f }, 0xfff2ede1, "the Durid U's second white key" },
    { { 699.0f, 290.0f }, 0xfff2ede1, "the Durid U's thirty-fifth white key" },
};

// What is wrong with the picture as a front panel of this size; empty when nothing is.
juce::String frontPanelFaults (const juce::Image& picture, juce::Rectangle<int> editor)
{
    if (! picture.isValid())
        return "no picture";

    if (picture.getBounds() != editor.withZeroOrigin())
        return "picture of " + picture.getBounds().toString() + " for an editor of " + editor.toString();

    juce::String faults;

    for (const auto& known : knownColours)
    {
        const auto at = toEditor (known.design, editor);
        const auto colour = picture.getPixelAt (at.x, at.y);

        if (colour.getARGB() != known.argb)
            faults << known.what << " at " << at.toString() << " is " << colour.toDisplayString (false) << "; ";
    }

    // The stage is dark, the instrument's white keys are bright: a picture that is all
    // one shade (black before the plug-in draws) is no front panel.
    const auto mean = lyr::host::meanBrightness (picture, picture.getBounds());

    if (mean < 25.0 || mean > 110.0)
        faults << "mean brightness " << mean << "; ";

    return faults;
}

bool runningInCi()
{
    const char* ci = std::getenv ("CI");
    return ci != nullptr && ci[0] != 0 && juce::String (ci) != "false" && juce::String (ci) != "0";
}

class HostedEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! server.isOpen())
        {
            if (runningInCi())
                FAIL() << "CI runs every test with a display, and there is none: " << server.describe();

            GTEST_SKIP() << "The hosted editor needs an X display (scripts/test.sh starts Xvfb): "
                         << server.describe();
        }

        instance = createInstance();
        ASSERT_NE (instance, nullptr);
        ASSERT_TRUE (instance->hasEditor());
        ASSERT_TRUE (waitForSettledProgram (*instance, 0)) << "the first factory program never became active";

        lyr::host::prepareStereo (*instance, sampleRate, blockSize);
        player = std::make_unique<lyr::host::RealtimePlayer> (*instance, sampleRate, blockSize);
        player->start();
    }

    void TearDown() override
    {
        if (player != nullptr)
            player->stop();

        player.reset();

        if (instance != nullptr)
            instance->releaseResources();

        instance.reset();
    }

    std::unique_ptr<HostedEditorWindow> openEditor()
    {
        auto window = std::make_unique<HostedEditorWindow> (*instance, server);
        EXPECT_TRUE (window->isOpen()) << window->getError();
        return window;
    }

    // The picture once the plug-in has drawn a complete front panel of the editor's
    // current size and stopped changing it.
    juce::Image frontPanel (HostedEditorWindow& window)
    {
        juce::String faults;
        const bool drawn = waitUntil (
            [&] {
                faults = frontPanelFaults (window.grab(), window.getEditorBounds());
                return faults.isEmpty();
            },
            pictureLimitMs);

        EXPECT_TRUE (drawn) << faults;
        return settled (window);
    }

    juce::Image settled (HostedEditorWindow& window, const juce::Image& before = {})
    {
        auto wait = lyr::host::waitForSettledPicture (window, pictureLimitMs, before);
        EXPECT_TRUE (wait.settled) << "the editor's picture never settled"
                                   << (before.isValid() ? " into one that differs from the one before" : "");
        return wait.picture;
    }

    void queueChord (bool on)
    {
        for (int note : { 60, 64, 67 })
            ASSERT_TRUE (player->queue (on ? juce::MidiMessage::noteOn (1, note, (juce::uint8) 100)
                                           : juce::MidiMessage::noteOff (1, note)));
    }

    // XDG_CONFIG_HOME points at a folder of the test's own before the instance exists.
    lyr::test::ScopedConfigHome configHome;
    lyr::host::XServerConnection server;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<lyr::host::RealtimePlayer> player;
};

// The Durid U's keyboard on the design canvas, grown by the few units its key
// highlights may reach beyond the skin's rectangle.
// The stage above the control panel, where the instrument stands, on the design canvas.
const juce::Rectangle<float> stageArea { 0.0f, 58.0f, 1000.0f, 372.0f };

const juce::Rectangle<float> duridKeyboard = juce::Rectangle<float> (255.0f, 150.0f, 490.0f, 180.0f).expanded (4.0f);
} // namespace

TEST_F (HostedEditor, opensAtItsDesignSizeAndKeepsItsAspectRatioWithinItsLimitsWhenResized)
{
    auto window = openEditor();
    ASSERT_TRUE (window->isOpen());
    ASSERT_EQ (window->getEditorBounds(), juce::Rectangle<int> (0, 0, 1000, 660));
    frontPanel (*window);

    struct Resize
    {
        int width, height;
        int expectedWidth, expectedHeight; // 0: any size of the design's aspect ratio within the limits
    };

    const Resize resizes[] = {
        { 1500, 990, 1500, 990 },   // one and a half times
        { 500, 330, 500, 330 },     // the smallest
        { 2000, 1320, 2000, 1320 }, // the largest
        { 3000, 1980, 2000, 1320 }, // beyond the largest
        { 250, 165, 500, 330 },     // below the smallest
        { 1200, 660, 0, 0 },        // wider than the design's ratio
        { 800, 990, 0, 0 },         // taller than the design's ratio
        { 1000, 660, 1000, 660 },   // back to the design size
    };

    for (const auto& r : resizes)
    {
        SCOPED_TRACE (juce::String (r.width) + " x " + juce::String (r.height));
        const auto taken = window->resizeEditor (r.width, r.height);

        if (r.expectedWidth > 0)
        {
            EXPECT_EQ (taken.getWidth(), r.expectedWidth);
            EXPECT_EQ (taken.getHeight(), r.expectedHeight);
        }
        else
        {
            EXPECT_NEAR (taken.getHeight(), taken.getWidth() * designHeight / designWidth, 1.0);
            EXPECT_GE (taken.getWidth(), 500);
            EXPECT_LE (taken.getWidth(), 2000);
        }

        // The plug-in's own window follows: a complete front panel at the new size.
        const auto picture = frontPanel (*window);
        EXPECT_EQ (picture.getBounds(), taken.withZeroOrigin());
    }
}

TEST_F (HostedEditor, aChordPlayedThroughProcessBlockLightsItsKeysUntilReleased)
{
    auto window = openEditor();
    ASSERT_TRUE (window->isOpen());

    const auto editor = window->getEditorBounds();
    const auto keyboard = toEditor (duridKeyboard, editor);
    const auto dark = frontPanel (*window);

    queueChord (true);

    // Three keys lit: a few thousand pixels of the keyboard change at the design size.
    const bool lit = waitUntil ([&] { return lyr::host::countDifferingPixels (window->grab(), dark, keyboard, 8) > 500; },
                                pictureLimitMs);
    EXPECT_TRUE (lit) << "the keys never lit";

    const auto litPicture = settled (*window);

    // On the stage, only the keyboard shows the notes (the control panel below may
    // show what is played in its own way).
    const auto stage = toEditor (stageArea, editor);
    EXPECT_EQ (lyr::host::countDifferingPixels (litPicture, dark, stage),
               lyr::host::countDifferingPixels (litPicture, dark, keyboard))
        << "pixels of the stage outside the keyboard changed with the chord";

    queueChord (false);

    const bool darkAgain = waitUntil (
        [&] { return lyr::host::countDifferingPixels (window->grab(), dark, stage, repaintTolerance) == 0; },
        pictureLimitMs);
    EXPECT_TRUE (darkAgain) << "the keys never went dark again after the release";
}

TEST_F (HostedEditor, showsTheKeyboardModelOfTheCurrentProgram)
{
    auto window = openEditor();
    ASSERT_TRUE (window->isOpen());

    // One factory program of each of the four models, in host order.
    const int programs[] = { 0, 6, 7, 10 };
    std::vector<juce::Image> pictures;

    for (int program : programs)
    {
        SCOPED_TRACE ("program " + juce::String (program));

        if (program != 0)
        {
            instance->setCurrentProgram (program);
            ASSERT_TRUE (waitForSettledProgram (*instance, program));
        }

        pictures.push_back (program == 0 ? frontPanel (*window) : settled (*window, pictures.back()));
    }

    const auto editor = window->getEditorBounds();
    const auto stage = toEditor (stageArea, editor);

    for (size_t i = 0; i < pictures.size(); ++i)
        for (size_t j = i + 1; j < pictures.size(); ++j)
            EXPECT_GT (lyr::host::countDifferingPixels (pictures[i], pictures[j], stage, 8), 5000)
                << "programs " << programs[i] << " and " << programs[j] << " show the same instrument";
}

TEST_F (HostedEditor, drawsTheLanguageItsSettingsFileNamesWhenItOpens)
{
    const EditorLanguage languages[] = { EditorLanguage::english, EditorLanguage::chinese, EditorLanguage::japanese };
    std::vector<juce::Image> pictures;

    for (auto language : languages)
    {
        SCOPED_TRACE (lyr::host::settingsCodeOf (language));
        ASSERT_EQ (lyr::host::writeEditorLanguage (configHome.getRoot(), language), juce::String());

        auto window = openEditor();
        ASSERT_TRUE (window->isOpen());
        pictures.push_back (frontPanel (*window));
    }

    for (size_t i = 0; i < pictures.size(); ++i)
        for (size_t j = i + 1; j < pictures.size(); ++j)
            EXPECT_GT (lyr::host::countDifferingPixels (pictures[i], pictures[j], pictures[i].getBounds()), 200)
                << lyr::host::settingsCodeOf (languages[i]) << " and " << lyr::host::settingsCodeOf (languages[j])
                << " look the same";
}

TEST_F (HostedEditor, aClickOnThePresetFrameOpensTheBrowser)
{
    auto window = openEditor();
    ASSERT_TRUE (window->isOpen());

    const auto editor = window->getEditorBounds();
    const auto panel = frontPanel (*window);

    ASSERT_TRUE (window->click (toEditor (juce::Point<float> (500.0f, 29.0f), editor)));

    // The browser covers the stage: most of its pixels change.
    const auto browser = settled (*window, panel);
    const auto stage = toEditor (juce::Rectangle<float> (120.0f, 100.0f, 760.0f, 420.0f), editor);
    EXPECT_GT (lyr::host::countDifferingPixels (browser, panel, stage, 8), stage.getWidth() * stage.getHeight() / 2);
}

TEST_F (HostedEditor, closesWhileAudioRunsAndOpensAgainOnTheSamePicture)
{
    juce::Image first;

    {
        auto window = openEditor();
        ASSERT_TRUE (window->isOpen());
        first = frontPanel (*window);
    }

    EXPECT_EQ (instance->getActiveEditor(), nullptr);

    // The audio thread goes on through the close.
    const auto blocks = player->getBlocksProcessed();
    EXPECT_TRUE (waitUntil ([&] { return player->getBlocksProcessed() > blocks + 20; }, pictureLimitMs))
        << "processBlock stopped after the editor closed";

    auto window = openEditor();
    ASSERT_TRUE (window->isOpen());
    EXPECT_EQ (window->getEditorBounds(), juce::Rectangle<int> (0, 0, 1000, 660));

    const bool same = waitUntil (
        [&] { return lyr::host::countDifferingPixels (window->grab(), first, first.getBounds(), repaintTolerance) == 0; },
        pictureLimitMs);
    EXPECT_TRUE (same) << "the reopened editor draws another picture";
}

TEST_F (HostedEditor, hiddenByTheHostItsWindowStaysAndComesBackWithTheSamePictureAndLiveKeys)
{
    auto window = openEditor();
    ASSERT_TRUE (window->isOpen());

    const auto editor = window->getEditorBounds();
    const auto keyboard = toEditor (duridKeyboard, editor);
    const auto dark = frontPanel (*window);
    ASSERT_EQ (window->countPluginWindows(), 1);

    // As Ardour hides a closed plug-in window: the host's window goes, the view stays,
    // and the host shows the same X window again. A plug-in window that left it while
    // hidden (Ardour's GtkSocket removes itself with it) never comes back there.
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        ASSERT_TRUE (window->setHidden (true));
        waitUntil ([] { return false; }, 500);
        EXPECT_EQ (window->countPluginWindows(), 1)
            << "the plug-in's window left the host's while the host hid it";

        ASSERT_TRUE (window->setHidden (false));
        EXPECT_EQ (window->countPluginWindows(), 1);
    }

    const bool same = waitUntil (
        [&] { return lyr::host::countDifferingPixels (window->grab(), dark, dark.getBounds(), repaintTolerance) == 0; },
        pictureLimitMs);
    EXPECT_TRUE (same) << "the editor shown again draws another picture";

    // Its frames run again: a chord lights the keys.
    queueChord (true);
    EXPECT_TRUE (waitUntil ([&] { return lyr::host::countDifferingPixels (window->grab(), dark, keyboard, 8) > 500; },
                            pictureLimitMs))
        << "the keys never lit once the editor was shown again";
    queueChord (false);
}
