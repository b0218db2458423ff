// A window that has just been mapped is painted once: the first pass takes the server's
// Expose events it covers, hands back those it does not, and its pixels reach the
// window. Windows of the test's own, on the test's X display.

// GoogleTest before Xlib, whose macros (None, Bool) would rename GoogleTest's own types.
#include <gtest/gtest.h>

// JUCE declares its X11 window system and its Xlib entry points only for a file that
// asks before its first JUCE include.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/window/PendingExposures.h"
#include "editor/window/RepaintTap.h"

namespace
{
bool hasDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

struct CountingFill final : juce::Component
{
    explicit CountingFill (juce::Colour c) : colour (c) { setOpaque (true); }

    void paint (juce::Graphics& g) override
    {
        ++paints;
        g.fillAll (colour);
    }

    juce::Colour colour;
    int paints = 0;
};

// A top-level window holding `content`, which fills it or sits in its corner: a
// plug-in's editor is a child of the window JUCE's wrapper puts on the desktop, painted
// through its cached image as here.
struct TestWindow
{
    CountingFill frame { juce::Colours::blue };
    CountingFill content { juce::Colours::red };

    TestWindow (bool contentFillsTheWindow, juce::Point<int> position)
    {
        content.setCachedComponentImage (new lyr::RepaintTap (content, {}));
        frame.addAndMakeVisible (content);
        frame.setBounds (juce::Rectangle<int> (240, 160).withPosition (position));
        content.setBounds (contentFillsTheWindow ? frame.getLocalBounds() : juce::Rectangle<int> (0, 0, 60, 40));
        frame.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        frame.setVisible (true);
    }

    ~TestWindow()
    {
        content.setCachedComponentImage (nullptr);
        frame.removeFromDesktop();
    }

    // Has the server expose the whole window, as it does when a window above it goes.
    void exposeWhole() const
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xClearArea (juce::XWindowSystem::getInstance()->getDisplay(),
                                                     (::Window) (juce::pointer_sized_uint) frame.getPeer()->getNativeHandle(),
                                                     0, 0, 0, 0, True);
    }

    // The colour the server holds at a point of the top-level window.
    juce::Colour pixelAt (int x, int y) const
    {
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        auto* xs = juce::X11Symbols::getInstance();
        auto* image = xs->xGetImage (display, (::Window) (juce::pointer_sized_uint) frame.getPeer()->getNativeHandle(), x,
                                     y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr)
            return {};

        const auto pixel = (juce::uint32) XGetPixel (image, 0, 0);
        xs->xDestroyImage (image);
        return juce::Colour ((juce::uint8) (pixel >> 16), (juce::uint8) (pixel >> 8), (juce::uint8) pixel);
    }
};

// Each test's windows have a place of their own in the display's far corner: CTest runs
// test processes side by side on one display, and another process's window over one of
// these would expose it again.
const juce::Point<int> takingPlace { 2040, 1420 }, paintingPlace { 2300, 1420 }, handingBackPlace { 2300, 1240 };

void settle()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
}
} // namespace

TEST (PendingExposures, theMapsExposuresAreTakenOnceAndOnlyByAComponentThatCoversThem)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display: run under Xvfb, as the project's test script does";

    {
        TestWindow window (true, takingPlace);
        EXPECT_GE (lyr::takeExposuresCoveredBy (window.content), 1) << "mapping a window exposes it";
        EXPECT_EQ (lyr::takeExposuresCoveredBy (window.content), 0);
    }
    {
        TestWindow window (false, takingPlace);
        EXPECT_EQ (lyr::takeExposuresCoveredBy (window.content), 0) << "a corner does not cover the window";
    }

    juce::Component bare;
    EXPECT_EQ (lyr::takeExposuresCoveredBy (bare), 0);
}

TEST (PendingExposures, aNewWindowIsPaintedOnceAndItsPixelsReachTheServer)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display: run under Xvfb, as the project's test script does";

    TestWindow window (true, paintingPlace);
    settle();
    EXPECT_EQ (window.content.paints, 1);
    EXPECT_EQ (window.pixelAt (120, 80), juce::Colours::red);
}

TEST (PendingExposures, exposuresAComponentDoesNotCoverAreHandedBackToTheWindow)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display: run under Xvfb, as the project's test script does";

    for (const bool contentFillsTheWindow : { false, true })
    {
        SCOPED_TRACE (contentFillsTheWindow ? "content fills the window" : "content in a corner");
        TestWindow window (contentFillsTheWindow, handingBackPlace);
        settle();
        const int framePaints = window.frame.paints, contentPaints = window.content.paints;

        window.exposeWhole();
        const int taken = lyr::takeExposuresCoveredBy (window.content);
        settle();

        if (contentFillsTheWindow)
        {
            EXPECT_GE (taken, 1);
            EXPECT_EQ (window.content.paints, contentPaints) << "the pass that took it paints it";
        }
        else
        {
            EXPECT_EQ (taken, 0);
            EXPECT_EQ (window.frame.paints, framePaints + 1) << "the window paints what it was exposed";
            EXPECT_EQ (window.pixelAt (200, 120), juce::Colours::blue);
            EXPECT_EQ (window.pixelAt (10, 10), juce::Colours::red);
        }
    }
}
