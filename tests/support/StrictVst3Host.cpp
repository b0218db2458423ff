/*
 * A strict VST3 host for tests on Linux. It loads a bundle's shared library, builds the plug-in's
 * component and controller, connects them, renders audio on a thread of its own, can open the
 * editor in an X11 window, and records every call the plug-in makes back to the host.
 * StrictVst3Bundle::load opens the library and finds the audio class. The StrictVst3Host
 * constructor runs Impl::start, which creates, connects, syncs and activates the plug-in and then
 * starts the AudioThread. Tests then set values, queue notes, call processBlocks or pumpFor, and
 * read callbacks() and violations(). One CallbackJudge, shared by the handler, frame and proxies,
 * brackets the host's changing calls and judges each callback by thread and nesting.
 */
#include "support/StrictVst3Host.h"

// The SDK's interface headers only: every iid this file names is defined once, in the
// SDK sources JUCE's VST3 hosting compiles into the juce_audio_processors library the
// tests link (juce_VST3Headers.h: coreiids.cpp, vstinitiids.cpp and the Linux run-loop
// ones). Linux::ITimerHandler has no definition there, so its iid is never named.
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstattributes.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <variant>

#include <dlfcn.h>
#include <poll.h>

// Xlib's macros (None, Bool, Status, True, False) would clash with the names above:
// its headers come last, and nothing below uses those words.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace lyr::test
{
namespace
{
namespace vst = Steinberg::Vst;
using Steinberg::FUnknown;
using Steinberg::int32;
using Steinberg::int64;
using Steinberg::IPtr;
using Steinberg::kInvalidArgument;
using Steinberg::kNoInterface;
using Steinberg::kNotImplemented;
using Steinberg::kResultFalse;
using Steinberg::kResultOk;
using Steinberg::owned;
using Steinberg::tresult;
using Steinberg::TUID;
using Steinberg::uint32;

using Clock = std::chrono::steady_clock;

// Every queryInterface and createInstance answer here turns on this comparison of two 16-byte
// iids, done by the SDK's own helper.
bool sameIid (const void* a, const void* b) noexcept
{
    return Steinberg::FUnknownPrivate::iidEqual (a, b);
}

// Returns false without touching obj when the iid does not match, so answerQuery's fold can go on
// to the next interface. On a match it adds the caller's reference before handing out the pointer.
template <typename Interface, typename Self>
bool answerOne (Self* self, const TUID queried, void** obj)
{
    if (! sameIid (queried, Interface::iid))
        return false;

    self->addRef();
    *obj = static_cast<Interface*> (self);
    return true;
}

// queryInterface for the listed interfaces, FUnknown answered through the first.
template <typename First, typename... Others, typename Self>
tresult answerQuery (Self* self, const TUID queried, void** obj)
{
    // The out-pointer is checked before anything is written through it.
    if (obj == nullptr)
        return kInvalidArgument;

    // FUnknown is a base of every listed interface, so a direct cast would be ambiguous when Self
    // derives from several; going through First picks one path, and every FUnknown query gets the
    // same pointer.
    if (sameIid (queried, FUnknown::iid))
    {
        self->addRef();
        *obj = static_cast<FUnknown*> (static_cast<First*> (self));
        return kResultOk;
    }

    // The fold stops at the first interface that matches, so at most one reference is added per
    // query.
    if (answerOne<First> (self, queried, obj) || (answerOne<Others> (self, queried, obj) || ...))
        return kResultOk;

    *obj = nullptr;
    // On a miss the out-pointer is cleared as well as answered with kNoInterface.
    return kNoInterface;
}

// Every object the host hands the plug-in counts its references: the plug-in may keep
// any of them past the call it got it in.
template <typename... Interfaces>
class HostObject : public Interfaces...
{
public:
    HostObject() = default;
    virtual ~HostObject() = default;
    // Copies are deleted: a copy would start its own count at one while the plug-in still holds
    // references to the original.
    HostObject (const HostObject&) = delete;
    HostObject& operator= (const HostObject&) = delete;

    // Each object answers exactly the interfaces it derives from, listed in its HostObject
    // arguments.
    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override { return answerQuery<Interfaces...> (this, queried, obj); }
    uint32 PLUGIN_API addRef() override { return ++references; }

    // The atomic decrement hands each caller its own result, so only the caller that reaches zero
    // deletes the object.
    uint32 PLUGIN_API release() override
    {
        const auto left = --references;

        if (left == 0)
            delete this;

        return left;
    }

private:
    // The count starts at one for the creator: owned(new ...) takes over that reference without
    // adding one, and a caller of createInstance receives it directly.
    std::atomic<uint32> references { 1 };
};

// Converts a UTF-16 buffer of TChars to UTF-8. It stops at the first zero unit or after capacity
// units, whichever comes first, so a full String128 needs no terminator.
std::string toUtf8 (const vst::TChar* text, size_t capacity)
{
    std::string out;

    for (size_t i = 0; i < capacity && text[i] != 0; ++i)
    {
        auto c = (std::uint32_t) (std::uint16_t) text[i];

        // A high surrogate is joined with the next unit only when that unit is inside capacity and
        // is a low surrogate. For example, 0xD83D followed by 0xDE00 gives 0x10000 + (0x3D << 10)
        // + 0x200 = 0x1F600. An unpaired surrogate falls through and is written as a three-byte
        // sequence.
        if (c >= 0xd800 && c < 0xdc00 && i + 1 < capacity)
        {
            const auto low = (std::uint32_t) (std::uint16_t) text[i + 1];

            if (low >= 0xdc00 && low < 0xe000)
            {
                c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
                ++i;
            }
        }

        // The number of bytes follows the code point's range: below 0x80 one, below 0x800 two,
        // below 0x10000 three, else four. For example, 0xE9 becomes 0xC3 (0xC0 | 3) followed by
        // 0xA9 (0x80 | 0x29).
        if (c < 0x80)
        {
            out += (char) c;
        }
        else if (c < 0x800)
        {
            out += (char) (0xc0 | (c >> 6));
            out += (char) (0x80 | (c & 0x3f));
        }
        else if (c < 0x10000)
        {
            out += (char) (0xe0 | (c >> 12));
            out += (char) (0x80 | ((c >> 6) & 0x3f));
            out += (char) (0x80 | (c & 0x3f));
        }
        else
        {
            out += (char) (0xf0 | (c >> 18));
            out += (char) (0x80 | ((c >> 12) & 0x3f));
            out += (char) (0x80 | ((c >> 6) & 0x3f));
            out += (char) (0x80 | (c & 0x3f));
        }
    }

    return out;
}

//==============================================================================
// What JUCE's client asks the host to make (IHostApplication::createInstance) when it
// cannot reach its other half directly: a message with an attribute list.
class AttributeList final : public HostObject<vst::IAttributeList>
{
public:
    // Every setter and getter goes through set and get, keyed by the attribute name. The stored
    // variant keeps its type, so getFloat on an attribute set by setInt answers kResultFalse
    // rather than converting.
    tresult PLUGIN_API setInt (AttrID id, int64 value) override { return set (id, value); }
    tresult PLUGIN_API getInt (AttrID id, int64& value) override { return get (id, value); }
    tresult PLUGIN_API setFloat (AttrID id, double value) override { return set (id, value); }
    tresult PLUGIN_API getFloat (AttrID id, double& value) override { return get (id, value); }

    // The zero-terminated text is copied into a string the list owns, so the caller's buffer may
    // go away after the call.
    tresult PLUGIN_API setString (AttrID id, const vst::TChar* text) override
    {
        if (text == nullptr)
            return kInvalidArgument;

        return set (id, std::basic_string<vst::TChar> (text));
    }

    tresult PLUGIN_API getString (AttrID id, vst::TChar* text, uint32 sizeInBytes) override
    {
        std::basic_string<vst::TChar> stored;

        // A buffer smaller than one TChar is refused here, which also keeps the room computed
        // below from wrapping below zero.
        if (text == nullptr || sizeInBytes < sizeof (vst::TChar) || get (id, stored) != kResultOk)
            return kResultFalse;

        // sizeInBytes counts bytes, and one slot is kept for the terminator. For example, 10 bytes
        // with 2-byte TChars leave room for 4 characters plus the zero; a longer stored string is
        // cut to fit.
        const auto room = sizeInBytes / sizeof (vst::TChar) - 1;
        const auto length = std::min ((size_t) room, stored.size());
        std::copy (stored.begin(), stored.begin() + (std::ptrdiff_t) length, text);
        text[length] = 0;
        return kResultOk;
    }

    tresult PLUGIN_API setBinary (AttrID id, const void* data, uint32 sizeInBytes) override
    {
        // A null pointer is accepted only with a size of zero, which stores an empty byte vector.
        if (data == nullptr && sizeInBytes > 0)
            return kInvalidArgument;

        const auto* bytes = static_cast<const char*> (data);
        return set (id, std::vector<char> (bytes, bytes + sizeInBytes));
    }

    // The pointer handed out points into the list's own vector. It stays valid until that
    // attribute is set again or the list is released.
    tresult PLUGIN_API getBinary (AttrID id, const void*& data, uint32& sizeInBytes) override
    {
        // A null name is looked up as an empty name rather than dereferenced.
        const auto found = values.find (id != nullptr ? id : "");

        if (found == values.end() || ! std::holds_alternative<std::vector<char>> (found->second))
            return kResultFalse;

        const auto& bytes = std::get<std::vector<char>> (found->second);
        data = bytes.data();
        sizeInBytes = (uint32) bytes.size();
        return kResultOk;
    }

private:
    using Value = std::variant<int64, double, std::basic_string<vst::TChar>, std::vector<char>>;

    // A null name is refused. Any other name overwrites a value stored earlier under it, whatever
    // that value's type was.
    template <typename T>
    tresult set (AttrID id, T value)
    {
        if (id == nullptr)
            return kInvalidArgument;

        values[id] = Value (std::move (value));
        return kResultOk;
    }

    template <typename T>
    tresult get (AttrID id, T& value) const
    {
        // The value is written only when the name exists and holds exactly type T; otherwise the
        // caller's variable is left as it was.
        const auto found = values.find (id != nullptr ? id : "");

        if (found == values.end() || ! std::holds_alternative<T> (found->second))
            return kResultFalse;

        value = std::get<T> (found->second);
        return kResultOk;
    }

    // Keyed by a copy of the name, because the caller's AttrID pointer need not outlive the call.
    std::map<std::string, Value> values;
};

class Message final : public HostObject<vst::IMessage>
{
public:
    // The returned pointer points into the stored string and stays valid until the next
    // setMessageID.
    Steinberg::FIDString PLUGIN_API getMessageID() override { return id.c_str(); }
    // A null id is stored as an empty id.
    void PLUGIN_API setMessageID (Steinberg::FIDString newId) override { id = newId != nullptr ? newId : ""; }
    // The list is lent to the caller without an added reference; the message keeps its own.
    vst::IAttributeList* PLUGIN_API getAttributes() override { return attributes.get(); }

private:
    std::string id;
    // Each message owns one attribute list, made together with it.
    IPtr<AttributeList> attributes = owned (new AttributeList());
};

class HostApplication final : public HostObject<vst::IHostApplication>
{
public:
    // Copies the ASCII name by widening each byte to a TChar. The bound of 127 keeps the last of
    // String128's 128 slots for the terminator.
    tresult PLUGIN_API getName (vst::String128 name) override
    {
        static constexpr char hostName[] = "Veloran strict test host";
        size_t i = 0;

        for (; hostName[i] != 0 && i < 127; ++i)
            name[i] = (vst::TChar) hostName[i];

        name[i] = 0;
        return kResultOk;
    }

    // Only messages and attribute lists are made, and only when the class and the wanted interface
    // are the same iid. Anything else answers kResultFalse with the out-pointer cleared.
    tresult PLUGIN_API createInstance (TUID cid, TUID wanted, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;

        *obj = nullptr;

        if (sameIid (cid, vst::IMessage::iid) && sameIid (wanted, vst::IMessage::iid))
        {
            *obj = static_cast<vst::IMessage*> (new Message());
            return kResultOk;
        }

        if (sameIid (cid, vst::IAttributeList::iid) && sameIid (wanted, vst::IAttributeList::iid))
        {
            *obj = static_cast<vst::IAttributeList*> (new AttributeList());
            return kResultOk;
        }

        return kResultFalse;
    }
};

//==============================================================================
// The host's stream for states: JUCE's client reads a sizeable stream in one go.
class MemoryStream final : public HostObject<Steinberg::IBStream, Steinberg::ISizeableStream>
{
public:
    MemoryStream() = default;
    // A stream made from bytes starts reading at position zero; this is how restoreState hands a
    // saved state to the plug-in.
    explicit MemoryStream (std::vector<char> bytesIn) : bytes (std::move (bytesIn)) {}

    // Reads are clamped to what is left. For example, with 10 bytes at position 8, asking for 5
    // gives 2, and the position becomes 10. After a seek past the end, available is negative and
    // the count clamps to 0, yet the call still answers kResultOk.
    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        if (buffer == nullptr || numBytes < 0)
            return kInvalidArgument;

        const auto available = (int64) bytes.size() - position;
        const auto count = (int32) std::max<int64> (0, std::min<int64> (numBytes, available));

        if (count > 0)
            std::memcpy (buffer, bytes.data() + position, (size_t) count);

        position += count;

        if (numBytesRead != nullptr)
            *numBytesRead = count;

        return kResultOk;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        if (buffer == nullptr || numBytes < 0)
            return kInvalidArgument;

        // The buffer grows to cover the end of the write, so writing after a seek past the end
        // leaves zero bytes in the gap; otherwise bytes are overwritten in place.
        const auto end = (size_t) position + (size_t) numBytes;

        if (end > bytes.size())
            bytes.resize (end);

        std::memcpy (bytes.data() + position, buffer, (size_t) numBytes);
        position += numBytes;

        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;

        return kResultOk;
    }

    // The offset is taken from the start, the current position or the end, by mode. A result below
    // zero is refused without moving. A position past the end is allowed, and later reads there
    // return nothing.
    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        int64 base = 0;

        if (mode == kIBSeekCur)
            base = position;
        else if (mode == kIBSeekEnd)
            base = (int64) bytes.size();
        else if (mode != kIBSeekSet)
            return kInvalidArgument;

        if (base + pos < 0)
            return kResultFalse;

        position = base + pos;

        if (result != nullptr)
            *result = position;

        return kResultOk;
    }

    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos == nullptr)
            return kInvalidArgument;

        *pos = position;
        return kResultOk;
    }

    tresult PLUGIN_API getStreamSize (int64& size) override
    {
        size = (int64) bytes.size();
        return kResultOk;
    }

    // Only the buffer's length changes; the position is left as it is.
    tresult PLUGIN_API setStreamSize (int64 size) override
    {
        if (size < 0)
            return kInvalidArgument;

        bytes.resize ((size_t) size);
        return kResultOk;
    }

    // The whole buffer, whatever the current position; saveState returns exactly these bytes.
    const std::vector<char>& getBytes() const noexcept { return bytes; }

