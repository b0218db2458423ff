#pragma once

namespace lyr
{
// A message loop for JUCE's private message thread that sleeps until there is work.
//
// JUCE 7's VST3 client on Linux dispatches the plug-in's messages on a thread of its
// own (juce::MessageThread) whenever no host run loop is attached, that is whenever no
// editor is open. Its run() asks for the next message without waiting and sleeps 1 ms
// when there is none: about a thousand wake-ups a second for an instance that does
// nothing. JUCE's message queue and the X display are file descriptors, so waiting for
// them in poll() costs nothing until one of them has work.
//
// The thread is JUCE's and stays JUCE's: the client still starts and stops it (it stops
// it when a host attaches its run loop, starts it again when the last view has gone).
// A take-over is a message: when JUCE's thread dispatches it, the loop runs inside that
// message on JUCE's thread, blocking in poll() on JUCE's descriptors and the thread's
// exit signal and handing each ready descriptor to JUCE's own callback, as a host run
// loop does. When the client stops the thread, its exit signal wakes the loop, the
// message returns and JUCE's run() ends as it always did. After a start, JUCE's own
// loop runs until the next take-over message reaches it: one is posted with every
// instance and after every editor, so the one that is waiting when the last view goes
// is the first message the restarted thread sees.
//
// Threads: postTakeOver may be called on any thread. The message does something only
// on JUCE's private message thread; on the host's UI thread, which dispatches the
// plug-in's messages while a run loop is attached, it returns at once.
class BlockingMessageLoop
{
public:
    static void postTakeOver();
};
} // namespace lyr
