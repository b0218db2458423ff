// JUCE 7 on Linux reads every font file of the system the first time it makes a typeface
// of its own, embedded faces included: a second or more of CPU for the first editor of
// a process on a desktop with a couple of thousand font files. The editor's text must
// never get there. JUCE looks in the folders JUCE_FONT_PATH names, so the test names a
// folder of its own and watches whether anything opens it.
//
// Each test runs in a process of its own (CTest): JUCE reads the folder once per process.

#include "editor/text/EditorResources.h"
#include "support/EditorHarness.h"
#include "support/SnapshotLanguages.h"
#include "support/TempNames.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

namespace
{
// A font folder for JUCE_FONT_PATH holding one font, and whether anything has opened
// the folder or read the font since it was made.
class WatchedFontFolder
{
public:
    WatchedFontFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile (lyr::test::uniqueTempName ("lyr-font-path")))
    {
        folder.createDirectory();
        const auto arimo = lyr::findEditorResource ("Arimo-Regular.ttf");
        folder.getChildFile ("probe.ttf").replaceWithData (arimo.data, (size_t) arimo.size);
        ::setenv ("JUCE_FONT_PATH", folder.getFullPathName().toRawUTF8(), 1);
        watch = ::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC);

        if (watch >= 0)
            ::inotify_add_watch (watch, folder.getFullPathName().toRawUTF8(), IN_OPEN | IN_ACCESS);
    }

    ~WatchedFontFolder()
    {
        if (watch >= 0)
            ::close (watch);

        folder.deleteRecursively();
    }

    bool isWatched() const noexcept { return watch >= 0; }

    bool wasRead()
    {
        alignas (inotify_event) char events[4096];
        bool any = false;

        while (::read (watch, events, sizeof (events)) > 0)
            any = true;

        return any;
    }

private:
    juce::File folder;
    int watch = -1;
};
} // namespace

TEST (SystemFontList, isNeverBuiltByAnEditorInAnyLanguageNorByAWidgetsDefaultFont)
{
    WatchedFontFolder fonts;
    ASSERT_TRUE (fonts.isWatched());

    {
        lyr::test::EditorHarness harness;
        auto& editor = harness.open();
        editor.setSize (1000, 660);

        for (const auto& language : lyr::test::snapshotLanguages)
        {
            editor.setLanguage (language.language, false);
            (void) editor.createComponentSnapshot (editor.getLocalBounds());
            editor.openPresetBrowser();
            (void) editor.createComponentSnapshot (editor.getLocalBounds());
            editor.getPresetBrowser().setVisible (false);
        }

        // JUCE's own widgets with the default font they are made with.
        juce::TextEditor field;
        field.setBounds (0, 0, 200, 30);
        field.setText ("0.50");
        juce::Label label ({}, "Distance");
        label.setBounds (0, 0, 200, 30);
        (void) field.createComponentSnapshot (field.getLocalBounds());
        (void) label.createComponentSnapshot (label.getLocalBounds());
        EXPECT_GT (juce::Font (14.0f).getStringWidthFloat ("Close"), 0.0f);
        EXPECT_GT (juce::Font (juce::Font::getDefaultMonospacedFontName(), 14.0f, juce::Font::bold)
                       .getStringWidthFloat ("Far"),
                   0.0f);
    }

    EXPECT_FALSE (fonts.wasRead());

    // The probe itself: listing the system's fonts reads the folder.
    EXPECT_TRUE (juce::Font::findAllTypefaceNames().contains ("Arimo"));
    EXPECT_TRUE (fonts.wasRead());
}