private:
    std::vector<char> bytes;
    // Signed, so seek can reject a negative result before it is stored.
    int64 position = 0;
};

//==============================================================================
class ParamValueQueue final : public HostObject<vst::IParamValueQueue>
{
public:
    explicit ParamValueQueue (vst::ParamID idIn) : id (idIn) {}

    vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return (int32) points.size(); }

    // An index outside the stored points answers kResultFalse and leaves the outputs untouched.
    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, vst::ParamValue& value) override
    {
        if (index < 0 || index >= (int32) points.size())
            return kResultFalse;

        sampleOffset = points[(size_t) index].first;
        value = points[(size_t) index].second;
        return kResultOk;
    }

    // Points stay in offset order; a second point at one offset replaces the first, as
    // the SDK's own host queue does.
    tresult PLUGIN_API addPoint (int32 sampleOffset, vst::ParamValue value, int32& index) override
    {
        // Points are kept sorted by offset. For example, with points at 0 and 64, adding 32
        // inserts at index 1; adding 64 again then replaces that point's value and reports index
        // 2.
        auto at = std::lower_bound (points.begin(), points.end(), sampleOffset,
                                    [] (const auto& point, int32 offset) { return point.first < offset; });

        if (at != points.end() && at->first == sampleOffset)
            at->second = value;
        else
            at = points.insert (at, { sampleOffset, value });

        index = (int32) (at - points.begin());
        return kResultOk;
    }

private:
    const vst::ParamID id;
    std::vector<std::pair<int32, vst::ParamValue>> points;
};

class ParameterChanges final : public HostObject<vst::IParameterChanges>
{
public:
    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }

    vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        // An index out of range gives a null queue rather than an error code.
        return index >= 0 && index < (int32) queues.size() ? queues[(size_t) index].get() : nullptr;
    }

    // There is one queue per parameter id. A second request for an id finds its existing queue and
    // index by a linear search, so points for one parameter gather in one queue.
    vst::IParamValueQueue* PLUGIN_API addParameterData (const vst::ParamID& id, int32& index) override
    {
        for (size_t i = 0; i < queues.size(); ++i)
        {
            if (queues[i]->getParameterId() == id)
            {
                index = (int32) i;
                return queues[i].get();
            }
        }

        index = (int32) queues.size();
        queues.push_back (owned (new ParamValueQueue (id)));
        return queues.back().get();
    }

    // Releases the host's references to every queue. renderBlock calls it at the start of each
    // block, so queues from earlier blocks are gone.
    void clear() { queues.clear(); }

    // Each parameter's last point.
    std::vector<std::pair<vst::ParamID, double>> lastValues()
    {
        std::vector<std::pair<vst::ParamID, double>> result;

        for (auto& queue : queues)
        {
            int32 offset = 0;
            vst::ParamValue value = 0.0;

            if (queue->getPointCount() > 0 && queue->getPoint (queue->getPointCount() - 1, offset, value) == kResultOk)
                result.emplace_back (queue->getParameterId(), value);
        }

        return result;
    }

private:
    std::vector<IPtr<ParamValueQueue>> queues;
};

class EventList final : public HostObject<vst::IEventList>
{
public:
    // Events are kept in the order they were added, with no sorting by sample offset.
    int32 PLUGIN_API getEventCount() override { return (int32) events.size(); }

    tresult PLUGIN_API getEvent (int32 index, vst::Event& e) override
    {
        if (index < 0 || index >= (int32) events.size())
            return kResultFalse;

        // The caller gets a copy of the stored event.
        e = events[(size_t) index];
        return kResultOk;
    }

    tresult PLUGIN_API addEvent (vst::Event& e) override
    {
        events.push_back (e);
        return kResultOk;
    }

    void clear() { events.clear(); }

private:
    std::vector<vst::Event> events;
};

//==============================================================================
// Ardour connects component and controller through proxies of its own, so that their
// messages pass through the host; JUCE's client then finds its other half by a
// message, which the host's createInstance makes.
class ConnectionProxy final : public HostObject<vst::IConnectionPoint>
{
public:
    using Judge = std::function<bool()>; // true when the message may pass (the host's thread)

    // source is the plug-in's own connection point that this proxy stands in for; judge decides,
    // message by message, whether a notify may pass.
    ConnectionProxy (vst::IConnectionPoint* sourceIn, Judge judgeIn) : source (sourceIn), judge (std::move (judgeIn)) {}

    // The destination is recorded first, then the source is told to connect to this proxy, so the
    // source's messages arrive at notify. If the source refuses, the destination is cleared so a
    // later connect can try again; while connected, a second connect is refused.
    tresult PLUGIN_API connect (vst::IConnectionPoint* other) override
    {
        if (other == nullptr)
            return kInvalidArgument;

        if (destination != nullptr)
            return kResultFalse;

        destination = other;
        const auto result = source->connect (this);

        if (result != kResultOk)
            destination = nullptr;

        return result;
    }

    // The argument is ignored: the proxy has a single destination. The source is told to drop the
    // proxy before the destination is released.
    tresult PLUGIN_API disconnect (vst::IConnectionPoint*) override
    {
        if (destination == nullptr)
            return kResultFalse;

        source->disconnect (this);
        destination = nullptr;
        return kResultOk;
    }

    tresult PLUGIN_API notify (vst::IMessage* message) override
    {
        // A message is dropped with kResultFalse when the proxy is disconnected or the judge
        // refuses it. The judge records the message either way.
        if (destination == nullptr || ! judge())
            return kResultFalse;

        return destination->notify (message);
    }

private:
    // Both points are held by reference counts until the proxy itself goes, so a message can reach
    // a destination the host has already let go of.
    IPtr<vst::IConnectionPoint> source;
    IPtr<vst::IConnectionPoint> destination;
    Judge judge;
};

//==============================================================================
// The host's calls into the plug-in in progress on its own thread, and the judgement
// of every call the plug-in makes to the host. Shared by the host and the objects the
// plug-in holds (handler, frame, proxies), so a late call finds it alive.
class CallbackJudge
{
public:
    // One host call in progress; nested ChangeScopes push further steps, and the chain of steps
    // tells which host call a callback arrived inside.
    struct Step
    {
        std::string call; // "setParamNormalized", "setState", ...
        vst::ParamID param = vst::kNoParamId;
        std::string why;
    };

    explicit CallbackJudge (HostPersonality personalityIn) : personality (personalityIn) {}

    const HostPersonality personality;
    // Captured when the judge is made. Impl makes it in its constructor, so the thread that
    // constructs the host is the host's thread for every judgement.
    const std::thread::id hostThread = std::this_thread::get_id();

    // Host thread: brackets a call that changes the plug-in. The locking host holds its
    // lock from the outermost one's start to its end, as Ardour holds its own.
    void beginChange (Step step)
    {
        // lockDepth counts nesting, so only the outermost change takes the lock. For example, in
        // load_state > setState, the first step locks and the inner one only adds to the depth.
        // lockOwner lets judge recognise the lock's own thread.
        if (personality == HostPersonality::locking && lockDepth++ == 0)
        {
            changeLock.lock();
            lockOwner.store (std::this_thread::get_id());
        }

        // The record has its own mutex, separate from changeLock, so recording never waits for a
        // change to end.
        const std::lock_guard<std::mutex> lock (recordGuard);
        chain.push_back (std::move (step));
    }

