#pragma once

// What the end-to-end tests share: fresh instances of the built bundle, waiting on the
// plug-in's own message thread, the plug-in's state as the host carries it, the tone
// parameters as the host sees them, and notes played through the hosted instance.
//
// Threads: everything here runs on the test's main thread, which is the host's message
// thread. The plug-in runs its timer and its program selection on a private thread of
// its own, so waiting means polling with the host's loop pumped in between.

#include "host/HeadlessHost.h"
#include "host/MessagePump.h"
#include "host/Render.h"
#include "support/ExpectedParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace lyr::e2e
{
inline constexpr double sampleRate = 48000.0;
inline constexpr int blockSize = 512;
inline constexpr int toneParameterCount = lyr::test::expectedParameterCount;

inline juce::File bundle()
{
    return juce::File (LYR_TEST_BUNDLE);
}

inline void pump (int milliseconds)
{
    lyr::host::pumpMessages (milliseconds);
}

// Polls the condition with the host's message loop pumped in between; false when it
// still does not hold after the time limit.
template <typename Condition>
bool waitUntil (Condition&& condition, int limitMs = 5000)
{
    return lyr::host::pumpUntil (std::forward<Condition> (condition), limitMs);
}

// The bundle's description, found once per process; later instances are created from
// it directly, as a host does once it has scanned a plug-in.
inline const juce::PluginDescription& pluginDescription()
{
    static const juce::PluginDescription description = [] {
        lyr::host::LoadedPlugin scanned;
        const auto error = lyr::host::loadPlugin (bundle(), sampleRate, blockSize, scanned);
        jassert (error.isEmpty());
        juce::ignoreUnused (error);
        return scanned.description;
    }();

    return description;
}

inline std::unique_ptr<juce::AudioPluginInstance> createInstance()
{
    juce::VST3PluginFormat format;
    juce::String error;
    return format.createInstanceFromDescription (pluginDescription(), sampleRate, blockSize, error);
}

//==============================================================================
// The plug-in's own bytes inside the host's blob: the "IComponent" element of JUCE's
// "VST3PluginState" XML, less the private trailer JUCE's client appends (bypass state,
// its size and the marker "JUCEPrivateData").
inline juce::MemoryBlock componentBytesOf (const juce::MemoryBlock& hostBlob)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (hostBlob.getData(), (int) hostBlob.getSize());

    if (xml == nullptr)
        return {};

    auto* component = xml->getChildByName ("IComponent");

    if (component == nullptr)
        return {};

    juce::MemoryBlock bytes;
    bytes.fromBase64Encoding (component->getAllSubText());
    return bytes;
}

inline juce::MemoryBlock withoutClientTrailer (const juce::MemoryBlock& componentBytes)
{
    static constexpr const char* marker = "JUCEPrivateData";
    const auto markerSize = std::strlen (marker);
    const auto size = componentBytes.getSize();

    if (size < markerSize + 2 * sizeof (juce::int64))
        return componentBytes;

    const auto* bytes = static_cast<const char*> (componentBytes.getData());

    if (std::memcmp (bytes + size - markerSize, marker, markerSize) != 0)
        return componentBytes;

    juce::uint64 privateSize = 0;
    std::memcpy (&privateSize, bytes + size - markerSize - sizeof (juce::uint64), sizeof (juce::uint64));
    privateSize = juce::ByteOrder::swapIfBigEndian (privateSize);

    const auto trailer = privateSize + markerSize + 2 * sizeof (juce::uint64);

    if (trailer > size)
        return componentBytes;

    return juce::MemoryBlock (bytes, size - trailer);
}

inline juce::MemoryBlock pluginStateBytes (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostBlob;
    instance.getStateInformation (hostBlob);
    return withoutClientTrailer (componentBytesOf (hostBlob));
}

inline juce::ValueTree pluginState (juce::AudioPluginInstance& instance)
{
    const auto bytes = pluginStateBytes (instance);
    return juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
}

