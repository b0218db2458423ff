#pragma once

// A VST3 host of the tests' own, written against the raw VST3 API with none of JUCE's
// hosting classes, that is stricter than real hosts about when the plug-in may call it
// back. VST3 allows performEdit, beginEdit, endEdit and restartComponent only on the
// host's UI thread, and real hosts break when a plug-in makes them from inside a host
// call that changes the plug-in: Ardour 7.3 holds a non-recursive mutex across such
// calls (its set_program among them) and takes the same mutex in restartComponent, so
// it freezes; JUCE 7's host answers performEdit at once with setParamNormalized, so a
// plug-in that rewrites a parameter in answer recurses until the stack overflows.
// This host plays either of the two, never blocks and never answers without bound, and
// records every call the plug-in makes to it, so that a test can say which call came
// where. (A plug-in can still recurse within one host call on its own, out of any
// host's reach: run what may provoke that in a child process.)
//
// It does what those hosts do, in their order: it loads the bundle's module, creates
// the component and its controller, connects the two through proxies (so JUCE's client
// sends its messages through the host), hands the controller its component handler,
// synchronises the controller with the component's state, activates, renders blocks on
// an audio thread of its own, takes the plug-in's output parameter changes into the
// controller, and opens the editor in an X window with a run loop of its own attached.
//
// Threads: a host, its bundle and its run loop belong to the thread that made them
// (the host's UI thread); every method but the automation queue's is called there.
// The plug-in may call the host's handler, frame and run loop from any thread: those
// calls are recorded under a lock and judged, never acted on off the host's thread.