    void endChange()
    {
        {
            const std::lock_guard<std::mutex> lock (recordGuard);
            // Pops the newest step. Changes must nest strictly, which ChangeScope's construction
            // and destruction guarantee.
            chain.pop_back();
        }

        // The lock is released only when the outermost change ends, matching where it was taken.
        if (personality == HostPersonality::locking && --lockDepth == 0)
        {
            lockOwner.store (std::thread::id());
            changeLock.unlock();
        }
    }

    // Any thread: records the call and judges it. True when the host may act on it,
    // which it does on its own thread only.
    bool judge (HostCallback::Kind kind, vst::ParamID param, double value, bool isHandlerCall)
    {
        // Every callback is recorded, whatever the verdict, along with its thread and whether that
        // thread is the host's.
        const auto thisThread = std::this_thread::get_id();
        HostCallback call;
        call.kind = kind;
        call.param = param;
        call.value = value;
        call.thread = thisThread;
        call.onHostThread = thisThread == hostThread;

        bool insideChange = false;

        // Only handler calls are checked against the lock. Frame, run-loop and message calls pass
        // false and can only be flagged for their thread.
        if (isHandlerCall && personality == HostPersonality::locking)
        {
            // Ardour's handler takes the lock its changing calls hold. Trying a lock this
            // thread already owns is undefined for std::mutex, so that case is told by
            // the owner's id; any other thread tries it and never waits.
            insideChange = lockOwner.load() == thisThread || ! changeLock.try_lock();

            // try_lock succeeded, so no change was in progress; the lock is let go at once.
            if (! insideChange)
                changeLock.unlock();
        }

        const std::lock_guard<std::mutex> lock (recordGuard);
        // The chain is copied into the record, so a later report shows the host call this callback
        // came inside.
        call.during = describeChainLocked();
        calls.push_back (call);

        // A callback from any thread but the host's is a violation under both personalities.
        if (! call.onHostThread)
            violations.push_back ({ HostViolation::Kind::foreignThread, call });

        if (insideChange)
            violations.push_back ({ HostViolation::Kind::callbackInsideChange, call });

        // Callers act on the call only when this is true; a foreign-thread call is recorded and
        // otherwise ignored.
        return call.onHostThread;
    }

    // Recorded as a performEdit with the chain it came inside, without the plug-in being answered.
    void recordRunawayRecursion (vst::ParamID param, double value)
    {
        const std::lock_guard<std::mutex> lock (recordGuard);
        HostCallback call;
        call.kind = HostCallback::Kind::performEdit;
        call.param = param;
        call.value = value;
        call.thread = std::this_thread::get_id();
        call.during = describeChainLocked();
        violations.push_back ({ HostViolation::Kind::runawayEditRecursion, call });
    }

    void noteEditDepth (int depth)
    {
        // Raises deepestEdit to depth only when depth is larger. A failed compare_exchange_weak
        // reloads deepest, so the loop ends once the stored value is at least depth, even with
        // other threads racing.
        for (auto deepest = deepestEdit.load(); depth > deepest && ! deepestEdit.compare_exchange_weak (deepest, depth);)
        {
        }
    }

    // Replaces every title; start calls it once with the controller's titles.
    void setTitles (std::map<vst::ParamID, std::string> newTitles)
    {
        const std::lock_guard<std::mutex> lock (recordGuard);
        titles = std::move (newTitles);
    }

    // Overrides the names given and keeps every other title, so tests can give parameters clearer
    // names in reports.
    void nameParameters (const std::map<vst::ParamID, std::string>& names)
    {
        const std::lock_guard<std::mutex> lock (recordGuard);

        for (const auto& [id, name] : names)
            titles[id] = name;
    }

    std::string reportNameOf (vst::ParamID id) const
    {
        const std::lock_guard<std::mutex> lock (recordGuard);
        return titleOfLocked (id);
    }

    // Returns a copy taken under the lock, so the caller gets a stable snapshot while other
    // threads go on recording.
    std::vector<HostCallback> recordedCalls() const
    {
        const std::lock_guard<std::mutex> lock (recordGuard);
        return calls;
    }

    std::vector<HostViolation> recordedViolations() const
    {
        const std::lock_guard<std::mutex> lock (recordGuard);
        return violations;
    }

    // Host thread only, and only while the host holds them.
    vst::IEditController* controller = nullptr;
    // Set by start to queue a change for the processor's next block, and cleared in stop before
    // the controller goes.
    std::function<void (vst::ParamID, double)> forwardEdit; // into the next block's input changes
    // Set by openEditor and cleared by closeEditor; PlugFrame calls it when the plug-in resizes
    // its view.
    std::function<void (Steinberg::ViewRect&)> resizeWindow;

    // Set by restartComponent for kParamValuesChanged and consumed by rereadIfAsked with an
    // exchange, so several requests between pumps cause one re-read.
    std::atomic<bool> rereadWanted { false };
    std::atomic<int> deepestEdit { 0 };

private:
    // The caller must hold recordGuard. An id with no title is shown as "#" followed by its
    // decimal number.
    std::string titleOfLocked (vst::ParamID id) const
    {
        const auto found = titles.find (id);
        return found != titles.end() ? found->second : "#" + std::to_string (id);
    }

    // Joins the steps with " > ", adding each parameter's title in parentheses and each reason in
    // brackets. For example, a load_state step with a reason followed by setState reads
    // "load_state [a state the host saved] > setState".
    std::string describeChainLocked() const
    {
        std::string text;

        for (const auto& step : chain)
        {
            if (! text.empty())
                text += " > ";

            text += step.call;

            if (step.param != vst::kNoParamId)
                text += "(" + titleOfLocked (step.param) + ")";

            if (! step.why.empty())
                text += " [" + step.why + "]";
        }

        return text;
    }

    // Held only under the locking personality, from the outermost change's start to its end.
    std::mutex changeLock;
    // A default-constructed id means no thread owns the lock.
    std::atomic<std::thread::id> lockOwner {};
    // Touched only by beginChange and endChange on the host's thread, so it needs no atomic.
    int lockDepth = 0; // host thread

    // Mutable so the const readers can lock it.
    mutable std::mutex recordGuard;
    std::vector<Step> chain;
    std::vector<HostCallback> calls;
    std::vector<HostViolation> violations;
    std::map<vst::ParamID, std::string> titles;
};

// Pairs beginChange with endChange by scope, so an early return, such as return fail(...) inside
// start, still ends the change.
class ChangeScope
{
public:
    ChangeScope (CallbackJudge& judgeIn, std::string call, vst::ParamID param, std::string why) : judge (judgeIn)
    {
        judge.beginChange ({ std::move (call), param, std::move (why) });
    }

    ~ChangeScope() { judge.endChange(); }

    ChangeScope (const ChangeScope&) = delete;
    ChangeScope& operator= (const ChangeScope&) = delete;

private:
    CallbackJudge& judge;
};

// Nested performEdit calls of the synchronous host on this thread.
thread_local int performEditDepth = 0;

class ComponentHandler final : public HostObject<vst::IComponentHandler, vst::IComponentHandler2>
{
public:
    explicit ComponentHandler (std::shared_ptr<CallbackJudge> judgeIn) : judge (std::move (judgeIn)) {}

    // Recorded and judged only; the answer is kResultOk even when the call came from the wrong
    // thread.
    tresult PLUGIN_API beginEdit (vst::ParamID id) override
    {
        judge->judge (HostCallback::Kind::beginEdit, id, 0.0, true);
        return kResultOk;
    }

    tresult PLUGIN_API performEdit (vst::ParamID id, vst::ParamValue value) override
    {
        // A call from a foreign thread still gets kResultOk, but the host acts on nothing.
        if (! judge->judge (HostCallback::Kind::performEdit, id, value, true))
            return kResultOk;

        // Both hosts pass an edit of the plug-in's own on to the processor in the next block.
        if (judge->forwardEdit)
            judge->forwardEdit (id, value);

        // The locking host only forwards the edit: it never answers back into the controller, so
        // no nesting can grow.
        if (judge->personality == HostPersonality::locking)
            return kResultOk;

        // Counts nested performEdit calls on this thread; the destructor restores the count on
        // every return below.
        struct Depth
        {
            Depth() { ++performEditDepth; }
            ~Depth() { --performEditDepth; }
        } depth;

        judge->noteEditDepth (performEditDepth);

        // For example, the host's answer below calls setParamNormalized, which may call
        // performEdit again at depth 2. A third level exceeds 2, is recorded as runaway and is not
        // answered, which ends the loop.
        if (performEditDepth > 2)
        {
            judge->recordRunawayRecursion (id, value);
            return kResultOk;
        }

        // JUCE 7's VST3PluginInstance::performEdit: the answer, unless the controller
        // already holds the value (compared as the float it keeps).
        if (auto* controller = judge->controller)
        {
            // The host's value is narrowed to float before comparing. So a controller that keeps
            // floats and already holds 0.1f is not answered again for 0.1.
            if (controller->getParamNormalized (id) != (float) value)
            {
                // The answer is itself a changing call, so callbacks it sets off are judged as
                // inside it.
                const ChangeScope scope (*judge, "setParamNormalized", id, "answer to performEdit");
                controller->setParamNormalized (id, value);
            }
        }

        return kResultOk;
    }

    tresult PLUGIN_API endEdit (vst::ParamID id) override
    {
        judge->judge (HostCallback::Kind::endEdit, id, 0.0, true);
        return kResultOk;
    }

    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        // The flags travel in the record's value so describe can name them. A re-read is only
        // marked here, never done inside the callback.
        if (judge->judge (HostCallback::Kind::restartComponent, vst::kNoParamId, (double) flags, true)
            && (flags & vst::kParamValuesChanged) != 0)
            judge->rereadWanted = true; // re-read later, from the host's loop, as hosts do

        return kResultOk;
    }

    tresult PLUGIN_API setDirty (Steinberg::TBool state) override
    {
        judge->judge (HostCallback::Kind::setDirty, vst::kNoParamId, state ? 1.0 : 0.0, true);
        return kResultOk;
    }

    // Editor requests and group edits are not supported by this host.
    tresult PLUGIN_API requestOpenEditor (Steinberg::FIDString) override { return kNotImplemented; }
    tresult PLUGIN_API startGroupEdit() override { return kNotImplemented; }
    tresult PLUGIN_API finishGroupEdit() override { return kNotImplemented; }

private:
    // Shared with the host, so a call arriving after the host has gone still finds a live judge.
    std::shared_ptr<CallbackJudge> judge;
};

//==============================================================================
// The host's one run loop: the file descriptors and timers the plug-in registers,
// served on the host's thread while it pumps.
class RunLoop
{
public:
    // The handler is kept without a reference count; a negative fd or a null handler is refused.
    tresult add (Steinberg::Linux::IEventHandler* handler, int fd)
    {
        if (handler == nullptr || fd < 0)
            return kInvalidArgument;

        const std::lock_guard<std::mutex> lock (guard);
        watches.push_back ({ handler, fd });
        return kResultOk;
    }