// A host blob whose component part is exactly the given bytes, as a host would hand
// back a stored (or damaged) session.
inline juce::MemoryBlock hostBlobCarrying (const void* data, size_t size)
{
    juce::XmlElement xml ("VST3PluginState");
    xml.createNewChildElement ("IComponent")->addTextElement (juce::MemoryBlock (data, size).toBase64Encoding());

    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (xml, blob);
    return blob;
}

// The program the plug-in itself reports as active in its state, with its project
// switched in (bank and speaker stage, not only the parameters); -1 while a selection
// or a restored program is still on its way.
inline int activeProgramOf (juce::AudioPluginInstance& instance)
{
    const auto state = pluginState (instance);

    if (! state.isValid())
        return -1;

    const auto active = state.getProperty ("activeProjectId").toString();

    if (active.isEmpty() || active != state.getProperty ("requestedProjectId").toString())
        return -1;

    return (int) state.getProperty ("hostProgram", -1);
}

inline bool waitForActiveProgram (juce::AudioPluginInstance& instance, int program, int limitMs = 5000)
{
    return waitUntil ([&] { return activeProgramOf (instance) == program; }, limitMs);
}

// Active, and the host's Program parameter agrees. The plug-in tells the host of a
// finished selection just after it publishes it, from its own thread; the short pump
// lets that announcement land before the test asks for the next program.
inline bool waitForSettledProgram (juce::AudioPluginInstance& instance, int program, int limitMs = 5000)
{
    if (! waitUntil ([&] { return activeProgramOf (instance) == program && instance.getCurrentProgram() == program; },
                     limitMs))
        return false;

    pump (20);
    return true;
}

//==============================================================================
inline int toneParameterIndex (const char* id)
{
    for (int i = 0; i < toneParameterCount; ++i)
        if (std::strcmp (lyr::test::expectedParameters[i].id, id) == 0)
            return i;

    jassertfalse;
    return -1;
}

inline juce::NormalisableRange<float> toneParameterRange (int index)
{
    const auto& e = lyr::test::expectedParameters[index];
    juce::NormalisableRange<float> range ((float) e.minimum, (float) e.maximum, (float) e.interval);

    if (e.skewCentre > 0.0)
        range.setSkewForCentre ((float) e.skewCentre);

    return range;
}

// The sixty-six tone parameters come first in the host's list, in layout order, as
// the host's own list shows them: what it set itself, what a restore gave it and what
// the plug-in told it outside the host's calls.
inline std::vector<float> hostToneValues (juce::AudioPluginInstance& instance)
{
    std::vector<float> values;
    const auto& parameters = instance.getParameters();

    for (int i = 0; i < toneParameterCount && i < parameters.size(); ++i)
        values.push_back (parameters[i]->getValue());

    return values;
}

// The tone values the plug-in holds, normalised, as its saved state carries them. A
// program the host chose with no editor open is carried out inside the host's call
// without a word back; the host takes its values in through what it reads (the next
// block's output changes, its state), which JUCE's host does not copy into its own list.
inline std::vector<float> toneValues (juce::AudioPluginInstance& instance)
{
    const auto parameters = pluginState (instance).getChildWithName ("PARAMETERS");
    std::vector<float> values;

    for (int i = 0; i < toneParameterCount; ++i)
    {
        const auto node = parameters.getChildWithProperty ("id", lyr::test::expectedParameters[i].id);
        values.push_back (node.isValid() ? toneParameterRange (i).convertTo0to1 ((float) (double) node["value"])
                                         : std::numeric_limits<float>::quiet_NaN());
    }

    return values;
}

inline float plainValue (juce::AudioPluginInstance& instance, const char* id)
{
    const int index = toneParameterIndex (id);
    const auto node = pluginState (instance).getChildWithName ("PARAMETERS").getChildWithProperty ("id", id);
    return node.isValid() ? toneParameterRange (index).snapToLegalValue ((float) (double) node["value"])
                          : std::numeric_limits<float>::quiet_NaN();
}

inline float hostPlainValue (juce::AudioPluginInstance& instance, const char* id)
{
    const int index = toneParameterIndex (id);
    return toneParameterRange (index).convertFrom0to1 (instance.getParameters()[index]->getValue());
}

