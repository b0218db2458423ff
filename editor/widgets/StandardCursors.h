#pragma once

namespace lyr
{
// Keeps the standard mouse cursors the editor shows (the text, pointing-hand, up-down
// and corner-resize shapes) made for as long as JUCE's GUI runs in the process.
//
// JUCE makes a standard cursor the first time one is asked for and lets it go with
// the last component that uses it, so every editor window, and the editor a host makes
// only to ask whether there is one, asked the X server and read the cursor theme's
// files again for each shape. Kept here they are made once; they go at JUCE's shutdown,
// before the X connection they belong to.
//
// Threads: the message thread only.
void keepStandardCursors();
} // namespace lyr
