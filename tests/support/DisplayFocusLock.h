#pragma once

#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace lyr::test
{
// Held by a test that moves the X keyboard focus, for as long as it runs: CTest runs
// test processes side by side on one X display, and the keyboard focus is the
// display's, so such tests take turns (a lock file per display, released with the
// process if it dies).
class ScopedDisplayFocusLock
{
public:
    ScopedDisplayFocusLock()
    {
        std::string name = "/tmp/lyr-keyboard-focus";
        if (const char* display = std::getenv ("DISPLAY"))
            for (const char* c = display; *c != 0; ++c)
                name += (*c == '/' ? '_' : *c);

        fd = ::open ((name + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
        if (fd >= 0)
            ::flock (fd, LOCK_EX);
    }

    ~ScopedDisplayFocusLock()
    {
        if (fd >= 0)
            ::close (fd); // releases the lock
    }

    ScopedDisplayFocusLock (const ScopedDisplayFocusLock&) = delete;
    ScopedDisplayFocusLock& operator= (const ScopedDisplayFocusLock&) = delete;

private:
    int fd = -1;
};
} // namespace lyr::test