    // Removes every watch of the handler, answering kResultFalse when it had none.
    tresult remove (Steinberg::Linux::IEventHandler* handler)
    {
        const std::lock_guard<std::mutex> lock (guard);
        const auto before = watches.size();
        watches.erase (std::remove_if (watches.begin(), watches.end(), [handler] (const Watch& w) { return w.handler == handler; }),
                       watches.end());
        return watches.size() != before ? kResultOk : kResultFalse;
    }

    tresult add (Steinberg::Linux::ITimerHandler* handler, Steinberg::Linux::TimerInterval milliseconds)
    {
        // An interval of zero is refused; a timer's first firing is one interval after
        // registration.
        if (handler == nullptr || milliseconds == 0)
            return kInvalidArgument;

        const std::lock_guard<std::mutex> lock (guard);
        const auto interval = std::chrono::milliseconds ((long long) milliseconds);
        timers.push_back ({ handler, interval, Clock::now() + interval });
        return kResultOk;
    }

    // Removes every timer of the handler, answering kResultFalse when it had none.
    tresult remove (Steinberg::Linux::ITimerHandler* handler)
    {
        const std::lock_guard<std::mutex> lock (guard);
        const auto before = timers.size();
        timers.erase (std::remove_if (timers.begin(), timers.end(), [handler] (const Timer& t) { return t.handler == handler; }),
                      timers.end());
        return timers.size() != before ? kResultOk : kResultFalse;
    }

    // Host thread. A handler may register or unregister anything from inside its
    // callback, so each one is looked up again just before it is called.
    void pumpFor (int milliseconds)
    {
        // A negative duration is clamped to zero, which still makes one full pass. Each pass fires
        // due timers, polls the watched fds until the earlier of the deadline and the next timer,
        // dispatches ready fds, and ends once the deadline has passed.
        const auto deadline = Clock::now() + std::chrono::milliseconds (std::max (0, milliseconds));

        for (;;)
        {
            fireDueTimers();

            // The fds and due times are copied under the lock, so handlers may change the
            // registrations while the poll and the callbacks run.
            std::vector<pollfd> fds;
            auto wakeAt = deadline;

            {
                const std::lock_guard<std::mutex> lock (guard);

                for (const auto& w : watches)
                    fds.push_back ({ w.fd, POLLIN, 0 });

                for (const auto& t : timers)
                    wakeAt = std::min (wakeAt, t.due);
            }

            const auto now = Clock::now();
            // Truncated to whole milliseconds. For example, a timer due in 3.7 ms gives a 3 ms
            // poll, and the next pass polls 0 ms until it is due. A time already past gives a
            // negative wait, which is clamped to 0.
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds> (wakeAt - now).count();
            const int timeout = (int) std::max<long long> (0, (long long) wait);

            // With no fds, poll only sleeps for the timeout.
            if (::poll (fds.empty() ? nullptr : fds.data(), (nfds_t) fds.size(), timeout) > 0)
            {
                // Each ready fd is looked up again, so a watch removed by an earlier callback in
                // the same pass is skipped. POLLERR and POLLHUP are also dispatched, so a handler
                // sees its fd close.
                for (const auto& p : fds)
                    if ((p.revents & (POLLIN | POLLERR | POLLHUP)) != 0)
                        if (auto* handler = handlerFor (p.fd))
                            handler->onFDIsSet (p.fd);
            }

            if (Clock::now() >= deadline)
                return;
        }
    }

private:
    struct Watch
    {
        Steinberg::Linux::IEventHandler* handler;
        int fd;
    };

    struct Timer
    {
        Steinberg::Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        Clock::time_point due;
    };

    // Returns the first watch registered for the fd, under the lock, or null when there is none.
    Steinberg::Linux::IEventHandler* handlerFor (int fd)
    {
        const std::lock_guard<std::mutex> lock (guard);

        for (const auto& w : watches)
            if (w.fd == fd)
                return w.handler;

        return nullptr;
    }

    // Due timers are collected and rescheduled under the lock. The new due time is now plus the
    // interval, so a late pump fires each timer once rather than catching up on missed periods.
    void fireDueTimers()
    {
        std::vector<Steinberg::Linux::ITimerHandler*> due;

        {
            const std::lock_guard<std::mutex> lock (guard);
            const auto now = Clock::now();

            for (auto& t : timers)
            {
                if (t.due <= now)
                {
                    due.push_back (t.handler);
                    t.due = now + t.interval;
                }
            }
        }

        // Handlers are called outside the lock: one that calls registerTimer or unregisterTimer
        // takes the guard, and std::mutex cannot be locked twice by one thread.
        for (auto* handler : due)
        {
            bool stillRegistered = false;

            {
                const std::lock_guard<std::mutex> lock (guard);
                // A timer unregistered by an earlier handler in this round is not fired.
                stillRegistered = std::any_of (timers.begin(), timers.end(), [handler] (const Timer& t) { return t.handler == handler; });
            }

            if (stillRegistered)
                handler->onTimer();
        }
    }

    std::mutex guard;
    std::vector<Watch> watches;
    std::vector<Timer> timers;
};

// The view's frame, which also offers the host's run loop: JUCE's client on Linux makes
// the host's thread its message thread only once it finds a run loop there. The
// handlers are not referenced: the plug-in owns them and unregisters them before they go.
class PlugFrame final : public HostObject<Steinberg::IPlugFrame, Steinberg::Linux::IRunLoop>
{
public:
    // The run loop is shared with the bundle and the judge with the host; the frame holds both by
    // shared pointer.
    PlugFrame (std::shared_ptr<RunLoop> loopIn, std::shared_ptr<CallbackJudge> judgeIn)
        : loop (std::move (loopIn)), judge (std::move (judgeIn))
    {
    }

    tresult PLUGIN_API resizeView (Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override
    {
        // A resize from a foreign thread is refused before the arguments are even checked.
        if (! judge->judge (HostCallback::Kind::resizeView, vst::kNoParamId, 0.0, false))
            return kResultFalse;

        if (view == nullptr || newSize == nullptr)
            return kInvalidArgument;

        // The host's X window is resized first, then the view is told its new size, which is how
        // the resize is answered.
        if (judge->resizeWindow)
            judge->resizeWindow (*newSize);

        return view->onSize (newSize);
    }

    // Registrations are judged and recorded (with the fd or interval as the value, or -1 when
    // unregistering) but are carried out whatever the verdict.
    tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler, Steinberg::Linux::FileDescriptor fd) override
    {
        judge->judge (HostCallback::Kind::runLoop, vst::kNoParamId, (double) fd, false);
        return loop->add (handler, fd);
    }

    tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override
    {
        judge->judge (HostCallback::Kind::runLoop, vst::kNoParamId, -1.0, false);
        return loop->remove (handler);
    }

    tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler, Steinberg::Linux::TimerInterval milliseconds) override
    {
        judge->judge (HostCallback::Kind::runLoop, vst::kNoParamId, (double) milliseconds, false);
        return loop->add (handler, milliseconds);
    }

    tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override
    {
        judge->judge (HostCallback::Kind::runLoop, vst::kNoParamId, -1.0, false);
        return loop->remove (handler);
    }

private:
    std::shared_ptr<RunLoop> loop;
    std::shared_ptr<CallbackJudge> judge;
};

//==============================================================================
// The host's audio thread: renders blocks when asked, or at the audio's own pace while
// free-running. Waiting for blocks is by their count, never by time.
class AudioThread
{
public:
    // The thread starts in the initializer list and runs run() at once. It is declared last among
    // the members, so every member run() uses is built before it starts.
    explicit AudioThread (std::function<void()> renderIn) : render (std::move (renderIn)), thread ([this] { run(); }) {}

    // quitting is set under the lock so run() cannot miss it. A block being rendered finishes
    // before join returns.
    ~AudioThread()
    {
        {
            const std::lock_guard<std::mutex> lock (guard);
            quitting = true;
        }

        wake.notify_all();
        thread.join();
    }

    AudioThread (const AudioThread&) = delete;
    AudioThread& operator= (const AudioThread&) = delete;

    // The target counts from the blocks already rendered. For example, with 10 rendered and a
    // request for 3, it waits for 13 and no block in progress. On timeout it returns false, and
    // the requested blocks are still rendered later. Free-running blocks count toward the target
    // too.
    bool renderBlocks (int count, std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> lock (guard);
        const auto target = rendered + count;
        blocksWanted += count;
        wake.notify_all();
        return renderedChanged.wait_for (lock, limit, [&] { return rendered >= target && ! busy; });
    }

    void startFreeRunning (std::chrono::microseconds periodIn)
    {
        {
            const std::lock_guard<std::mutex> lock (guard);
            period = periodIn;
            // Setting the due time to now renders the first paced block straight away.
            nextDue = Clock::now();
            freeRunning = true;
        }

        wake.notify_all();
    }

    bool stopFreeRunning (std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> lock (guard);
        freeRunning = false;
        wake.notify_all();
        // Waits only for a block already being rendered to end; no further blocks are awaited.
        return renderedChanged.wait_for (lock, limit, [&] { return ! busy; });
    }

private:
    void run()
    {
        // The lock is held throughout, except while render runs.
        std::unique_lock<std::mutex> lock (guard);

        for (;;)
        {
            wake.wait (lock, [this] { return quitting || blocksWanted > 0 || freeRunning; });

            if (quitting)
                return;

            // Requested blocks come first; a block counts as paced only when none is requested.
            const bool paced = blocksWanted == 0;

            if (blocksWanted > 0)
                --blocksWanted;

            // busy tells waiters a block is being rendered while the lock is open.
            busy = true;
            lock.unlock();
            render();
            lock.lock();
            busy = false;
            ++rendered;
            renderedChanged.notify_all();

            if (paced)
            {
                // Moves the due time on by one period but never more than one period behind now.
                // So after a stall, only a couple of immediate blocks follow, not a burst that
                // makes up all the lost time.
                nextDue = std::max (nextDue + period, Clock::now() - period);
                // Wakes early when the host quits, stops free-running or requests a block.
                wake.wait_until (lock, nextDue, [this] { return quitting || ! freeRunning || blocksWanted > 0; });
            }
        }
    }

    std::function<void()> render;
    std::mutex guard;
    std::condition_variable wake, renderedChanged;
    // Counts every block, requested or paced; renderBlocks waits on it.
    long rendered = 0;
    int blocksWanted = 0;
    bool freeRunning = false, quitting = false, busy = false;
    // 5333 µs is the length of 256 samples at 48 kHz; startFreeRunning sets the period from the
    // block size and rate.
    std::chrono::microseconds period { 5333 };
    Clock::time_point nextDue;
    std::thread thread;
};

// Xlib ends the process at the first error by default, and JUCE installs a forgiving
// handler only in its own applications: the plug-in's windows live in this process,
// and on a bare X server (no window manager) they name atoms nobody has made.
int forgivingXErrorHandler (Display*, XErrorEvent*)
{
    // Returning zero ignores the error, so the process goes on.
    return 0;
}

