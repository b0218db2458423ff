// JUCE declares its X11 window system and its Xlib entry points only for a file that
// asks before its first JUCE include.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "host/HostedEditorWindow.h"

#include "host/MessagePump.h"

namespace lyr::host
{
// The host's window: holds the editor at its top left and keeps its own size equal to
// the editor's, whichever side changes it.
class HostedEditorWindow::Frame final : public juce::Component,
                                        private juce::ComponentListener
{
public:
    explicit Frame (juce::Component& contentIn) : content (&contentIn)
    {
        setOpaque (true);
        addAndMakeVisible (contentIn);
        contentIn.setTopLeftPosition (0, 0);
        setSize (contentIn.getWidth(), contentIn.getHeight());
        contentIn.addComponentListener (this);
    }

    ~Frame() override { stopFollowing(); }

    void stopFollowing()
    {
        if (content != nullptr)
            content->removeComponentListener (this);

        content = nullptr;
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

private:
    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
    {
        if (wasResized && content != nullptr)
            setSize (content->getWidth(), content->getHeight());
    }

    juce::Component* content;
};

HostedEditorWindow::HostedEditorWindow (juce::AudioPluginInstance& instanceIn, XServerConnection& serverIn,
                                        juce::Point<int> position, int limitMs)
    : instance (instanceIn), server (serverIn)
{
    if (! server.isOpen())
    {
        error = server.describe();
        return;
    }

    if (! instance.hasEditor())
    {
        error = "The plug-in reports no editor";
        return;
    }

    editor.reset (instance.createEditorIfNeeded());

    if (editor == nullptr)
    {
        error = "The plug-in made no editor";
        return;
    }

    frame = std::make_unique<Frame> (*editor);
    frame->setTopLeftPosition (position);
    frame->addToDesktop (0);

    auto* peer = frame->getPeer();
    window = peer != nullptr ? (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle() : 0;

    // JUCE sends its window requests on its own connection when it next flushes; the
    // window must exist before it can be redirected, and be redirected before it is
    // mapped, so that its pixels are kept from the first frame on.
    if (! pumpUntil ([this] { return server.windowState (window) != XServerConnection::WindowState::unknown; }, limitMs))
    {
        error = "The X server never saw the editor's window";
        return;
    }

    if (! server.keepContentsOffScreen (window))
    {
        error = "The X server cannot keep the window's pixels off screen (no Composite extension?)";
        return;
    }

    frame->setVisible (true);

    if (! pumpUntil ([this] { return server.windowState (window) == XServerConnection::WindowState::viewable; }, limitMs))
        error = "The editor's window never became viewable";
}

HostedEditorWindow::~HostedEditorWindow()
{
    // As JUCE's own host closes a plug-in window: the editor is deleted while it is
    // still in the window on screen, so the plug-in takes its view down first.
    if (frame != nullptr)
        frame->stopFollowing();

    editor.reset();
    frame.reset();
}

juce::Rectangle<int> HostedEditorWindow::getEditorBounds() const
{
    return editor != nullptr ? editor->getBounds() : juce::Rectangle<int>();
}

juce::Rectangle<int> HostedEditorWindow::resizeEditor (int width, int height)
{
    if (editor != nullptr)
        editor->setSize (width, height);

    return getEditorBounds();
}

juce::Image HostedEditorWindow::grab()
{
    if (! isOpen())
        return {};

    return server.grab (window, getEditorBounds());
}

bool HostedEditorWindow::click (juce::Point<int> point)
{
    return isOpen() && server.click (window, point + getEditorBounds().getPosition());
}

bool HostedEditorWindow::setHidden (bool hidden, int limitMs)
{
    if (! isOpen())
        return false;

    frame->setVisible (! hidden);

    // JUCE leaves the request in Xlib's buffer, to go out with whatever the host's
    // connection sends or asks next, which may be nothing for a long while: a host's
    // toolkit flushes before its loop sleeps (GTK does), and JUCE's loop never does.
    if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating())
        juce::X11Symbols::getInstance()->xFlush (windowSystem->getDisplay());

    const auto wanted = hidden ? XServerConnection::WindowState::unmapped : XServerConnection::WindowState::viewable;
    return pumpUntil ([this, wanted] { return server.windowState (window) == wanted; }, limitMs);
}

int HostedEditorWindow::countPluginWindows()
{
    const auto hostWindows = isOpen() ? server.childrenOf (window) : std::nullopt;

    if (! hostWindows.has_value())
        return -1;

    int total = 0;

    for (const auto hostWindow : *hostWindows)
        total += juce::jmax (0, server.countWindowsInside (hostWindow));

    return total;
}
} // namespace lyr::host
