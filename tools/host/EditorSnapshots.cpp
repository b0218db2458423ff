/*
 * Writes PNG pictures of a hosted plug-in editor for each language and each keyboard model.
 * writeEditorSnapshots opens an X server connection, isolates the configuration folder, loads and
 * prepares the plug-in and starts a realtime player. It then runs a SnapshotSession, which gives
 * each language its own editor window. Within a window the session selects each model's program,
 * waits for the picture to settle and writes it. During the English pass it also writes a picture
 * with a chord held. Each session ends by clicking the preset frame and writing the browser. The
 * first error stops the whole run and is returned as text.
 */
#include "host/EditorSnapshots.h"

#include "host/EditorLanguageFile.h"
#include "host/EditorPictures.h"
#include "host/HeadlessHost.h"
#include "host/HostedEditorWindow.h"
#include "host/MessagePump.h"
#include "host/RealtimePlayer.h"
#include "host/Render.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace lyr::host
{
namespace
{
// One factory program of each keyboard model: the editor shows the model of the
// current program.
struct ModelProgram
{
    int program;
    const char* slug;
};

// Program numbers are factory program indices; the slugs name the written files.
constexpr ModelProgram modelPrograms[] = {
    { 0, "durid-u" },
    { 6, "zodad-u2" },
    { 7, "rarod-i" },
    { 10, "dizazir-oraz-idada" },
};

constexpr EditorLanguage languages[] = { EditorLanguage::english, EditorLanguage::chinese, EditorLanguage::japanese };

constexpr int chord[] = { 60, 64, 67 }; // C4 E4 G4

// The preset frame's centre on the 1000 x 660 design canvas.
constexpr float presetFrameX = 500.0f, presetFrameY = 29.0f;

// Applies to every single wait, for a settled picture and for a program change alike.
constexpr int pictureLimitMs = 10000;

// Holds references only: the plug-in instance, server, player and report callback must outlive the
// session.
class SnapshotSession
{
public:
    SnapshotSession (juce::AudioPluginInstance& instanceIn, XServerConnection& serverIn, RealtimePlayer& playerIn,
                     const juce::File& folderIn, const juce::File& configIn,
                     const std::function<void (const juce::String&)>& reportIn)
        : instance (instanceIn), server (serverIn), player (playerIn), folder (folderIn), config (configIn),
          report (reportIn)
    {
    }

    juce::String run()
    {
        for (auto language : languages)
            if (auto error = runLanguage (language); error.isNotEmpty())
                return error;

        return {};
    }

private:
    // The settings file must be written and the first program selected before the window opens,
    // because the editor reads its language on opening.
    juce::String runLanguage (EditorLanguage language)
    {
        if (auto error = writeEditorLanguage (config, language); error.isNotEmpty())
            return error;

        // The editor reads its language when it opens, so every language gets an
        // editor of its own, opened on the first model.
        if (auto error = selectProgram (modelPrograms[0].program); error.isNotEmpty())
            return error;

        HostedEditorWindow window (instance, server);

        if (! window.isOpen())
            return window.getError();

        // Each later settle passes the previous picture, so a wait ends only on a picture that
        // differs from the one already shown.
        auto shown = settle (window, {}, "the editor opening");
        const juce::String lang (shortNameOf (language));

        for (const auto& model : modelPrograms)
        {
            // The first model is already on screen from the opening, so it is not selected again.
            if (model.program != modelPrograms[0].program)
            {
                if (auto error = selectProgram (model.program); error.isNotEmpty())
                    return error;

                shown = settle (window, shown, juce::String ("the model of program ") + juce::String (model.program));
            }

            // Files are named editor-<slug>-<short language>.png, for example
            // editor-<slug>-ja.png.
            if (auto error = write (shown, "editor-" + juce::String (model.slug) + "-" + lang + ".png"); error.isNotEmpty())
                return error;

            if (language == EditorLanguage::english)
                if (auto error = writeChord (window, shown, model.slug); error.isNotEmpty())
                    return error;
        }

        // Returning to the first model makes the browser picture open over the same model in every
        // language.
        if (auto error = selectProgram (modelPrograms[0].program); error.isNotEmpty())
            return error;

        shown = settle (window, shown, "the first model again");
        // Maps the 1000-wide design canvas to the window. A 1500-pixel-wide editor gives scale 1.5
        // and a click at (750, 44).
        const auto scale = (float) window.getEditorBounds().getWidth() / 1000.0f;

        if (! window.click ({ juce::roundToInt (presetFrameX * scale), juce::roundToInt (presetFrameY * scale) }))
            return "The click on the preset frame could not be sent";

        const auto browser = settle (window, shown, "the preset browser");
        return write (browser, "editor-browser-" + lang + ".png");
    }

    // Sounds C4 E4 G4 at velocity 100 and writes the picture with the keys lit. It then releases
    // them and waits for the dark picture, returned through `shown`, so the next model's picture
    // starts from unlit keys.
    juce::String writeChord (HostedEditorWindow& window, juce::Image& shown, const char* slug)
    {
        for (int note : chord)
            player.queue (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100));

        const auto lit = settle (window, shown, "the chord's keys lighting");

        for (int note : chord)
            player.queue (juce::MidiMessage::noteOff (1, note));

        shown = settle (window, lit, "the chord's keys going dark");
        return write (lit, "editor-" + juce::String (slug) + "-chord.png");
    }

    // A program change from the host, on its UI thread, as a host's program menu makes it.
    juce::String selectProgram (int program)
    {
        // Program numbers at or past the plug-in's count are refused before any change is asked
        // for.
        if (program >= instance.getNumPrograms())
            return "The plug-in has no program " + juce::String (program);

        // A program that is already current is not set again, so no needless program change
        // reaches the plug-in.
        if (instance.getCurrentProgram() != program)
            instance.setCurrentProgram (program);

        if (! pumpUntil ([&] { return instance.getCurrentProgram() == program; }, pictureLimitMs))
            return "The plug-in never reported program " + juce::String (program);

        return {};
    }

    // A picture that never settled is still returned and written; only a warning is reported.
    juce::Image settle (HostedEditorWindow& window, const juce::Image& before, const juce::String& what)
    {
        auto wait = waitForSettledPicture (window, pictureLimitMs, before);

        if (! wait.settled)
            report ("warning: the picture did not settle after " + what + "; written as it was");

        return wait.picture;
    }

    juce::String write (const juce::Image& picture, const juce::String& name)
    {
        if (! picture.isValid())
            return "No picture of the editor for " + name;

        // The file is deleted first because a JUCE FileOutputStream on an existing file writes
        // after its old contents.
        const auto file = folder.getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat png;

        if (! stream.openedOk() || ! png.writeImageToStream (picture, stream))
            return "Cannot write " + file.getFullPathName();

        report (file.getFullPathName());
        return {};
    }

    juce::AudioPluginInstance& instance;
    XServerConnection& server;
    RealtimePlayer& player;
    juce::File folder, config;
    const std::function<void (const juce::String&)>& report;
};
} // namespace

