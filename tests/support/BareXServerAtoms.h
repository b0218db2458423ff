#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>

namespace lyr::test
{
// JUCE 7 looks the window-manager atoms (WM_PROTOCOLS and a few more) up only if they
// already exist, then sets window properties with them unchecked. On a bare X server
// (Xvfb without a window manager, as CI runs) nobody has made them yet, and JUCE's
// first window ends the process with a BadAtom error. This environment makes them
// before any test starts JUCE's desktop (which reads them once per process) and keeps
// its own connection open meanwhile: a server whose last client leaves starts afresh
// and forgets them.
class WindowManagerAtomsEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        const char* displayName = std::getenv ("DISPLAY");

        if (displayName == nullptr || *displayName == 0)
            return;

        // JUCE loads Xlib at run time too; the tests link none of it.
        xlib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

        if (xlib == nullptr)
            return;

        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);
        auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (xlib, "XOpenDisplay"));
        auto internAtom = reinterpret_cast<InternAtom> (dlsym (xlib, "XInternAtom"));

        if (openDisplay == nullptr || internAtom == nullptr || (display = openDisplay (nullptr)) == nullptr)
            return;

        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                  "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                                  "_NET_WM_STATE_HIDDEN" })
            internAtom (display, name, 0); // 0: make it when missing
    }

    void TearDown() override
    {
        if (display != nullptr)
            if (auto closeDisplay = reinterpret_cast<int (*) (void*)> (dlsym (xlib, "XCloseDisplay")))
                closeDisplay (display);

        if (xlib != nullptr)
            dlclose (xlib);

        display = nullptr;
        xlib = nullptr;
    }

private:
    void* xlib = nullptr;
    void* display = nullptr;
};
} // namespace lyr::test
