#pragma once

namespace lyr
{
// Has the kernel put in, writable, every page of a System V shared memory segment just
// attached at `attached` (what shmat() returned; its failure is passed over), before
// anything touches them.
//
// JUCE 7 draws each window on Linux into an image in a segment of its own, made when
// the window is first painted and shared with the X server (MIT-SHM), then clears the
// whole image and paints it. A segment is fresh memory: every 4 KiB page of it costs a
// page fault on first touch, about seven hundred for a window of 1000 x 660, and in a
// virtual machine each fault is a trip through the hypervisor. Asking for the pages in
// one call (MADV_POPULATE_WRITE) does the same zeroing without the faults. A kernel
// older than 5.14 refuses the request, and the pages come in as before.
//
// The plug-in's module is linked with --wrap=shmat, so that JUCE's calls inside it come
// through plugin/SharedImagePagesWrap.cpp, which calls this; the host's calls do not.
//
// Threads: any thread (it keeps no state).
void pageInAttachedSegment (int segment, void* attached);
} // namespace lyr