// Maps a single restart flag to its SDK name; bits without a name give null, and describe then
// prints the number instead.
const char* restartFlagName (int flag)
{
    switch (flag)
    {
        case vst::kReloadComponent: return "kReloadComponent";
        case vst::kIoChanged: return "kIoChanged";
        case vst::kParamValuesChanged: return "kParamValuesChanged";
        case vst::kLatencyChanged: return "kLatencyChanged";
        case vst::kParamTitlesChanged: return "kParamTitlesChanged";
        case vst::kMidiCCAssignmentChanged: return "kMidiCCAssignmentChanged";
        case vst::kNoteExpressionChanged: return "kNoteExpressionChanged";
        case vst::kIoTitlesChanged: return "kIoTitlesChanged";
        case vst::kPrefetchableSupportChanged: return "kPrefetchableSupportChanged";
        case vst::kRoutingInfoChanged: return "kRoutingInfoChanged";
        default: return nullptr;
    }
}

const char* nameOf (HostViolation::Kind kind)
{
    switch (kind)
    {
        case HostViolation::Kind::callbackInsideChange: return "callback inside a changing host call";
        case HostViolation::Kind::runawayEditRecursion: return "performEdit nested more than twice";
        case HostViolation::Kind::foreignThread: return "callback on a thread other than the host's";
    }

    // Reached only by a value outside the enum's listed kinds.
    return "?";
}
} // namespace

const char* nameOf (HostPersonality personality) noexcept
{
    // The locking personality prints as "lockingHost" and any other as "synchronousHost".
    return personality == HostPersonality::locking ? "lockingHost" : "synchronousHost";
}

// The printing hook googletest looks up, so parameterized test names and failure messages show the
// personality by name.
void PrintTo (HostPersonality personality, std::ostream* out)
{
    *out << nameOf (personality);
}

//==============================================================================
struct StrictVst3Bundle::Impl
{
    void* library = nullptr;
    // Set only after ModuleEntry succeeds, so ModuleExit is called only for a module that was
    // entered.
    bool (*moduleExit)() = nullptr;
    IPtr<Steinberg::IPluginFactory> factory;
    TUID audioClass {};
    // Handed to the factory as its host context when the factory offers IPluginFactory3.
    IPtr<HostApplication> application = owned (new HostApplication());
    // Shared by every editor of this bundle: PlugFrame registers handlers here and
    // StrictVst3Host::pumpFor serves them.
    std::shared_ptr<RunLoop> runLoop = std::make_shared<RunLoop>();

    // The teardown order matters: the factory is released before ModuleExit, and ModuleExit runs
    // before dlclose, because the factory's code lives in the library being closed.
    ~Impl()
    {
        factory = nullptr;

        if (moduleExit != nullptr)
            moduleExit();

        if (library != nullptr)
            ::dlclose (library);
    }
};

StrictVst3Bundle::StrictVst3Bundle() : pimpl (std::make_unique<Impl>()) {}
StrictVst3Bundle::~StrictVst3Bundle() = default;

// Resolves the Linux binary inside the bundle. For example, "/x/Foo.vst3/" becomes
// "/x/Foo.vst3/Contents/x86_64-linux/Foo.so". Every failure returns null with error set; the
// half-made bundle's destructor closes what was opened.
std::shared_ptr<StrictVst3Bundle> StrictVst3Bundle::load (const std::string& bundlePath, std::string& error)
{
    auto folder = bundlePath;

    while (! folder.empty() && folder.back() == '/')
        folder.pop_back();

    // Without a slash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is
    // taken.
    auto stem = folder.substr (folder.find_last_of ('/') + 1);

    // The size must exceed 5, so a folder named just ".vst3" keeps its name instead of becoming
    // empty.
    if (stem.size() > 5 && stem.compare (stem.size() - 5, 5, ".vst3") == 0)
        stem.resize (stem.size() - 5);

    const auto binary = folder + "/Contents/x86_64-linux/" + stem + ".so";
    // The constructor is private to the class, so make_shared cannot reach it.
    std::shared_ptr<StrictVst3Bundle> bundle (new StrictVst3Bundle());
    auto& b = *bundle->pimpl;

    // RTLD_NOW resolves every symbol here, so an unresolved one fails at load. RTLD_LOCAL keeps
    // the plug-in's symbols out of the global namespace.
    b.library = ::dlopen (binary.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (b.library == nullptr)
    {
        error = "dlopen " + binary + ": " + ::dlerror();
        return nullptr;
    }

    using ModuleEntry = bool (*) (void*);
    using GetFactory = Steinberg::IPluginFactory* (*) ();
    auto moduleEntry = reinterpret_cast<ModuleEntry> (::dlsym (b.library, "ModuleEntry"));
    auto moduleExit = reinterpret_cast<bool (*)()> (::dlsym (b.library, "ModuleExit"));
    auto getFactory = reinterpret_cast<GetFactory> (::dlsym (b.library, "GetPluginFactory"));

    if (moduleEntry == nullptr || moduleExit == nullptr || getFactory == nullptr)
    {
        error = binary + " lacks ModuleEntry, ModuleExit or GetPluginFactory";
        return nullptr;
    }

    // The module receives its own library handle.
    if (! moduleEntry (b.library))
    {
        error = "ModuleEntry failed";
        return nullptr;
    }

    b.moduleExit = moduleExit;
    // The factory returned by GetPluginFactory comes with a reference, which owned takes over.
    b.factory = owned (getFactory());

    if (b.factory == nullptr)
    {
        error = "GetPluginFactory returned nothing";
        return nullptr;
    }

    Steinberg::IPluginFactory3* factory3 = nullptr;

    // A host context is given only to factories that offer IPluginFactory3; the reference from the
    // query is released at once.
    if (b.factory->queryInterface (Steinberg::IPluginFactory3::iid, reinterpret_cast<void**> (&factory3)) == kResultOk && factory3 != nullptr)
    {
        factory3->setHostContext (b.application);
        factory3->release();
    }

    // The first class in the audio-module category is used; any later ones are ignored.
    for (int32 i = 0; i < b.factory->countClasses(); ++i)
    {
        Steinberg::PClassInfo info {};

        // strncmp is bounded by the field's size because the category is not guaranteed to be
        // zero-terminated.
        if (b.factory->getClassInfo (i, &info) == kResultOk && std::strncmp (info.category, kVstAudioEffectClass, sizeof (info.category)) == 0)
        {
            std::memcpy (b.audioClass, info.cid, sizeof (TUID));
            return bundle;
        }
    }

    error = "the factory has no audio-module class";
    return nullptr;
}

//==============================================================================
void HostAutomationQueue::push (Steinberg::Vst::ParamID id, double normalised)
{
    std::unique_lock<std::mutex> lock (guard);
    // Back-pressure: a producer blocks while the queue is at capacity, until takeAll drains it.
    taken.wait (lock, [this] { return values.size() < capacity; });
    values.emplace_back (id, normalised);
}

void HostAutomationQueue::finish()
{
    const std::lock_guard<std::mutex> lock (guard);
    // Marks the producer as done. Values already queued stay for takeAll.
    finished = true;
}

std::vector<std::pair<Steinberg::Vst::ParamID, double>> HostAutomationQueue::takeAll()
{
    std::vector<std::pair<Steinberg::Vst::ParamID, double>> result;

    {
        const std::lock_guard<std::mutex> lock (guard);
        // Everything queued is moved out under the lock; waiting producers are woken after it is
        // released.
        result.assign (values.begin(), values.end());
        values.clear();
    }

    taken.notify_all();
    return result;
}

bool HostAutomationQueue::isFinishedAndEmpty()
{
    const std::lock_guard<std::mutex> lock (guard);
    // The consumer stops only when the producer has finished and every value pushed before finish
    // has been taken.
    return finished && values.empty();
}

//==============================================================================
struct StrictVst3Host::Impl
{
    Impl (std::shared_ptr<StrictVst3Bundle> bundleIn, HostPersonality personality)
        : bundle (std::move (bundleIn)), judge (std::make_shared<CallbackJudge> (personality))
    {
    }

    std::shared_ptr<StrictVst3Bundle> bundle;
    std::shared_ptr<CallbackJudge> judge;
    // This application is separate from the bundle's; the component and controller are initialized
    // with this one.
    IPtr<HostApplication> application = owned (new HostApplication());
    std::string error;
    // Makes stop run once, whether from shutDown or the destructor.
    bool isShutDown = false;

    IPtr<vst::IComponent> component;
    IPtr<vst::IAudioProcessor> processor;
    IPtr<vst::IEditController> controller;
    IPtr<vst::IUnitInfo> unitInfo;
    IPtr<ComponentHandler> handler;
    IPtr<ConnectionProxy> componentProxy, controllerProxy;
    // True when the controller is the component itself. Then nothing is connected, and the
    // controller is not terminated on its own.
    bool controllerIsComponent = false;
    bool active = false, processing = false;

    std::vector<vst::ParameterInfo> parameters;
    // The first parameter flagged as a program change, together with its step count.
    std::optional<vst::ParamID> programParameter;
    int programSteps = 0;

    // What the next block takes, from the host's thread.
    std::mutex inputGuard;
    // Filled by the host's thread and by forwarded edits, and drained by each block.
    std::vector<std::pair<vst::ParamID, double>> pendingChanges;
    std::vector<vst::Event> pendingEvents;

    // What the blocks gave back, for the host's thread.
    mutable std::mutex outputGuard;
    // Each block's last output values, appended by the audio thread and taken by takeInOutputs.
    std::vector<std::pair<vst::ParamID, double>> pendingOutputs;
    AudioStats stats;

    // Audio thread only.
    IPtr<ParameterChanges> blockInputs = owned (new ParameterChanges());
    IPtr<ParameterChanges> blockOutputs = owned (new ParameterChanges());
    IPtr<EventList> blockEvents = owned (new EventList());
    // Each buffer holds one block per channel. channels points into them, so the vectors must
    // never be resized.
    std::vector<float> left = std::vector<float> ((size_t) blockSize), right = std::vector<float> ((size_t) blockSize);
    float* channels[2] = { left.data(), right.data() };
    vst::AudioBusBuffers outputBus;
    vst::ProcessContext context {};
    // Filled once by start; each block only refills the lists and buffers it points to.
    vst::ProcessData data;
    // The project position in samples, advanced by one block per rendered block.
    int64 position = 0;
    // Written by the host's thread and read by each block to set kPlaying.
    std::atomic<bool> rolling { false };
    // Destroyed first in stop, so no block renders while the plug-in is shut down.
    std::unique_ptr<AudioThread> audio;

    // The editor.
    IPtr<Steinberg::IPlugView> view;
    IPtr<PlugFrame> frame;
    Display* display = nullptr;
    ::Window window = 0;

    int rereads = 0;
    // Counts the output changes applied to the controller.
    int outputsTaken = 0;

    // Keeps only the first error. It returns false so start can return fail(...) directly.
    bool fail (std::string why)
    {
        if (error.empty())
            error = std::move (why);

        return false;
    }

    bool start();
    void renderBlock();
    void queueInputChange (vst::ParamID id, double value);
    void setParameter (vst::ParamID id, double value, const char* why);
    void takeInOutputs();
    void rereadIfAsked();
    void stop();
};

bool StrictVst3Host::Impl::start()
{
    // The steps follow the order hosts use: create and initialize, find or make the controller,
    // set the handler, connect, sync the controller with the component's state, list parameters,
    // set up buses, then setup, activate and process, and only then start the audio thread.
    auto& b = bundle->impl();
    void* object = nullptr;

    if (b.factory->createInstance (b.audioClass, vst::IComponent::iid, &object) != kResultOk || object == nullptr)
        return fail ("the factory made no IComponent");

    component = owned (static_cast<vst::IComponent*> (object));

    if (component->initialize (application) != kResultOk)
        return fail ("IComponent::initialize failed");

    object = nullptr;

    if (component->queryInterface (vst::IAudioProcessor::iid, &object) != kResultOk || object == nullptr)
        return fail ("the component is no IAudioProcessor");

    processor = owned (static_cast<vst::IAudioProcessor*> (object));
    object = nullptr;

    // A single-component plug-in answers IEditController on the component object itself.
    if (component->queryInterface (vst::IEditController::iid, &object) == kResultOk && object != nullptr)
    {
        controller = owned (static_cast<vst::IEditController*> (object));
        controllerIsComponent = true;
    }
    else
    {
        TUID controllerClass {};
        object = nullptr;

        // Otherwise the controller is made from the class id the component names, and is
        // initialized on its own.
        if (component->getControllerClassId (controllerClass) != kResultOk
            || b.factory->createInstance (controllerClass, vst::IEditController::iid, &object) != kResultOk || object == nullptr)
            return fail ("no edit controller");

        controller = owned (static_cast<vst::IEditController*> (object));

        if (controller->initialize (application) != kResultOk)
            return fail ("IEditController::initialize failed");
    }

    // A borrowed pointer, valid while this Impl holds the controller; stop clears it.
    judge->controller = controller.get();
    // Forwarded edits reach the processor the same way host edits do, at offset 0 of the next
    // block.
    judge->forwardEdit = [this] (vst::ParamID id, double value) { queueInputChange (id, value); };

    // Ardour and JUCE's host hand over the handler before they connect the two halves:
    // JUCE's client passes the handler on to the plug-in while it connects.
    handler = owned (new ComponentHandler (judge));
    controller->setComponentHandler (handler);

    // Connection is needed only between two separate objects.
    if (! controllerIsComponent)
    {
        IPtr<vst::IConnectionPoint> componentPoint, controllerPoint;
        object = nullptr;

        if (component->queryInterface (vst::IConnectionPoint::iid, &object) == kResultOk && object != nullptr)
            componentPoint = owned (static_cast<vst::IConnectionPoint*> (object));

        object = nullptr;

        if (controller->queryInterface (vst::IConnectionPoint::iid, &object) == kResultOk && object != nullptr)
            controllerPoint = owned (static_cast<vst::IConnectionPoint*> (object));

        // When either side lacks a connection point, the two stay unconnected without an error.
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            // Copying the shared judge into the lambda keeps the judge alive as long as the
            // proxies.
            auto passes = [j = judge] { return j->judge (HostCallback::Kind::message, vst::kNoParamId, 0.0, false); };
            componentProxy = owned (new ConnectionProxy (componentPoint, passes));
            controllerProxy = owned (new ConnectionProxy (controllerPoint, passes));

            // The component's proxy forwards the component's messages to the controller, and the
            // controller's proxy the other way.
            if (componentProxy->connect (controllerPoint) != kResultOk || controllerProxy->connect (componentPoint) != kResultOk)
                return fail ("connecting the component and the controller failed");
        }
    }

    // Hosts bring the controller in step with the component's state before they use it.
    {
        auto stream = owned (new MemoryStream());

        if (component->getState (stream) == kResultOk)
        {
            // getState leaves the position at the end, so the stream is rewound before the
            // controller reads it.
            stream->seek (0, Steinberg::IBStream::kIBSeekSet, nullptr);

            // A changing call like any other: the plug-in calls the host back for nothing
            // inside it.
            const ChangeScope scope (*judge, "setComponentState", vst::kNoParamId, "in step with the component");
            controller->setComponentState (stream);
        }
    }

    std::map<vst::ParamID, std::string> titles;

    // Parameters are listed once at start; an index whose info cannot be read is skipped, so the
    // list may be shorter than the count.
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        vst::ParameterInfo info {};

        if (controller->getParameterInfo (i, info) != kResultOk)
            continue;

        parameters.push_back (info);
        // The title is a String128, so at most 128 TChars are read.
        titles[info.id] = toUtf8 (info.title, 128);

        // Only the first program-change parameter is kept.
        if ((info.flags & vst::ParameterInfo::kIsProgramChange) != 0 && ! programParameter.has_value())
        {
            programParameter = info.id;
            programSteps = info.stepCount;
        }
    }

    judge->setTitles (std::move (titles));

    object = nullptr;

    if (controller->queryInterface (vst::IUnitInfo::iid, &object) == kResultOk && object != nullptr)
        unitInfo = owned (static_cast<vst::IUnitInfo*> (object));

    // Only the first audio output bus and the first event input bus are active; every other bus is
    // deactivated explicitly.
    for (int32 i = 0; i < component->getBusCount (vst::kAudio, vst::kOutput); ++i)
        component->activateBus (vst::kAudio, vst::kOutput, i, i == 0);

    for (int32 i = 0; i < component->getBusCount (vst::kEvent, vst::kInput); ++i)
        component->activateBus (vst::kEvent, vst::kInput, i, i == 0);

    vst::SpeakerArrangement stereo = vst::SpeakerArr::kStereo;
    // Stereo output and no audio inputs; the plug-in's answer is not checked.
    processor->setBusArrangements (nullptr, 0, &stereo, 1);

    vst::ProcessSetup setup { vst::kRealtime, vst::kSample32, blockSize, sampleRate };

    {
        // Setup, activation and processing each run inside a ChangeScope, so callbacks during them
        // are judged as inside a change.
        const ChangeScope scope (*judge, "setupProcessing", vst::kNoParamId, "");

        if (processor->setupProcessing (setup) != kResultOk)
            return fail ("setupProcessing refused 48 kHz, 256 samples");
    }

    {
        const ChangeScope scope (*judge, "setActive(true)", vst::kNoParamId, "");

        if (component->setActive (true) != kResultOk)
            return fail ("setActive(true) failed");
    }

    // Set only after activation succeeded, so stop never deactivates a component that was not
    // active.
    active = true;

    {
        const ChangeScope scope (*judge, "setProcessing(true)", vst::kNoParamId, "");
        // The answer of setProcessing is not checked.
        processor->setProcessing (true);
    }

    processing = true;

    outputBus.numChannels = 2;
    outputBus.silenceFlags = 0;
    // The output bus points at the two fixed buffers.
    outputBus.channelBuffers32 = channels;

    context.sampleRate = sampleRate;
    context.tempo = 120.0;
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;

    data.processMode = vst::kRealtime;
    data.symbolicSampleSize = vst::kSample32;
    data.numSamples = blockSize;
    data.numInputs = 0;
    data.inputs = nullptr;
    data.numOutputs = 1;
    data.outputs = &outputBus;
    // The block's parameter and event lists are wired in once; renderBlock clears and refills the
    // same objects.
    data.inputParameterChanges = blockInputs;
    data.outputParameterChanges = blockOutputs;
    data.inputEvents = blockEvents;
    data.outputEvents = nullptr;
    data.processContext = &context;

    // Created last, so no block renders before the process data is complete.
    audio = std::make_unique<AudioThread> ([this] { renderBlock(); });
    return true;
}