#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace lyr::test
{
enum class HostPersonality
{
    locking,    // Ardour's: a non-recursive lock held across every call that changes the plug-in
    synchronous // JUCE's: performEdit answered at once with setParamNormalized
};

const char* nameOf (HostPersonality personality) noexcept;
void PrintTo (HostPersonality personality, std::ostream* out);

// One call the plug-in made to the host.
struct HostCallback
{
    enum class Kind
    {
        beginEdit,
        performEdit,
        endEdit,
        restartComponent,
        setDirty,
        resizeView,
        runLoop, // registering or unregistering with the host's run loop
        message  // a message between component and controller, through the host's proxies
    };

    Kind kind = Kind::performEdit;
    Steinberg::Vst::ParamID param = Steinberg::Vst::kNoParamId;
    double value = 0.0; // performEdit's value, restartComponent's flags, setDirty's state
    std::thread::id thread;
    bool onHostThread = true;
    std::string during; // the host's calls into the plug-in in progress then, outermost first; empty between calls
};

struct HostViolation
{
    enum class Kind
    {
        callbackInsideChange, // the locking host's lock was held: the plug-in called back inside a changing call
        runawayEditRecursion, // the synchronous host's performEdit nested more than twice
        foreignThread         // a call on a thread other than the host's
    };

    Kind kind = Kind::foreignThread;
    HostCallback call;
};

//==============================================================================
// The loaded bundle: its module, its factory's audio-module class and the host's one
// run loop, shared by every instance a test creates from it, as a host shares them.
// ModuleExit runs when the last instance and the test have let go of it.
class StrictVst3Bundle
{
public:
    // Null, with the reason in `error`, when the bundle cannot be loaded.
    static std::shared_ptr<StrictVst3Bundle> load (const std::string& bundlePath, std::string& error);

    ~StrictVst3Bundle();
    StrictVst3Bundle (const StrictVst3Bundle&) = delete;
    StrictVst3Bundle& operator= (const StrictVst3Bundle&) = delete;

    struct Impl;
    Impl& impl() noexcept { return *pimpl; }

private:
    StrictVst3Bundle();
    std::unique_ptr<Impl> pimpl;
};

//==============================================================================
// Values a producer on any thread hands to the host's thread, as a host's automation
// does; the host applies them in order (StrictVst3Host::applyAutomation). Bounded: a
// producer waits while the host has not yet taken what it sent.
class HostAutomationQueue
{
public:
    explicit HostAutomationQueue (size_t capacityIn) : capacity (capacityIn) {}

    // Producer thread.
    void push (Steinberg::Vst::ParamID id, double normalised);
    void finish();

    // Host thread: everything sent so far, oldest first.
    std::vector<std::pair<Steinberg::Vst::ParamID, double>> takeAll();
    bool isFinishedAndEmpty();

private:
    std::mutex guard;
    std::condition_variable taken;
    std::deque<std::pair<Steinberg::Vst::ParamID, double>> values;
    const size_t capacity;
    bool finished = false;
};

//==============================================================================
class StrictVst3Host
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 256;

    // Creates, connects, activates and starts processing one instance; error() says
    // what failed.
    StrictVst3Host (std::shared_ptr<StrictVst3Bundle> bundle, HostPersonality personality);
    ~StrictVst3Host();

    StrictVst3Host (const StrictVst3Host&) = delete;
    StrictVst3Host& operator= (const StrictVst3Host&) = delete;

    const std::string& error() const noexcept;
    HostPersonality getPersonality() const noexcept;

    // Stops processing, closes the editor, deactivates, disconnects and releases the
    // instance, recording what the plug-in calls meanwhile. The destructor does it when
    // the test has not.
    void shutDown();

    //==========================================================================
    const std::vector<Steinberg::Vst::ParameterInfo>& parameterInfos() const noexcept;
    std::optional<Steinberg::Vst::ParameterInfo> parameterInfo (Steinberg::Vst::ParamID id) const;
    std::string titleOf (Steinberg::Vst::ParamID id) const;

    // Names to report parameters by instead of their titles.
    void nameParameters (const std::map<Steinberg::Vst::ParamID, std::string>& names);

    // What the host reads: the controller's getParamNormalized.
    double value (Steinberg::Vst::ParamID id) const;

    // A host edit, as a generic editor or Ardour's set_parameter makes it: the
    // controller's setParamNormalized and a point in the next block's input changes.
    void setValue (Steinberg::Vst::ParamID id, double normalised);

    // Applies what the queue holds, in order, as host edits marked as automation.
    // Returns the values applied.
    std::vector<std::pair<Steinberg::Vst::ParamID, double>> applyAutomation (HostAutomationQueue& queue);

    //==========================================================================
    // The parameter flagged kIsProgramChange, and its program count (stepCount + 1).
    std::optional<Steinberg::Vst::ParamID> programParameter() const;
    int programCount() const;

    // Through the program-change parameter: normalised value index / (count - 1).
    void selectProgramByParameter (int index);

    // Through the controller's program list (IUnitInfo), as Ardour's set_program does it:
    // the program-change parameter of the unit that owns the list, set with
    // setParamNormalized and added to the next block's input changes. JUCE's client
    // offers no IProgramListData, so this is how a host selects from its list. False
    // when the plug-in offers no list or no parameter for it.
    bool selectProgramFromList (int index);
    int programListLength() const;
    std::string programListName (int index) const;

    //==========================================================================
    // The component's getState; and setState followed by the controller's
    // setComponentState with the same bytes, as Ardour's load_state loads a preset file
    // or a session's state: one changing call, inside the locking host's lock, after
    // which a controller that answers kResultOk is re-read (the synchronous host, as
    // JUCE's, re-reads always) and one that answers kNotImplemented is brought in step
    // from the component's own state inside the lock, as Ardour does.
    std::vector<char> saveState();
    bool restoreState (const std::vector<char>& bytes);

    //==========================================================================
    // Events for the next block.
    void queueNoteOn (int pitch, float velocity);
    void queueNoteOff (int pitch);

    // Renders blocks on the host's audio thread while this thread waits, then takes
    // the plug-in's output parameter changes into the controller. False when the audio
    // thread did not finish them in time.
    bool processBlocks (int count);

    // Keeps the audio thread rendering at the audio's own pace until stopAudio, as a
    // running host does; takeInOutputChanges then applies what the blocks produced.
    void startAudio();
    void stopAudio();
    void takeInOutputChanges();

    // kPlaying in the process context: JUCE's controller then leaves a parameter's
    // value to the block's input changes instead of writing the processor itself.
    void setTransportRolling (bool rolling);

    struct AudioStats
    {
        long blocks = 0;
        long nonFiniteSamples = 0;
        float peak = 0.0f;
    };

    AudioStats audioStats() const;

    //==========================================================================
    // The editor in an X window of the host's own, with the host's run loop attached
    // through the view's frame (JUCE's client on Linux makes the host's thread its
    // message thread then). False, with error() telling why, when it cannot open.
    bool openEditor();
    void closeEditor();
    bool isEditorOpen() const noexcept;

    // Runs the host's loop: the plug-in's file descriptors and timers, and the
    // re-reading of every value a restart asked for.
    void pumpFor (int milliseconds);

    // A host at rest for a moment: rounds of one processed block with its output
    // changes taken in, and the loop pumped.
    void settle (int rounds = 4);

    //==========================================================================
    std::vector<HostCallback> callbacks() const;
    std::vector<HostViolation> violations() const;
    int deepestEditNesting() const;      // the synchronous host's deepest performEdit nesting
    int countValueRereads() const;       // whole re-reads made for kParamValuesChanged
    int countOutputChangesTaken() const; // output parameter changes applied to the controller

    std::string describe (const HostCallback& call) const;

    // Every violation, grouped by kind, call and place, with counts; empty when none.
    std::string describeViolations() const;

    struct Impl;

private:
    std::unique_ptr<Impl> pimpl;
};
} // namespace lyr::test
