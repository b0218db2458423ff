// Opening links: only the about page's fixed addresses reach a launcher, and the
// desktop launcher hands the address to xdg-open as one argument, without a shell,
// without waiting for it and without leaving a child behind.

#include "editor/widgets/LinkLauncher.h"
#include "editor/panel/AboutLinks.h"

#include "support/TempNames.h"

#include <gtest/gtest.h>

#include <set>

#include <cerrno>
#include <optional>
#include <string>

#include <sys/wait.h>

namespace
{
struct RecordingLauncher : lyr::ILinkLauncher
{
    void open (const juce::String& url) override { opened.add (url); }

    juce::StringArray opened;
};

// PATH for the length of a test.
class ScopedPath
{
public:
    explicit ScopedPath (const juce::String& path)
    {
        if (const char* old = std::getenv ("PATH"))
            previous = old;

        ::setenv ("PATH", path.toRawUTF8(), 1);
    }

    ~ScopedPath()
    {
        if (previous)
            ::setenv ("PATH", previous->c_str(), 1);
        else
            ::unsetenv ("PATH");
    }

private:
    std::optional<std::string> previous;
};

// The processes whose parent is one of this process's threads, running or zombie.
// Compared before and after a launch, so that children other code of the test
// process may have left do not count against the launcher.
std::set<int> childProcesses()
{
    std::set<int> children;

    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        juce::StringArray pids;
        pids.addTokens (task.getChildFile ("children").loadFileAsString(), " \n", "");
        pids.removeEmptyStrings();

        for (const auto& pid : pids)
            children.insert (pid.getIntValue());
    }

    return children;
}

class XdgOpenLauncher : public ::testing::Test
{
protected:
    XdgOpenLauncher()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile (lyr::test::uniqueTempName ("lyr-xdg-open"));
        folder.createDirectory();
    }

    ~XdgOpenLauncher() override { folder.deleteRecursively(); }

    // A stand-in xdg-open that waits until the test lets it go (or gives up after
    // about 30 s), then writes its argument count, its arguments and whether it was
    // let go, one per line, into "argv.txt", renamed into place in one step.
    void writeFakeXdgOpen() const
    {
        const auto script = folder.getChildFile ("xdg-open");
        const auto dir = folder.getFullPathName();
        script.replaceWithText ("#!/bin/sh\n"
                                "PATH=/usr/bin:/bin\n" // the test's PATH holds only this script
                                "i=0\n"
                                "while [ ! -e '"
                                    + dir + "/go' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\n"
                                            "if [ -e '"
                                    + dir + "/go' ]; then state=released; else state=timed-out; fi\n"
                                            "printf '%s\\n' \"$state\" \"$#\" \"$@\" > '"
                                    + dir + "/argv.tmp'\n"
                                            "mv '"
                                    + dir + "/argv.tmp' '" + dir + "/argv.txt'\n",
                                false, false, "\n");
        ASSERT_EQ (::chmod (script.getFullPathName().toRawUTF8(), 0755), 0);
    }

    // The fake's report, once it is there (the fake runs detached from the test).
    juce::StringArray waitForReport() const
    {
        const auto report = folder.getChildFile ("argv.txt");

        for (int i = 0; i < 1200 && ! report.existsAsFile(); ++i)
            juce::Thread::sleep (50);

        juce::StringArray lines;
        lines.addLines (report.loadFileAsString());
        lines.removeEmptyStrings (false);
        return lines;
    }

    juce::File folder;
};
} // namespace

TEST (LinkLauncher, aTestLauncherStandsInUntilItIsRemoved)
{
    RecordingLauncher recording;
    lyr::setLinkLauncherForTesting (&recording);
    EXPECT_EQ (&lyr::getLinkLauncher(), &recording);

    lyr::setLinkLauncherForTesting (nullptr);
    EXPECT_NE (dynamic_cast<lyr::XdgOpenLauncher*> (&lyr::getLinkLauncher()), nullptr);
}

TEST (LinkLauncher, onlyTheFixedAddressesReachTheLauncher)
{
    const char* allowed[] = { "https://example.com/zephra-tonecraft/support", "https://example.org/profile/3187402",
                              "https://example.org/profile/5520916", "https://example.org/profile/7403381",
                              "https://example.org/profile/9062745" };

    for (const char* url : allowed)
    {
        RecordingLauncher launcher;
        EXPECT_TRUE (lyr::openAboutLinkIfAllowed (url, launcher)) << url;
        EXPECT_EQ (launcher.opened, juce::StringArray (url));
    }

    const char* refused[] = { "",
                              "https://example.org/profile/",
                              "https://example.org/profile/1234567",
                              "https://example.org/profile/3187402 ",
                              " https://example.org/profile/3187402",
                              "https://example.org/profile/3187402;xcalc",
                              "https://example.org/profile/3187402$(xcalc)",
                              "file:///etc/passwd",
                              "javascript:alert(1)" };

    for (const char* url : refused)
    {
        RecordingLauncher launcher;
        EXPECT_FALSE (lyr::openAboutLinkIfAllowed (url, launcher)) << url;
        EXPECT_TRUE (launcher.opened.isEmpty()) << url;
    }
}

TEST_F (XdgOpenLauncher, handsTheAddressOverAsOneArgumentNoShellReadsAndReturnsAtOnce)
{
    writeFakeXdgOpen();
    ScopedPath path (folder.getFullPathName());

    // What a shell would run or expand, were one to read the address.
    const auto dir = folder.getFullPathName();
    const juce::String url = "https://example.org/p?a=1&b=2;touch " + dir + "/semicolon $(touch " + dir
        + "/substitution) `touch " + dir + "/backticks` \"'quoted'\" $HOME *";

    const auto childrenBefore = childProcesses();
    lyr::XdgOpenLauncher launcher;
    launcher.open (url);

    // The fake is still waiting to be let go: had open waited for it, the fake
    // would have reported "timed-out" instead.
    folder.getChildFile ("go").create();
    const auto report = waitForReport();

    ASSERT_EQ (report.size(), 3) << report.joinIntoString ("|");
    EXPECT_EQ (report[0], "released");
    EXPECT_EQ (report[1], "1");
    EXPECT_EQ (report[2], url);

    for (const char* marker : { "semicolon", "substitution", "backticks" })
        EXPECT_FALSE (folder.getChildFile (marker).exists()) << marker;

    // The middle process was collected and xdg-open was never the test's child.
    EXPECT_EQ (childProcesses(), childrenBefore);
}

TEST_F (XdgOpenLauncher, withoutXdgOpenOnThePathNothingHappens)
{
    // An empty PATH must not mean the current folder, which holds a fake here.
    writeFakeXdgOpen();
    folder.getChildFile ("go").create();
    const auto previousFolder = juce::File::getCurrentWorkingDirectory();
    folder.setAsCurrentWorkingDirectory();
    const auto emptyFolder = folder.getChildFile ("empty");
    emptyFolder.createDirectory();

    const auto childrenBefore = childProcesses();

    for (const auto& pathValue : { juce::String(), emptyFolder.getFullPathName(), juce::String (":") })
    {
        SCOPED_TRACE (pathValue);
        ScopedPath path (pathValue);
        lyr::XdgOpenLauncher launcher;
        EXPECT_NO_THROW (launcher.open ("https://example.com/zephra-tonecraft/support"));
        EXPECT_EQ (childProcesses(), childrenBefore);
    }

    previousFolder.setAsCurrentWorkingDirectory();
    EXPECT_FALSE (folder.getChildFile ("argv.txt").exists());
}