void StrictVst3Host::Impl::renderBlock()
{
    // Runs on the audio thread. Each block starts from empty lists, so nothing from the last block
    // is delivered twice.
    blockInputs->clear();
    blockOutputs->clear();
    blockEvents->clear();

    {
        const std::lock_guard<std::mutex> lock (inputGuard);

        // Every change lands at offset 0. Two changes of one parameter before a block leave only
        // the later one: setting 0.2 then 0.7 gives a single point of 0.7.
        for (const auto& [id, value] : pendingChanges)
        {
            int32 queueIndex = 0, pointIndex = 0;

            if (auto* queue = blockInputs->addParameterData (id, queueIndex))
                queue->addPoint (0, value, pointIndex);
        }

        for (auto& e : pendingEvents)
            blockEvents->addEvent (e);

        // Drained under the lock, so changes queued after this are left for the next block.
        pendingChanges.clear();
        pendingEvents.clear();
    }

    // The buffers are zeroed before each process call, so a plug-in that writes nothing leaves
    // silence.
    std::fill (left.begin(), left.end(), 0.0f);
    std::fill (right.begin(), right.end(), 0.0f);
    outputBus.silenceFlags = 0;

    // Tempo and time signature are always marked valid; only kPlaying follows the transport.
    context.state = (uint32) vst::ProcessContext::kTempoValid | (uint32) vst::ProcessContext::kTimeSigValid
        | (rolling.load() ? (uint32) vst::ProcessContext::kPlaying : 0u);
    context.projectTimeSamples = position;
    // The position advances whether or not the transport is rolling.
    position += blockSize;

    processor->process (data);

    long nonFinite = 0;
    float peak = 0.0f;

    // Non-finite samples are counted; the peak is taken over finite samples only.
    for (const auto* channel : { left.data(), right.data() })
    {
        for (int i = 0; i < blockSize; ++i)
        {
            if (! std::isfinite (channel[i]))
                ++nonFinite;
            else
                peak = std::max (peak, std::abs (channel[i]));
        }
    }

    // Only each parameter's last output point is handed on to the host's thread.
    const auto outputs = blockOutputs->lastValues();
    // The stats and outputs are updated under the lock until the function returns.
    const std::lock_guard<std::mutex> lock (outputGuard);
    pendingOutputs.insert (pendingOutputs.end(), outputs.begin(), outputs.end());
    ++stats.blocks;
    stats.nonFiniteSamples += nonFinite;
    stats.peak = std::max (stats.peak, peak);
}

void StrictVst3Host::Impl::queueInputChange (vst::ParamID id, double value)
{
    // Called from the host's thread and from forwarded edits.
    const std::lock_guard<std::mutex> lock (inputGuard);
    pendingChanges.emplace_back (id, value);
}

// The processor gets the change in its next block; the controller is told at once inside a change,
// so any callback it sets off is judged as inside that change.
void StrictVst3Host::Impl::setParameter (vst::ParamID id, double value, const char* why)
{
    queueInputChange (id, value);
    const ChangeScope scope (*judge, "setParamNormalized", id, why);
    controller->setParamNormalized (id, value);
}

void StrictVst3Host::Impl::takeInOutputs()
{
    std::vector<std::pair<vst::ParamID, double>> outputs;

    {
        const std::lock_guard<std::mutex> lock (outputGuard);
        // Swapping under the lock lets the audio thread go on appending; the controller is called
        // after the lock is released.
        outputs.swap (pendingOutputs);
    }

    // Ardour applies what the plug-in reported to the controller, as a changing call.
    for (const auto& [id, value] : outputs)
    {
        const ChangeScope scope (*judge, "setParamNormalized", id, "output change");
        controller->setParamNormalized (id, value);
        ++outputsTaken;
    }
}