// The order of steps matters. The private configuration folder exists before the plug-in loads,
// and it is declared before the plugin so that it is destroyed after it. The player lives in an
// inner scope, so it is stopped and gone before the instance releases its resources and is
// destroyed.
juce::String writeEditorSnapshots (const juce::File& bundle, const juce::File& folder, double sampleRate,
                                   int blockSize, const std::function<void (const juce::String&)>& report)
{
    XServerConnection server;

    if (! server.isOpen())
        return server.describe();

    if (! folder.createDirectory())
        return "Cannot create " + folder.getFullPathName();

    const PrivateConfigFolder config;
    LoadedPlugin plugin;

    if (auto error = loadPlugin (bundle, sampleRate, blockSize, plugin); error.isNotEmpty())
        return error;

    auto& instance = *plugin.instance;
    // The instance is prepared for stereo processing before the realtime player starts feeding it
    // blocks.
    prepareStereo (instance, sampleRate, blockSize);

    juce::String error;

    {
        // The player renders the plug-in in real time, so queued notes light the editor's keys.
        RealtimePlayer player (instance, sampleRate, blockSize);
        player.start();
        error = SnapshotSession (instance, server, player, folder, config.getFolder(), report).run();
        player.stop();
    }

    instance.releaseResources();
    plugin.instance.reset();
    return error;
}
} // namespace lyr::host
