/*
 * Plays sampled notes from MIDI for one plug-in instance. It owns one array of voices and reaches
 * them through two pointer tables, slots for playable voices and fading for voices being faded
 * out; takeOver swaps pointers between them instead of copying voices. Each block, renderBlock or
 * a caller's renderSpan runs beginBlock, then renderSpan, which alternates renderRange and
 * handleMidiEvent at each event's sample position. Delayed notes wait in pendingNotes, and each
 * one holds its own reference to the bank it will play. prepare sets the rate, the shared
 * stretched-table cache and the take-over fade length, and resets every voice.
 */
#include "engine/VoiceEngine.h"

#include "engine/readkernels/TableReads.h"
#include "shared/SampleBank.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lyr
{
namespace
{
// Adds one reference to the bank and ignores null. setBank and delayed notes use it. adoptBank
// does not, because it takes over a reference the caller already holds.
void retainBank (SampleBank* bank) noexcept
{
    if (bank != nullptr)
        bank->referenceCount.fetch_add (1, std::memory_order_seq_cst);
}

// Marks "no releasable voice found yet" in findVoiceToStart.
constexpr int noVoice = -1;
} // namespace

// The first maxVoices voices start in slots and the next maxFadingVoices start in fading, so the
// array must hold at least maxVoices + maxFadingVoices voices.
VoiceEngine::VoiceEngine()
    : voices (std::make_unique<SamplerVoice[]> ((size_t) voiceObjects)),
      pendingNotes (std::make_unique<PendingNote[]> ((size_t) maxPendingNotes))
{
    for (int i = 0; i < maxVoices; ++i)
        slots[(size_t) i] = &voices[(size_t) i];

    for (int i = 0; i < maxFadingVoices; ++i)
        fading[(size_t) i] = &voices[(size_t) maxVoices + (size_t) i];
}

VoiceEngine::~VoiceEngine()
{
    // Runs resetAll first so every pending note gives back its bank reference before the held bank
    // is released.
    resetAll();
    SampleBank::releaseRealtimeReference (heldBank);
    heldBank = nullptr;
}

void VoiceEngine::prepare (double newSampleRate, int maximumBlockSize)
{
    // The windowed readers' tables are built here, away from the audio thread, once per
    // process: an engine that never plays (a host's scan makes such instances) needs none.
    readkernels::preparePolyphaseWeightTables();

    // A rate of 0 or less becomes 1, so sample counts derived from milliseconds stay non-negative.
    sampleRate = std::max (newSampleRate, 1.0);

    // The cache is built once and kept across later prepare calls, and every voice shares the same
    // one.
    if (stretchedTables == nullptr)
        stretchedTables = std::make_unique<readkernels::StretchedTableCache>();

    for (int i = 0; i < voiceObjects; ++i)
    {
        voices[(size_t) i].prepare (sampleRate, maximumBlockSize);
        voices[(size_t) i].useStretchedTables (stretchedTables.get());
    }

    // For example, at 48000 Hz, if takeOverFadeSeconds were 0.005, the fade would be 240 samples.
    // It is never shorter than 1 sample.
    takeOverFadeSamples = (std::int32_t) std::max (1.0, std::round (sampleRate * takeOverFadeSeconds));

    // Resetting after the voices are re-prepared leaves no note, pending note or pedal state from
    // before the rate change.
    resetAll();
}

void VoiceEngine::resetAll() noexcept
{
    // This covers all voice objects, including the fading ones.
    for (int i = 0; i < voiceObjects; ++i)
        voices[(size_t) i].stop();

    for (int i = 0; i < maxPendingNotes; ++i)
        if (pendingNotes[(size_t) i].active)
            cancelPendingNote (pendingNotes[(size_t) i]);

    activePendingCount = 0;
    sustainDown.fill (false);
}

bool VoiceEngine::isSustainDown (int channel) const noexcept
{
    // Channels outside 1..numMidiChannels read as pedal up. sustainDown is indexed by the channel
    // number itself.
    return channel >= 1 && channel <= numMidiChannels && sustainDown[(size_t) channel];
}

int VoiceEngine::getNumActiveVoices() const noexcept
{
    int count = 0;
    // Only playable slots are counted. Voices fading out after a take-over are not.
    for (int i = 0; i < maxVoices; ++i)
        count += voiceAt (i).isActive() ? 1 : 0;
    return count;
}

void VoiceEngine::setPolyphony (int count) noexcept
{
    // Voices at or above the new limit are released rather than stopped, so they finish their
    // release. For example, going from 8 to 4 releases any active voices in slots 4 to 7.
    // findVoiceToStart never picks them again, but renderRange still renders them.
    const int p = std::clamp (count, 1, maxVoices);

    for (int i = p; i < polyphony; ++i)
        if (voiceAt (i).isActive())
            voiceAt (i).release();

    polyphony = p;
}

void VoiceEngine::adoptBank (SampleBank* bank) noexcept
{
    // The caller has already taken a reference, so adopting the same bank again only drops that
    // extra reference.
    if (bank == heldBank)
    {
        SampleBank::releaseRealtimeReference (bank);
        return;
    }

    SampleBank* previous = heldBank;
    heldBank = bank;
    fadeVoicesNotPlaying (bank);
    SampleBank::releaseRealtimeReference (previous);
}

void VoiceEngine::fadeVoicesNotPlaying (const SampleBank* bank) noexcept
{
    // A new program's bank: what still sounds from the old one fades out over a few
    // milliseconds instead of ringing on under the new program's tone.
    for (int i = 0; i < maxVoices; ++i)
    {
        auto& voice = voiceAt (i);

        // A voice that is already fading keeps its current fade rather than restarting it.
        if (voice.isActive() && voice.getBank() != bank && ! voice.isRetriggerFadeActive())
            voice.startRetriggerFade (takeOverFadeSamples, linearFade);
    }
}

SamplerVoice& VoiceEngine::takeOver (int index) noexcept
{
    // Returns the voice in slot index ready for a new start. An idle voice is returned as it is.
    // An active one is moved to the fading table.
    auto*& slot = slots[(size_t) index];

    if (! slot->isActive())
        return *slot;

    // The taken voice moves to a fading slot and fades out there, so the new note does
    // not cut it off mid-wave. With every fading slot busy, the quietest of them ends.
    int target = -1;
    // Picks the first idle fading slot. If none is idle, it picks the quietest: with loudness 0.3,
    // 0.1 and 0.2, slot 1 is chosen.
    float quietest = std::numeric_limits<float>::max();

    for (int i = 0; i < maxFadingVoices; ++i)
    {
        const auto* candidate = fading[(size_t) i];

        if (! candidate->isActive())
        {
            target = i;
            break;
        }

        if (candidate->currentLoudness() < quietest)
        {
            quietest = candidate->currentLoudness();
            target = i;
        }
    }

    auto*& spare = fading[(size_t) target];
    // The evicted fading voice ends here. After the swap, the fading table holds the voice that
    // was sounding and the slot holds this stopped one.
    spare->stop();
    std::swap (slot, spare);

    if (! spare->isRetriggerFadeActive())
        spare->startRetriggerFade (takeOverFadeSamples, linearFade);

    spare->clearKeyState();
    return *slot;
}

void VoiceEngine::setBank (SampleBank* bank) noexcept
{
    // Retaining before releasing the previous bank keeps the count above zero when the same bank
    // is passed again.
    retainBank (bank);
    SampleBank* previous = heldBank;
    heldBank = bank;
    SampleBank::releaseRealtimeReference (previous);
}

void VoiceEngine::handleKeyboardNote (int note, int velocity, const VoiceEngineSettings& settings) noexcept
{
    // A negative note releases every note on the keyboard channel, and notes above 127 are
    // ignored. Velocity 0 or less is a note-off. Otherwise velocity is capped at 127 and scaled,
    // so 64 becomes about 0.504.
    if (note < 0)
        allNotesOff (keyboardChannel, true);
    else if (note > 127)
        return;
    else if (velocity < 1)
        noteOff (keyboardChannel, note);
    else
        noteOn (keyboardChannel, note, (float) std::min (velocity, 127) / 127.0f, settings);
}

void VoiceEngine::renderBlock (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                               const VoiceEngineSettings& settings) noexcept
{
    auto nextEvent = midi.cbegin();
    beginBlock (buffer.getNumSamples());
    // The whole block is one span, starting from the first MIDI event.
    renderSpan (buffer, 0, buffer.getNumSamples(), midi, nextEvent, settings);
}

void VoiceEngine::beginBlock (int blockSamples) noexcept
{
    if (stretchedTables != nullptr)
        stretchedTables->beginBlock (blockSamples);
}

// Renders samples from start up to start + length and handles each event that falls before the
// end. nextEvent stays where it stopped, so a caller can split one block into several spans.
void VoiceEngine::renderSpan (juce::AudioBuffer<float>& block, int start, int length, const juce::MidiBuffer& midi,
                              juce::MidiBufferIterator& nextEvent, const VoiceEngineSettings& settings) noexcept
{
    const int blockLength = block.getNumSamples();
    const int end = start + length;
    const bool lastSpan = end >= blockLength;
    int from = start;

    for (; nextEvent != midi.cend(); ++nextEvent)
    {
        const auto event = *nextEvent;
        // Positions are clamped to the block, so on the last span any event past the end is
        // handled after the final sample.
        const int at = std::clamp (event.samplePosition, 0, blockLength);

        // An event on the boundary starts the next span, before its first sample.
        if (at >= end && ! lastSpan)
            break;

        renderRange (block, from, at - from, settings);
        handleMidiEvent (event.data, event.numBytes, settings);
        from = at;
    }

    renderRange (block, from, end - from, settings);
}

void VoiceEngine::renderRange (juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                               const VoiceEngineSettings& settings) noexcept
{
    // Splits the range at each pending note's due sample so a delayed note starts exactly on time.
    // For example, 128 samples with a note due in 40 renders 40 samples, starts the note, then
    // renders the other 88.
    while (numSamples > 0)
    {
        int step = numSamples;

        if (activePendingCount > 0)
            for (int i = 0; i < maxPendingNotes; ++i)
            {
                const auto& pending = pendingNotes[(size_t) i];
                if (pending.active && pending.samplesRemaining < (std::uint64_t) step)
                    step = (int) pending.samplesRemaining;
            }

        // step is 0 only when a pending note is already due. In that case nothing renders and the
        // note simply starts.
        if (step > 0)
        {
            for (int i = 0; i < maxVoices; ++i)
                if (voiceAt (i).isActive())
                    voiceAt (i).render (buffer, startSample, step, settings);

            for (int i = 0; i < maxFadingVoices; ++i)
                if (fading[(size_t) i]->isActive())
                    fading[(size_t) i]->render (buffer, startSample, step, settings);

            if (activePendingCount > 0)
                for (int i = 0; i < maxPendingNotes; ++i)
                    if (pendingNotes[(size_t) i].active)
                        pendingNotes[(size_t) i].samplesRemaining -= (std::uint64_t) step;

            startSample += step;
            numSamples -= step;
        }

        if (activePendingCount > 0)
            for (int i = 0; i < maxPendingNotes; ++i)
            {
                auto& pending = pendingNotes[(size_t) i];
                if (pending.active && pending.samplesRemaining == 0)
                    startPendingNote (pending, settings);
            }
    }
}

void VoiceEngine::startPendingNote (PendingNote& pending, const VoiceEngineSettings& settings) noexcept
{
    auto& voice = takeOver (findVoiceToStart());
    voice.start (pending.bank, pending.region, pending.channel, pending.note, pending.velocity, pending.serial, settings);

    // A key let go under the pedal while its note was waiting starts the voice as pedal-sustained,
    // not key-held.
    if (voice.isActive() && pending.releasedUnderSustain)
    {
        voice.setSustainedByPedal (true);
        voice.setKeyHeld (false);
    }

    // The note is done waiting whether or not a voice could start: it always goes
    // idle and gives its bank reference back, so the render loop keeps moving.
    cancelPendingNote (pending);
}

void VoiceEngine::cancelPendingNote (PendingNote& pending) noexcept
{
    // The count drops only for an active note, so cancelling an idle slot leaves it unchanged.
    if (pending.active)
        --activePendingCount;

    SampleBank::releaseRealtimeReference (pending.bank);
    pending = PendingNote {};
}

void VoiceEngine::handleMidiMessage (const juce::MidiMessage& message, const VoiceEngineSettings& settings) noexcept
{
    handleMidiEvent (message.getRawData(), message.getRawDataSize(), settings);
}

void VoiceEngine::handleMidiEvent (const juce::uint8* data, int numBytes, const VoiceEngineSettings& settings) noexcept
{
    // Messages shorter than 3 bytes, such as program change, are ignored. A note-on with velocity
    // 0 counts as a note-off.
    if (data == nullptr || numBytes < 3)
        return;

    const int status = data[0] & 0xf0;
    const int channel = (data[0] & 0x0f) + 1;
    const int data1 = data[1];
    const int data2 = data[2];

    if (status == 0x90 && data2 > 0)
    {
        noteOn (channel, data1, (float) data2 / 127.0f, settings);
        return;
    }

    if (status == 0x80 || status == 0x90)
    {
        noteOff (channel, data1);
        return;
    }

    if (status != 0xb0)
        return;

    switch (data1)
    {
        // Controller 64 is the sustain pedal. 123 (all notes off) releases voices, and 120 (all
        // sound off) stops them at once.
        case 64: sustainPedal (channel, data2); break;
        case 123: allNotesOff (channel, true); break;
        case 120: allNotesOff (channel, false); break;
        default: break;
    }
}

void VoiceEngine::sustainPedal (int channel, int value) noexcept
{
    // The pedal counts as down at 64 and above. Only a change from down to up acts: values 100
    // then 30 release voices, while 30 then 20 do nothing.
    const int c = std::clamp (channel, 1, numMidiChannels);
    const bool wasDown = sustainDown[(size_t) c];
    sustainDown[(size_t) c] = value >= 64;

    if (! wasDown || value >= 64)
        return;

    for (int i = 0; i < maxVoices; ++i)
    {
        auto& voice = voiceAt (i);
        if (voice.isActive() && voice.getChannel() == c && voice.isSustainedByPedal())
            voice.release();
    }

    if (activePendingCount > 0)
        for (int i = 0; i < maxPendingNotes; ++i)
        {
            auto& pending = pendingNotes[(size_t) i];
            // Waiting notes whose keys were let go under the pedal are dropped along with the
            // pedal.
            if (pending.active && pending.channel == c && pending.releasedUnderSustain)
                cancelPendingNote (pending);
        }
}

const BankRegion* VoiceEngine::findRegion (const SampleBank& bank, int note, int lookupVelocity) const noexcept
{
    const auto regionCount = bank.regions.size();

    // A bank prepared for realtime use answers from its precomputed table, and an out-of-range
    // index in the table gives null. Any other case searches the regions in a loop.
    if (bank.preparedForRealtime && note >= 0 && note <= 127 && lookupVelocity >= 0 && lookupVelocity <= 127)
    {
        const int index = bank.regionTable[(size_t) SampleBank::regionTableCell (note, lookupVelocity)];
        return index >= 0 && (size_t) index < regionCount ? &bank.regions[(size_t) index] : nullptr;
    }

    // An unprepared bank: the narrowest region containing the note, the earlier on a tie.
    const BankRegion* best = nullptr;
    std::int64_t bestSpan = std::numeric_limits<std::int64_t>::max();

    for (const auto& r : bank.regions)
    {
        if (note < r.keyLow || note > r.keyHigh || lookupVelocity < r.velocityLow || lookupVelocity > r.velocityHigh)
            continue;

        // Narrower key ranges win first. Keys 60 to 64 at velocities 0 to 127 give 4*128+127 =
        // 639, while key 60 alone gives 127 and wins. Because the test is strictly less, an equal
        // span keeps the earlier region.
        const std::int64_t span = ((std::int64_t) r.keyHigh - r.keyLow) * 128 + ((std::int64_t) r.velocityHigh - r.velocityLow);
        if (span < bestSpan)
        {
            bestSpan = span;
            best = &r;
        }
    }

    return best;
}

void VoiceEngine::noteOn (int channel, int note, float velocity, const VoiceEngineSettings& settings) noexcept
{
    if (heldBank == nullptr)
        return;

    // Velocity is rounded onto 1..127 for the lookup, so a velocity of 0.004 looks up as 1.
    const int lookupVelocity = (int) std::clamp (std::nearbyint (velocity * 127.0f), 1.0f, 127.0f);
    const BankRegion* region = findRegion (*heldBank, note, lookupVelocity);

    if (region == nullptr)
        return;

    // When the same note is struck again on the same channel, a waiting copy is cancelled. A
    // sounding copy stops at once if the cutoff is 0 ms or less. Otherwise it fades, capped at
    // maxDelayMs; for example, 10 ms at 48000 Hz is 480 samples.
    if (settings.retriggerCutoffEnabled)
    {
        if (activePendingCount > 0)
            for (int i = 0; i < maxPendingNotes; ++i)
            {
                auto& pending = pendingNotes[(size_t) i];
                if (pending.active && pending.channel == channel && pending.note == note)
                    cancelPendingNote (pending);
            }

        for (int i = 0; i < maxVoices; ++i)
        {
            auto& voice = voiceAt (i);
            if (! voice.isActive() || voice.getChannel() != channel || voice.getNote() != note)
                continue;

            voice.clearKeyState();

            if (settings.retriggerCutoffMs <= 0.0f)
                voice.stop();
            else if (! voice.isRetriggerFadeActive())
            {
                const double fadeSamples = std::nearbyint (sampleRate * (double) std::min (settings.retriggerCutoffMs, maxDelayMs) * 0.001);
                const auto length = (std::int32_t) std::clamp (fadeSamples, 1.0, (double) std::numeric_limits<std::int32_t>::max());
                voice.startRetriggerFade (length, settings.amplitudeEnvelope.releaseCurve);
            }
        }
    }

    // Serials only grow, so a smaller serial means an older note. noteOff, slot eviction and voice
    // stealing all rely on this.
    const std::uint64_t serial = ++noteSerial;

    // The delay is clamped to 0..maxDelayMs before conversion. For example, 2.5 ms at 48000 Hz is
    // 120 samples.
    const double delaySamples = std::round ((double) std::min (std::max (settings.triggerDelayMs, 0.0f), maxDelayMs)
                                            * sampleRate * 0.001);
    const auto delay = (std::uint64_t) std::max (delaySamples, 0.0);

    if (delay > 0)
    {
        PendingNote* slot = nullptr;

        for (int i = 0; i < maxPendingNotes && slot == nullptr; ++i)
            if (! pendingNotes[(size_t) i].active)
                slot = &pendingNotes[(size_t) i];

        if (slot == nullptr)
        {
            // With every slot busy, the oldest waiting note is dropped to make room.
            slot = &pendingNotes[0];
            for (int i = 1; i < maxPendingNotes; ++i)
                if (pendingNotes[(size_t) i].serial < slot->serial)
                    slot = &pendingNotes[(size_t) i];

            cancelPendingNote (*slot);
        }

        // The waiting note holds its own reference, so its bank outlives a bank change until the
        // note starts or is cancelled.
        retainBank (heldBank);
        slot->bank = heldBank;
        slot->region = region;
        slot->samplesRemaining = delay;
        slot->serial = serial;
        slot->velocity = velocity;
        slot->channel = std::clamp (channel, 1, keyboardChannel);
        slot->note = note;
        slot->active = true;
        slot->keyHeld = true;
        slot->releasedUnderSustain = false;
        ++activePendingCount;
        return;
    }

    takeOver (findVoiceToStart()).start (heldBank, region, channel, note, velocity, serial, settings);
}

int VoiceEngine::findVoiceToStart() const noexcept
{
    // Prefers the first idle voice within the polyphony limit. Next it takes the quietest
    // releasable voice, and last the one with the smallest serial.
    for (int i = 0; i < polyphony; ++i)
        if (! voiceAt (i).isActive())
            return i;

    int quietest = noVoice;
    float quietestLoudness = 0.0f;

    for (int i = 0; i < polyphony; ++i)
    {
        const auto& voice = voiceAt (i);
        if (! voice.isReleasable())
            continue;

        const float loudness = voice.currentLoudness();
        if (quietest == noVoice || loudness < quietestLoudness)
        {
            quietest = i;
            quietestLoudness = loudness;
        }
    }

    if (quietest != noVoice)
        return quietest;

    int oldest = 0;
    for (int i = 1; i < polyphony; ++i)
        if (voiceAt (i).getSerial() < voiceAt (oldest).getSerial())
            oldest = i;

    return oldest;
}

void VoiceEngine::noteOff (int channel, int note) noexcept
{
    // A channel below 1 reads channel 1's pedal, and a channel above numMidiChannels reads as
    // pedal up.
    const bool pedal = channel <= numMidiChannels && sustainDown[(size_t) std::max (channel, 1)];

    SamplerVoice* voice = nullptr;
    for (int i = 0; i < maxVoices; ++i)
    {
        auto& v = voiceAt (i);
        if (v.isActive() && v.isKeyHeld() && v.getChannel() == channel && v.getNote() == note
            && (voice == nullptr || v.getSerial() < voice->getSerial()))
            voice = &v;
    }

    PendingNote* pending = nullptr;
    if (activePendingCount > 0)
        for (int i = 0; i < maxPendingNotes; ++i)
        {
            auto& p = pendingNotes[(size_t) i];
            if (p.active && p.keyHeld && p.channel == channel && p.note == note
                && (pending == nullptr || p.serial < pending->serial))
                pending = &p;
        }

    // Releases the older of the oldest held voice and the oldest waiting note, so repeated presses
    // of one key end in the order they were played. For example, a voice with serial 5 and a
    // waiting note with serial 7 releases the voice.
    if (pending != nullptr && (voice == nullptr || pending->serial < voice->getSerial()))
    {
        pending->keyHeld = false;

        // Under the pedal, a waiting note is kept and flagged so it starts sustained. Without the
        // pedal it is dropped.
        if (pedal)
            pending->releasedUnderSustain = true;
        else
            cancelPendingNote (*pending);
        return;
    }

    if (voice == nullptr)
        return;

    if (pedal)
    {
        voice->setSustainedByPedal (true);
        voice->setKeyHeld (false);
    }
    else
    {
        voice->release();
    }
}

void VoiceEngine::allNotesOff (int channel, bool release) noexcept
{
    if (activePendingCount > 0)
        for (int i = 0; i < maxPendingNotes; ++i)
        {
            auto& pending = pendingNotes[(size_t) i];
            if (pending.active && pending.channel == channel)
                cancelPendingNote (pending);
        }

    for (int i = 0; i < maxVoices; ++i)
    {
        auto& voice = voiceAt (i);
        if (! voice.isActive() || voice.getChannel() != channel)
            continue;

        // When release is true, voices enter their release. Otherwise they are cut off, and the
        // fading voices on the channel are cut off too.
        if (release)
            voice.release();
        else
            voice.stop();
    }

    // All sound off also silences what was fading out on the channel.
    if (! release)
        for (auto* voice : fading)
            if (voice->isActive() && voice->getChannel() == channel)
                voice->stop();
}

void VoiceEngine::captureTraceFrame (VoiceTraceFrame& frame, const VoiceEngineSettings& settings) const noexcept
{
    // Records at most maxSlots playable voices, in slot order, that are active and have not
    // reached their sample's end. Fading voices are not included.
    frame.count = 0;

    for (int i = 0; i < maxVoices; ++i)
    {
        const auto& voice = voiceAt (i);
        if (voice.isActive() && ! voice.hasSampleEnded() && frame.count < VoiceTraceFrame::maxSlots)
            frame.slots[(size_t) frame.count++] = voice.traceSlot (settings);
    }
}
} // namespace lyr