void StrictVst3Host::Impl::rereadIfAsked()
{
    // The exchange consumes the request, so the values are re-read once per request.
    if (controller == nullptr || ! judge->rereadWanted.exchange (false))
        return;

    // The values read are discarded; only the calls into the controller take place.
    for (const auto& info : parameters)
        controller->getParamNormalized (info.id);

    ++rereads;
}

// The audio thread is joined first, so process never runs during shutdown. Then processing stops,
// the component deactivates, the proxies disconnect, the handler is removed, the controller (if
// separate) and then the component terminate, and finally the references go.
void StrictVst3Host::Impl::stop()
{
    if (isShutDown)
        return;

    isShutDown = true;

    if (audio != nullptr)
        audio.reset();

    if (processing)
    {
        const ChangeScope scope (*judge, "setProcessing(false)", vst::kNoParamId, "");
        processor->setProcessing (false);
        processing = false;
    }

    if (active)
    {
        const ChangeScope scope (*judge, "setActive(false)", vst::kNoParamId, "");
        component->setActive (false);
        active = false;
    }

    if (controllerProxy != nullptr)
        controllerProxy->disconnect (nullptr);

    if (componentProxy != nullptr)
        componentProxy->disconnect (nullptr);

    if (controller != nullptr)
    {
        // The handler is removed before terminate, so the plug-in holds no handler of a stopped
        // host.
        controller->setComponentHandler (nullptr);

        if (! controllerIsComponent)
            controller->terminate();
    }

    if (component != nullptr)
        component->terminate();

    // The handler and frame keep the judge alive, so its borrowed controller and its edit
    // forwarding are cleared here.
    judge->controller = nullptr;
    judge->forwardEdit = nullptr;
    unitInfo = nullptr;
    processor = nullptr;
    controller = nullptr;
    component = nullptr;
    componentProxy = nullptr;
    controllerProxy = nullptr;
}

//==============================================================================
StrictVst3Host::StrictVst3Host (std::shared_ptr<StrictVst3Bundle> bundle, HostPersonality personality)
    : pimpl (std::make_unique<Impl> (std::move (bundle), personality))
{
    // A host without a bundle, or one whose start failed, is still constructed with error() set;
    // callers check error() before using it.
    if (pimpl->bundle == nullptr)
        pimpl->fail ("no bundle");
    else
        pimpl->start();
}

StrictVst3Host::~StrictVst3Host()
{
    // Closes the editor and stops the plug-in; both steps do nothing when already done.
    shutDown();
}

const std::string& StrictVst3Host::error() const noexcept
{
    return pimpl->error;
}

HostPersonality StrictVst3Host::getPersonality() const noexcept
{
    return pimpl->judge->personality;
}

void StrictVst3Host::shutDown()
{
    // The view is closed while the controller it belongs to is still alive.
    closeEditor();
    pimpl->stop();
}

const std::vector<Steinberg::Vst::ParameterInfo>& StrictVst3Host::parameterInfos() const noexcept
{
    return pimpl->parameters;
}

std::optional<Steinberg::Vst::ParameterInfo> StrictVst3Host::parameterInfo (Steinberg::Vst::ParamID id) const
{
    for (const auto& info : pimpl->parameters)
        if (info.id == id)
            return info;

    return std::nullopt;
}

std::string StrictVst3Host::titleOf (Steinberg::Vst::ParamID id) const
{
    if (const auto info = parameterInfo (id))
        return toUtf8 (info->title, 128);

    return {};
}

double StrictVst3Host::value (Steinberg::Vst::ParamID id) const
{
    // The controller's current value, or 0 when there is no controller.
    return pimpl->controller != nullptr ? pimpl->controller->getParamNormalized (id) : 0.0;
}

void StrictVst3Host::nameParameters (const std::map<Steinberg::Vst::ParamID, std::string>& names)
{
    pimpl->judge->nameParameters (names);
}

void StrictVst3Host::setValue (Steinberg::Vst::ParamID id, double normalised)
{
    // The reason in the report depends on whether the id is the program-change parameter; an empty
    // optional compares unequal.
    if (pimpl->controller != nullptr)
        pimpl->setParameter (id, normalised, id == pimpl->programParameter ? "program-change parameter" : "host edit");
}

std::vector<std::pair<Steinberg::Vst::ParamID, double>> StrictVst3Host::applyAutomation (HostAutomationQueue& queue)
{
    // The queue is drained even without a controller. The values are applied in the order queued
    // and returned, so the caller can compare.
    auto values = queue.takeAll();

    if (pimpl->controller != nullptr)
        for (const auto& [id, value] : values)
            pimpl->setParameter (id, value, "automation");

    return values;
}

//==============================================================================
std::optional<Steinberg::Vst::ParamID> StrictVst3Host::programParameter() const
{
    return pimpl->programParameter;
}

int StrictVst3Host::programCount() const
{
    // The step count plus one. For example, a step count of 3 gives four programs, at normalized
    // values 0, 1/3, 2/3 and 1.
    return pimpl->programParameter.has_value() ? pimpl->programSteps + 1 : 0;
}

void StrictVst3Host::selectProgramByParameter (int index)
{
    // A step count below 1 would divide by zero below, so nothing happens then.
    if (! pimpl->programParameter.has_value() || pimpl->controller == nullptr || pimpl->programSteps < 1)
        return;

    // The index maps straight to a normalized value: for example, index 2 of 3 steps gives 2/3.
    // The index is not clamped.
    pimpl->setParameter (*pimpl->programParameter, (double) index / (double) pimpl->programSteps, "program-change parameter");
}

bool StrictVst3Host::selectProgramFromList (int index)
{
    auto& unitInfo = pimpl->unitInfo;

    // Only the first program list is used, and it needs at least two programs so that count - 1 is
    // not zero.
    if (unitInfo == nullptr || unitInfo->getProgramListCount() < 1)
        return false;

    vst::ProgramListInfo list {};

    if (unitInfo->getProgramListInfo (0, list) != kResultOk || list.programCount < 2 || index < 0 || index >= list.programCount)
        return false;

    std::optional<vst::UnitID> owner;

    // The unit that owns the list is the first one naming the list's id.
    for (int32 i = 0; i < unitInfo->getUnitCount() && ! owner.has_value(); ++i)
    {
        vst::UnitInfo unit {};

        if (unitInfo->getUnitInfo (i, unit) == kResultOk && unit.programListId == list.id)
            owner = unit.id;
    }

    if (! owner.has_value())
        return false;

    for (const auto& info : pimpl->parameters)
    {
        // The program-change parameter of that unit receives index / (count - 1). For example, a
        // list of 5 programs and index 4 gives 1.0.
        if ((info.flags & vst::ParameterInfo::kIsProgramChange) != 0 && info.unitId == *owner)
        {
            pimpl->setParameter (info.id, (double) index / (double) (list.programCount - 1), "program list");
            return true;
        }
    }

    return false;
}

int StrictVst3Host::programListLength() const
{
    vst::ProgramListInfo list {};

    // 0 when there is no unit info or no readable list.
    if (pimpl->unitInfo == nullptr || pimpl->unitInfo->getProgramListCount() < 1 || pimpl->unitInfo->getProgramListInfo (0, list) != kResultOk)
        return 0;

    return list.programCount;
}

std::string StrictVst3Host::programListName (int index) const
{
    vst::ProgramListInfo list {};
    vst::String128 name {};

    // An empty string when the list or the program's name cannot be read.
    if (pimpl->unitInfo == nullptr || pimpl->unitInfo->getProgramListInfo (0, list) != kResultOk
        || pimpl->unitInfo->getProgramName (list.id, index, name) != kResultOk)
        return {};

    return toUtf8 (name, 128);
}

//==============================================================================
std::vector<char> StrictVst3Host::saveState()
{
    // Empty when there is no component or getState fails, which cannot be told apart from an empty
    // state.
    if (pimpl->component == nullptr)
        return {};

    auto stream = owned (new MemoryStream());

    if (pimpl->component->getState (stream) != kResultOk)
        return {};

    return stream->getBytes();
}

bool StrictVst3Host::restoreState (const std::vector<char>& bytes)
{
    auto& impl = *pimpl;

    if (impl.component == nullptr)
        return false;

    // As Ardour 7.3's VST3PI::load_state loads a preset file or a session's state, and
    // JUCE 7's host a state: the component's setState, then the controller's
    // setComponentState with the same bytes, as one change; the locking host holds its
    // lock across both (Ardour's load_preset holds it around load_state).
    const ChangeScope load (*impl.judge, "load_state", vst::kNoParamId, "a state the host saved");
    // restored tracks the component's answer; the controller's is kept separately in synced.
    bool restored = false;

    {
        // The stream holds its own copy of the bytes, starting at position zero.
        auto stream = owned (new MemoryStream (bytes));
        const ChangeScope scope (*impl.judge, "setState", vst::kNoParamId, "");
        restored = impl.component->setState (stream) == kResultOk;
    }

    auto setComponentState = [&impl] (const std::vector<char>& state, const char* why) {
        auto stream = owned (new MemoryStream (state));
        const ChangeScope scope (*impl.judge, "setComponentState", vst::kNoParamId, why);
        return impl.controller->setComponentState (stream);
    };

    // The controller gets the same bytes the component received.
    auto synced = setComponentState (bytes, "");

    // Ardour brings a controller that did not answer kResultOk in step from the
    // component's own state (synchronize_states), still inside the lock; the SDK's
    // EditController answers kNotImplemented.
    if (synced == kNotImplemented && impl.judge->personality == HostPersonality::locking)
    {
        auto stream = owned (new MemoryStream());

        // The component's current state is read back and offered to the controller a second time,
        // still inside the outer change.
        if (impl.component->getState (stream) == kResultOk)
            synced = setComponentState (stream->getBytes(), "synchronize_states");
    }

    // Ardour re-reads every value of a controller in step (update_shadow_data); JUCE's
    // host re-reads them after every restore (setComponentStateAndResetParameters).
    if (synced == kResultOk || impl.judge->personality == HostPersonality::synchronous)
        for (const auto& info : impl.parameters)
            impl.controller->getParamNormalized (info.id);

    // Succeeds when the component accepted the state and the controller either synced or answered
    // kNotImplemented. Under the locking personality, synced may be the answer of the second sync.
    return restored && (synced == kResultOk || synced == kNotImplemented);
}

//==============================================================================
void StrictVst3Host::queueNoteOn (int pitch, float velocity)
{
    // The event sits at sample offset 0 on channel 0, with no note id, and goes out with the next
    // block.
    vst::Event e {};
    e.type = vst::Event::kNoteOnEvent;
    e.flags = vst::Event::kIsLive;
    e.noteOn.channel = 0;
    e.noteOn.pitch = (Steinberg::int16) pitch;
    e.noteOn.velocity = velocity;
    e.noteOn.noteId = -1;

    const std::lock_guard<std::mutex> lock (pimpl->inputGuard);
    pimpl->pendingEvents.push_back (e);
}

void StrictVst3Host::queueNoteOff (int pitch)
{
    vst::Event e {};
    e.type = vst::Event::kNoteOffEvent;
    e.flags = vst::Event::kIsLive;
    e.noteOff.channel = 0;
    e.noteOff.pitch = (Steinberg::int16) pitch;
    e.noteOff.noteId = -1;

    const std::lock_guard<std::mutex> lock (pimpl->inputGuard);
    pimpl->pendingEvents.push_back (e);
}