// JUCE's host copies the plug-in's values into its own list only when it restores a
// state. After a program it chose with no editor open, its list still holds the old
// program's values, and an edit to a value the list already holds never leaves the
// host; a session that edits right after such a program change reloads first.
inline void reloadIntoHost (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock blob;
    instance.getStateInformation (blob);
    instance.setStateInformation (blob.getData(), (int) blob.getSize());
}

// A host edit: one gesture, as automation or a generic editor writes it.
inline void setPlainValue (juce::AudioPluginInstance& instance, const char* id, float value)
{
    const int index = toneParameterIndex (id);
    auto* parameter = instance.getParameters()[index];
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (toneParameterRange (index).convertTo0to1 (value));
    parameter->endChangeGesture();
}

// The standard-pitch offset in cents the tone parameters ask for, from whichever input
// the mode names.
inline double standardPitchCentsOf (juce::AudioPluginInstance& instance)
{
    const int mode = (int) std::lround (plainValue (instance, "standardPitchInputMode"));

    if (mode == 1)
        return 1200.0 * std::log2 (plainValue (instance, "standardPitchA4Hz") / 440.0);

    if (mode == 2)
        return 1200.0 * std::log2 (plainValue (instance, "standardPitchCrystalKHz") / 32000.0);

    return plainValue (instance, "standardPitchCents");
}

//==============================================================================
// Records what the hosted instance tells its listeners. Parameter changes and gestures
// that the plug-in announces arrive on the plug-in's own message thread; processor
// changes arrive on the host's message thread. Every field is guarded by the lock.
class AnnouncementRecorder : public juce::AudioProcessorListener
{
public:
    struct Change
    {
        int index;
        float value;
    };

    explicit AnnouncementRecorder (juce::AudioPluginInstance& instanceIn) : instance (instanceIn)
    {
        instance.addListener (this);
    }

    ~AnnouncementRecorder() override { instance.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        const juce::ScopedLock lock (guard);
        changes.push_back ({ index, value });
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        const juce::ScopedLock lock (guard);
        programChanges += details.programChanged ? 1 : 0;
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override
    {
        const juce::ScopedLock lock (guard);
        ++gestureBegins;
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override
    {
        const juce::ScopedLock lock (guard);
        ++gestureEnds;
    }

    std::vector<Change> changesOf (int index) const
    {
        const juce::ScopedLock lock (guard);
        std::vector<Change> result;

        for (const auto& c : changes)
            if (c.index == index)
                result.push_back (c);

        return result;
    }

    int countProgramChanges() const
    {
        const juce::ScopedLock lock (guard);
        return programChanges;
    }

    int countGestureBegins() const
    {
        const juce::ScopedLock lock (guard);
        return gestureBegins;
    }

    int countGestureEnds() const
    {
        const juce::ScopedLock lock (guard);
        return gestureEnds;
    }

private:
    juce::AudioPluginInstance& instance;
    juce::CriticalSection guard;
    std::vector<Change> changes;
    int programChanges = 0, gestureBegins = 0, gestureEnds = 0;
};

//==============================================================================
// Prepares, plays the notes (held for holdSeconds) for the given length and releases,
// so that every call starts from silence and an empty reverb.
inline juce::AudioBuffer<float> playNotes (juce::AudioPluginInstance& instance, std::initializer_list<int> notes,
                                           int velocity, double holdSeconds, double seconds, double rate = sampleRate)
{
    juce::MidiMessageSequence midi;

    for (int note : notes)
    {
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), 0.0);
        midi.addEvent (juce::MidiMessage::noteOff (1, note), holdSeconds);
    }

    midi.updateMatchedPairs();
    lyr::host::prepareStereo (instance, rate, blockSize);
    auto result = lyr::host::render (instance, midi, rate, blockSize, seconds);
    instance.releaseResources();
    return std::move (result.audio);
}

inline double rmsDb (const juce::AudioBuffer<float>& audio, int start, int length)
{
    double sum = 0.0;

    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = start; i < start + length; ++i)
            sum += (double) audio.getSample (ch, i) * audio.getSample (ch, i);

    const double mean = sum / juce::jmax (1, length * audio.getNumChannels());
    return 10.0 * std::log10 (mean + 1e-30);
}
} // namespace lyr::e2e