bool StrictVst3Host::processBlocks (int count)
{
    if (pimpl->audio == nullptr)
        return false;

    // Waits up to ten seconds. Output changes are taken in even after a timeout, and false is
    // returned when no audio thread exists.
    const bool rendered = pimpl->audio->renderBlocks (count, std::chrono::seconds (10));
    takeInOutputChanges();
    return rendered;
}

void StrictVst3Host::startAudio()
{
    // The period is one block's length in microseconds, truncated by the cast.
    if (pimpl->audio != nullptr)
        pimpl->audio->startFreeRunning (std::chrono::microseconds ((long long) (1.0e6 * blockSize / sampleRate)));
}

void StrictVst3Host::stopAudio()
{
    // Waits up to ten seconds for the block being rendered to finish.
    if (pimpl->audio != nullptr)
        pimpl->audio->stopFreeRunning (std::chrono::seconds (10));
}

void StrictVst3Host::takeInOutputChanges()
{
    // Does nothing without a controller, leaving the outputs queued.
    if (pimpl->controller != nullptr)
        pimpl->takeInOutputs();
}

void StrictVst3Host::setTransportRolling (bool rolling)
{
    // Read by the next block rendered.
    pimpl->rolling = rolling;
}

StrictVst3Host::AudioStats StrictVst3Host::audioStats() const
{
    // A copy of the stats, taken under the lock the audio thread writes them with.
    const std::lock_guard<std::mutex> lock (pimpl->outputGuard);
    return pimpl->stats;
}

//==============================================================================
bool StrictVst3Host::openEditor()
{
    auto& p = *pimpl;

    if (p.controller == nullptr)
        return p.fail ("no controller to open an editor of");

    // An open editor is reported as success without making a second view.
    if (p.view != nullptr)
        return true;

    // createView hands over a new reference, which owned takes.
    p.view = owned (p.controller->createView (vst::ViewType::kEditor));

    if (p.view == nullptr)
        return p.fail ("createView(\"editor\") gave no view");

    if (p.view->isPlatformTypeSupported (Steinberg::kPlatformTypeX11EmbedWindowID) != kResultOk)
        return p.fail ("the view takes no X11 window");

    // Installed once per process, on the first editor opened, replacing Xlib's default handler,
    // which exits.
    static const bool handlerInstalled = [] {
        XSetErrorHandler (forgivingXErrorHandler);
        return true;
    }();
    (void) handlerInstalled;

    // Each editor opens its own display connection; DISPLAY picks the server.
    p.display = XOpenDisplay (nullptr);

    if (p.display == nullptr)
    {
        // The view is dropped, so isEditorOpen stays false after the failure.
        p.view = nullptr;
        const char* name = std::getenv ("DISPLAY");
        return p.fail (std::string ("no X display (DISPLAY=") + (name != nullptr ? name : "") + "): run under xvfb-run");
    }

    Steinberg::ViewRect rect {};
    p.view->getSize (&rect);
    // At least one pixel each way, because X refuses windows of zero width or height.
    const auto width = (unsigned) std::max (1, rect.getWidth());
    const auto height = (unsigned) std::max (1, rect.getHeight());
    const auto screen = DefaultScreen (p.display);
    p.window = XCreateSimpleWindow (p.display, DefaultRootWindow (p.display), 0, 0, width, height, 0,
                                    BlackPixel (p.display, screen), BlackPixel (p.display, screen));
    XMapWindow (p.display, p.window);
    // XSync makes sure the window exists on the server before the plug-in embeds into it.
    XSync (p.display, 0);

    // Captures the Impl by reference; closeEditor clears it before the display goes.
    p.judge->resizeWindow = [&p] (Steinberg::ViewRect& r) {
        if (p.display != nullptr && p.window != 0)
            XResizeWindow (p.display, p.window, (unsigned) std::max (1, r.getWidth()), (unsigned) std::max (1, r.getHeight()));
    };

    p.frame = owned (new PlugFrame (p.bundle->impl().runLoop, p.judge));
    // The frame is set before attached, so the plug-in can find the run loop while it attaches.
    p.view->setFrame (p.frame);

    // The X11 embedding passes the parent's window id in the pointer's place.
    if (p.view->attached (reinterpret_cast<void*> (p.window), Steinberg::kPlatformTypeX11EmbedWindowID) != kResultOk) // NOLINT(performance-no-int-to-ptr)
    {
        // Tears down whatever was opened so far; the error is recorded afterwards unless an
        // earlier one is already set.
        closeEditor();
        return p.fail ("the view refused to attach to an X window");
    }

    return true;
}

void StrictVst3Host::closeEditor()
{
    auto& p = *pimpl;

    // The view is told it was removed before its frame is taken away. Each step checks its own
    // member, so with no editor open only the fields are reset.
    if (p.view != nullptr)
    {
        p.view->removed();
        p.view->setFrame (nullptr);
        p.view = nullptr;
    }

    p.frame = nullptr;
    p.judge->resizeWindow = nullptr;

    if (p.display != nullptr)
    {
        if (p.window != 0)
            XDestroyWindow (p.display, p.window);

        XSync (p.display, 0);
        // The window is destroyed and synced before its display connection closes.
        XCloseDisplay (p.display);
    }

    p.display = nullptr;
    p.window = 0;
}

bool StrictVst3Host::isEditorOpen() const noexcept
{
    return pimpl->view != nullptr;
}

void StrictVst3Host::pumpFor (int milliseconds)
{
    auto& p = *pimpl;
    // The run loop is served first, then the window's events are drained, then a re-read the
    // plug-in asked for is done.
    p.bundle->impl().runLoop->pumpFor (milliseconds);

    // The host's own window takes no input; its events are read only so they do not pile up.
    if (p.display != nullptr)
    {
        while (XPending (p.display) > 0)
        {
            XEvent event;
            XNextEvent (p.display, &event);
        }
    }

    p.rereadIfAsked();
}

void StrictVst3Host::settle (int rounds)
{
    for (int i = 0; i < rounds; ++i)
    {
        // Each round renders one block and pumps for 5 ms, so outputs, timers and re-reads all get
        // a turn.
        processBlocks (1);
        pumpFor (5);
    }
}

//==============================================================================
std::vector<HostCallback> StrictVst3Host::callbacks() const
{
    return pimpl->judge->recordedCalls();
}

std::vector<HostViolation> StrictVst3Host::violations() const
{
    return pimpl->judge->recordedViolations();
}

int StrictVst3Host::deepestEditNesting() const
{
    // The deepest performEdit nesting seen on the synchronous host, kept across the host's life.
    return pimpl->judge->deepestEdit.load();
}

int StrictVst3Host::countValueRereads() const
{
    // Counts the re-reads done by pumpFor, not those inside restoreState.
    return pimpl->rereads;
}

int StrictVst3Host::countOutputChangesTaken() const
{
    return pimpl->outputsTaken;
}

std::string StrictVst3Host::describe (const HostCallback& call) const
{
    std::ostringstream text;

    // Names the callback, then adds its parameter, its thread and the chain it came inside. For
    // example: "performEdit(Gain) on another thread, inside setParamNormalized(Gain) [host edit]".
    switch (call.kind)
    {
        case HostCallback::Kind::beginEdit: text << "beginEdit"; break;
        case HostCallback::Kind::performEdit: text << "performEdit"; break;
        case HostCallback::Kind::endEdit: text << "endEdit"; break;
        case HostCallback::Kind::setDirty: text << "setDirty"; break;
        case HostCallback::Kind::resizeView: text << "resizeView"; break;
        case HostCallback::Kind::runLoop: text << "run-loop registration"; break;
        case HostCallback::Kind::message: text << "message between component and controller"; break;
        case HostCallback::Kind::restartComponent:
        {
            text << "restartComponent(";
            // The flags were stored in the record's value as a double.
            const auto flags = (int) call.value;
            bool first = true;

            // Bits 0 to 15 are scanned. For example, two named bits print as
            // "restartComponent(kReloadComponent|kParamValuesChanged)", and a bit without a name
            // prints as its decimal value.
            for (int bit = 0; bit < 16; ++bit)
            {
                if ((flags & (1 << bit)) == 0)
                    continue;

                text << (first ? "" : "|");
                const auto* name = restartFlagName (1 << bit);
                text << (name != nullptr ? name : std::to_string (1 << bit).c_str());
                first = false;
            }

            text << ")";
            break;
        }
    }

    if (call.param != vst::kNoParamId)
        text << "(" << pimpl->judge->reportNameOf (call.param) << ")";

    text << (call.onHostThread ? " on the host's thread" : " on another thread");
    // An empty chain means the callback came between host calls.
    text << (call.during.empty() ? ", between host calls" : ", inside " + call.during);
    return text.str();
}

// Groups violations by their kind, callback and place, listing the distinct parameters of each
// group once.
std::string StrictVst3Host::describeViolations() const
{
    // One line per kind of violation, callback and place; the parameters it concerned
    // are named on that line, so a program switch that calls back for sixty-six
    // parameters reads as one finding.
    struct Group
    {
        std::string what, where;
        int count = 0;
        std::vector<Steinberg::Vst::ParamID> params;
    };

    std::vector<Group> groups;
    const auto all = violations();

    for (const auto& v : all)
    {
        auto call = v.call;
        const auto param = call.param;
        // The parameter is blanked, so calls that differ only by parameter produce the same text
        // and fall into one group.
        call.param = vst::kNoParamId;
        auto text = describe (call);
        // The text is split at the first " on ": the part before names the callback, and the part
        // after ("on ... thread, inside ...") is the place.
        const auto cut = text.find (" on ");
        const auto what = std::string (nameOf (v.kind)) + ": " + text.substr (0, cut);
        const auto where = cut == std::string::npos ? std::string() : text.substr (cut + 1);

        auto found = std::find_if (groups.begin(), groups.end(), [&] (const Group& g) { return g.what == what && g.where == where; });

        if (found == groups.end())
        {
            groups.push_back ({ what, where, 0, {} });
            found = groups.end() - 1;
        }

        ++found->count;

        // Each parameter is added to its group once, in the order first seen.
        if (param != vst::kNoParamId && std::find (found->params.begin(), found->params.end(), param) == found->params.end())
            found->params.push_back (param);
    }

    if (groups.empty())
        return {};

    std::ostringstream out;
    // The total counts every violation; the lines below count each group.
    out << all.size() << " violation(s):\n";

    for (const auto& g : groups)
    {
        out << "  " << g.count << " x " << g.what;

        if (! g.params.empty())
        {
            out << " of " << g.params.size() << " parameter(s) (";

            // At most eight names are listed, and "..." marks any beyond them.
            for (size_t i = 0; i < g.params.size() && i < 8; ++i)
                out << (i > 0 ? ", " : "") << pimpl->judge->reportNameOf (g.params[i]);

            out << (g.params.size() > 8 ? ", ...)" : ")");
        }

        out << " " << g.where << "\n";
    }

    return out.str();
}
} // namespace lyr::test
