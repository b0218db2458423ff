// The built bundle in a strict host of the tests' own (support/StrictVst3Host.h), on
// the raw VST3 API: the plug-in never calls the host's component handler inside a call
// in which the host changes it, never calls it off the host's thread, and never makes
// JUCE's host recurse, with its editor open or closed. Each test runs through both
// kinds of host (Ardour's lock, JUCE's synchronous answer) and ends by shutting the
// instance down and reading what the host recorded. Afterwards the values settle: what
// the host reads (having taken in what the plug-in told it, pumped its loop and
// processed a few blocks) is what the plug-in saves, the standard-pitch inputs agree,
// and a program's or the host's own values hold.
//
// LYR_STRICT_HOST_BUNDLE names another bundle to run them against (an older build).
// The automation storm runs in a child process of this binary (see below).
//
// Threads: the test's main thread is the host's UI thread; the host renders on an
// audio thread of its own.

#include "e2e/FactoryPrograms.h"
#include "e2e/HostedSession.h"
#include "support/ChildRun.h"
#include "support/StrictVst3Host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <thread>

namespace
{
using lyr::e2e::factoryProgramCount;
using lyr::e2e::factoryPrograms;
using lyr::test::HostAutomationQueue;
using lyr::test::HostCallback;
using lyr::test::HostPersonality;
using lyr::test::StrictVst3Bundle;
using lyr::test::StrictVst3Host;
using ParamID = Steinberg::Vst::ParamID;

constexpr int toneCount = lyr::e2e::toneParameterCount;

std::string bundlePath()
{
    if (const char* other = std::getenv ("LYR_STRICT_HOST_BUNDLE"); other != nullptr && *other != 0)
        return other;

    return LYR_TEST_BUNDLE;
}

const lyr::test::ExpectedParameter& toneEntry (int index)
{
    return lyr::test::expectedParameters[index];
}

// The id JUCE's client gives a parameter with a string id.
ParamID vstIdOf (int index)
{
    return (ParamID) (juce::String (toneEntry (index).id).hashCode() & 0x7fffffff);
}

int toneIndexOf (const char* id)
{
    return lyr::e2e::toneParameterIndex (id);
}

bool isStandardPitchInput (int index)
{
    return std::strncmp (toneEntry (index).id, "standardPitch", 13) == 0 && std::strcmp (toneEntry (index).id, "standardPitchInputMode") != 0;
}

// A plain value as the plug-in holds it: on its step, whole for choices and switches.
float snapped (int index, float plain)
{
    if (std::strcmp (toneEntry (index).kind, "float") != 0)
        plain = std::round (plain);

    return lyr::e2e::toneParameterRange (index).snapToLegalValue (plain);
}

double normalisedOf (int index, float plain)
{
    return (double) lyr::e2e::toneParameterRange (index).convertTo0to1 (snapped (index, plain));
}

float plainOf (int index, double normalised)
{
    return lyr::e2e::toneParameterRange (index).convertFrom0to1 ((float) normalised);
}

// Reports name the tone parameters by their ids rather than their (Chinese) titles.
std::map<ParamID, std::string> toneIds()
{
    std::map<ParamID, std::string> names;

    for (int i = 0; i < toneCount; ++i)
        names[vstIdOf (i)] = toneEntry (i).id;

    return names;
}

//==============================================================================
juce::ValueTree decodeState (const std::vector<char>& bytes)
{
    const auto plugin = lyr::e2e::withoutClientTrailer (juce::MemoryBlock (bytes.data(), bytes.size()));
    return juce::ValueTree::readFromData (plugin.getData(), plugin.getSize());
}

// The program the plug-in reports active in its state; -1 while one is on its way.
int activeProgramOf (const juce::ValueTree& state)
{
    const auto active = state.getProperty ("activeProjectId").toString();

    if (! state.isValid() || active.isEmpty() || active != state.getProperty ("requestedProjectId").toString())
        return -1;

    return (int) state.getProperty ("hostProgram", -1);
}

// The tone values (normalised) in the plug-in's state; NaN where one is missing.
std::vector<double> toneValuesOf (const juce::ValueTree& state)
{
    const auto parameters = state.getChildWithName ("PARAMETERS");
    std::vector<double> values ((size_t) toneCount);

    for (int i = 0; i < toneCount; ++i)
    {
        const auto node = parameters.getChildWithProperty ("id", toneEntry (i).id);
        values[(size_t) i] = node.isValid() ? normalisedOf (i, (float) (double) node["value"]) : std::nan ("");
    }

    return values;
}

std::vector<double> hostToneValues (const StrictVst3Host& host)
{
    std::vector<double> values ((size_t) toneCount);

    for (int i = 0; i < toneCount; ++i)
        values[(size_t) i] = host.value (vstIdOf (i));

    return values;
}

// Each tone value where the two differ, in plain units; empty when they agree.
std::string differences (const std::vector<double>& seen, const std::vector<double>& wanted, const char* seenName, const char* wantedName)
{
    std::ostringstream out;
    out << std::setprecision (10);

    for (int i = 0; i < toneCount; ++i)
    {
        if (std::abs (seen[(size_t) i] - wanted[(size_t) i]) <= 1.0e-6)
            continue;

        out << "  " << toneEntry (i).id << ": " << seenName << " " << plainOf (i, seen[(size_t) i]) << ", "
            << wantedName << " " << plainOf (i, wanted[(size_t) i]) << "\n";
    }

    return out.str();
}

//==============================================================================
// The standard-pitch inputs as the host reads them, and whether they agree: the input
// the mode names decides, and the other two follow it to their own step.
struct StandardPitch
{
    int mode = 0;
    double cents = 0.0, a4Hz = 440.0, crystalKHz = 32000.0;
};

StandardPitch standardPitchOf (const std::vector<double>& normalised)
{
    auto plain = [&] (const char* id) { return (double) plainOf (toneIndexOf (id), normalised[(size_t) toneIndexOf (id)]); };
    return { (int) std::lround (plain ("standardPitchInputMode")), plain ("standardPitchCents"), plain ("standardPitchA4Hz"),
             plain ("standardPitchCrystalKHz") };
}

std::string disagreement (const StandardPitch& p)
{
    // Each follower is rounded to its own step (1 cent, 0.01 Hz, 0.001 kHz) and read back
    // through a float in 0..1; a disagreement of one cent is 0.25 Hz and 18 kHz.
    constexpr double centsTolerance = 0.5 + 1.0e-3, hzTolerance = 0.02, kHzTolerance = 0.02;

    const double ratio = p.mode == 1 ? p.a4Hz / 440.0
        : p.mode == 2                ? p.crystalKHz / 32000.0
                                     : std::pow (2.0, p.cents / 1200.0);
    const double cents = 1200.0 * std::log2 (ratio);

    std::ostringstream out;
    out << std::setprecision (10);

    if (std::abs (p.cents - cents) > centsTolerance)
        out << "cents " << p.cents << " where the mode asks for " << cents << "; ";

    if (std::abs (p.a4Hz - 440.0 * ratio) > hzTolerance)
        out << "A4 " << p.a4Hz << " Hz where the mode asks for " << 440.0 * ratio << "; ";

    if (std::abs (p.crystalKHz - 32000.0 * ratio) > kHzTolerance)
        out << "crystal " << p.crystalKHz << " kHz where the mode asks for " << 32000.0 * ratio << "; ";

    if (out.tellp() > 0)
        out << "(mode " << p.mode << ")";

    return out.str();
}

//==============================================================================
// A host at rest until the plug-in reports the program active, then a little longer,
// so that what the plug-in tells the host afterwards has arrived too.
bool waitForProgram (StrictVst3Host& host, int program, int limitMs = 5000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (limitMs);

    while (std::chrono::steady_clock::now() < deadline)
    {
        host.settle (1);

        if (activeProgramOf (decodeState (host.saveState())) == program)
        {
            host.settle();
            return true;
        }
    }

    return false;
}

// A host at rest until the condition holds: what the plug-in does after a host call,
// with the editor open, waits for its asynchronous update or its editor's timer.
template <typename Condition>
bool settleUntil (StrictVst3Host& host, Condition&& holds, int limitMs = 500)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (limitMs);

    for (;;)
    {
        if (holds())
            return true;

        if (std::chrono::steady_clock::now() > deadline)
            return false;

        host.settle (1);
    }
}

bool standardPitchAgrees (StrictVst3Host& host)
{
    return disagreement (standardPitchOf (hostToneValues (host))).empty();
}

// What the host shows equals what the plug-in saves, and the standard-pitch inputs agree.
void expectHostAgreesWithPlugin (StrictVst3Host& host)
{
    settleUntil (host, [&host] {
        return standardPitchAgrees (host)
            && differences (hostToneValues (host), toneValuesOf (decodeState (host.saveState())), "", "").empty();
    });

    const auto shown = hostToneValues (host);
    const auto saved = toneValuesOf (decodeState (host.saveState()));
    const auto differ = differences (shown, saved, "host reads", "plug-in saved");
    EXPECT_TRUE (differ.empty()) << "the host reads other values than the plug-in saves:\n"
                                 << differ;
    const auto pitch = disagreement (standardPitchOf (shown));
    EXPECT_TRUE (pitch.empty()) << "the standard-pitch inputs as the host reads them: " << pitch;
}

// The host reads the values it saved, once it has taken in what the plug-in told it.
void expectHostShows (StrictVst3Host& host, const std::vector<double>& wanted, const char* when)
{
    settleUntil (host, [&] { return differences (hostToneValues (host), wanted, "", "").empty(); });
    EXPECT_EQ (differences (hostToneValues (host), wanted, "host reads", "saved"), "") << when;
}

void expectProgramShown (StrictVst3Host& host, int program)
{
    expectHostAgreesWithPlugin (host);

    const auto& expected = factoryPrograms[program];
    EXPECT_NEAR (host.value (*host.programParameter()), (double) program / (factoryProgramCount - 1), 1.0e-9);
    EXPECT_NEAR (plainOf (toneIndexOf ("masterGainDb"), host.value (vstIdOf (toneIndexOf ("masterGainDb")))), expected.masterGainDb, 1.0e-2);
    EXPECT_EQ (std::lround (plainOf (toneIndexOf ("polyphony"), host.value (vstIdOf (toneIndexOf ("polyphony"))))), expected.polyphony);
}

void expectCleanRecord (StrictVst3Host& host)
{
    host.shutDown();

    const auto violations = host.describeViolations();
    EXPECT_TRUE (violations.empty()) << "through the " << lyr::test::nameOf (host.getPersonality()) << " ("
                                     << host.callbacks().size() << " calls to the host, "
                                     << host.countOutputChangesTaken() << " output changes taken in, "
                                     << host.countValueRereads() << " re-reads after a restart, deepest performEdit nesting "
                                     << host.deepestEditNesting() << "), " << violations;

    int offThread = 0;

    for (const auto& call : host.callbacks())
        offThread += call.onHostThread ? 0 : 1;

    EXPECT_EQ (offThread, 0) << "calls to the host from a thread that is not the host's";
    EXPECT_EQ (host.audioStats().nonFiniteSamples, 0);
}

// A value other than the current one, on the parameter's step.
double anotherValue (int index, double current)
{
    const auto& e = toneEntry (index);
    const float now = plainOf (index, current);

    if (std::strcmp (e.kind, "bool") == 0)
        return normalisedOf (index, now >= 0.5f ? 0.0f : 1.0f);

    if (std::strcmp (e.kind, "choice") == 0)
        return normalisedOf (index, (float) std::fmod (now - e.minimum + 1.0, e.maximum - e.minimum + 1.0) + (float) e.minimum);

    return normalisedOf (index, lyr::e2e::toneParameterRange (index).convertFrom0to1 (current < 0.5 ? 0.7f : 0.3f));
}

bool isHandlerCall (const HostCallback& call)
{
    using Kind = HostCallback::Kind;
    return call.kind == Kind::beginEdit || call.kind == Kind::performEdit || call.kind == Kind::endEdit
        || call.kind == Kind::restartComponent || call.kind == Kind::setDirty;
}

// A state loaded as the host loads it, and what the host's component handler heard:
// inside the load (nothing, ever) and afterwards until the restored program is active.
struct StateLoad
{
    std::vector<HostCallback> inside, after;
    int outputChangesOfNextBlock = 0;
};

StateLoad loadState (StrictVst3Host& host, const std::vector<char>& state, int program)
{
    StateLoad load;
    const auto start = host.callbacks().size();
    const int outputsBefore = host.countOutputChangesTaken();
    EXPECT_TRUE (host.restoreState (state));
    const auto end = host.callbacks().size();
    host.settle (1);
    load.outputChangesOfNextBlock = host.countOutputChangesTaken() - outputsBefore;
    EXPECT_TRUE (waitForProgram (host, program));

    const auto calls = host.callbacks();

    for (size_t i = start; i < calls.size(); ++i)
        if (isHandlerCall (calls[i]))
            (i < end ? load.inside : load.after).push_back (calls[i]);

    return load;
}

std::string describeCalls (const StrictVst3Host& host, const std::vector<HostCallback>& calls)
{
    std::string text;

    for (const auto& call : calls)
        text += (text.empty() ? "" : ", ") + host.describe (call);

    return text.empty() ? "none" : text;
}

// The host saw every restored value without being called: it re-reads them (the
// controller answers that it is in step), and the next block's output changes carry
// each of them for a host that does not.
void expectQuietLoad (const StrictVst3Host& host, const StateLoad& load, const char* into)
{
    EXPECT_TRUE (load.inside.empty()) << "calls to the host's component handler inside the state load " << into
                                      << ": " << describeCalls (host, load.inside);
    EXPECT_GE (load.outputChangesOfNextBlock, toneCount) << "the next block after the state load " << into
                                                         << " did not pass every value on";
    std::cout << "[ state load " << into << " ] handler calls inside: " << describeCalls (host, load.inside)
              << "; afterwards: " << describeCalls (host, load.after) << "; output changes of the next block: "
              << load.outputChangesOfNextBlock << "\n";
}

//==============================================================================
struct StrictHostCase
{
    HostPersonality personality;
    bool editorOpen;
};

void PrintTo (const StrictHostCase& c, std::ostream* out)
{
    *out << lyr::test::nameOf (c.personality) << (c.editorOpen ? ", editor open" : ", editor closed");
}

class StrictHostTest : public ::testing::TestWithParam<StrictHostCase>
{
protected:
    void SetUp() override
    {
        std::string why;
        bundle = StrictVst3Bundle::load (bundlePath(), why);
        ASSERT_NE (bundle, nullptr) << why;

        host = makeHost();
        ASSERT_TRUE (host->error().empty()) << host->error();

        for (int i = 0; i < toneCount; ++i)
        {
            ASSERT_TRUE (host->parameterInfo (vstIdOf (i)).has_value()) << toneEntry (i).id;
            EXPECT_EQ (host->titleOf (vstIdOf (i)), toneEntry (i).name) << toneEntry (i).id;
        }

        ASSERT_TRUE (host->programParameter().has_value());
        ASSERT_EQ (host->programCount(), factoryProgramCount);
        ASSERT_TRUE (waitForProgram (*host, 0)) << "the first factory program never became active";
    }

    void TearDown() override
    {
        if (host != nullptr)
            expectCleanRecord (*host);
    }

    std::unique_ptr<StrictVst3Host> makeHost()
    {
        auto made = std::make_unique<StrictVst3Host> (bundle, GetParam().personality);
        made->nameParameters (toneIds());

        if (made->error().empty() && GetParam().editorOpen)
            made->openEditor();

        return made;
    }

    // Every factory program, each one a change from the last, ending on the first.
    template <typename Select>
    void chooseEveryProgram (Select&& select)
    {
        host->queueNoteOn (60, 0.8f);
        host->queueNoteOn (64, 0.8f);

        for (int step = 1; step <= factoryProgramCount; ++step)
        {
            const int program = step % factoryProgramCount;
            SCOPED_TRACE (factoryPrograms[program].name);
            ASSERT_TRUE (select (program));
            ASSERT_TRUE (waitForProgram (*host, program));
            expectProgramShown (*host, program);
        }

        host->queueNoteOff (60);
        host->queueNoteOff (64);
        host->settle();
    }

    void setPlain (const char* id, float plain)
    {
        const int index = toneIndexOf (id);
        host->setValue (vstIdOf (index), normalisedOf (index, plain));
    }

    std::shared_ptr<StrictVst3Bundle> bundle;
    std::unique_ptr<StrictVst3Host> host;
};

TEST_P (StrictHostTest, everyFactoryProgramByTheProgramParameter)
{
    chooseEveryProgram ([this] (int program) {
        host->selectProgramByParameter (program);
        return true;
    });
}

TEST_P (StrictHostTest, everyFactoryProgramFromTheProgramList)
{
    ASSERT_EQ (host->programListLength(), factoryProgramCount);

    for (int i = 0; i < factoryProgramCount; ++i)
        EXPECT_EQ (host->programListName (i), factoryPrograms[i].name);

    chooseEveryProgram ([this] (int program) { return host->selectProgramFromList (program); });
}

TEST_P (StrictHostTest, stateRestoresIntoTheSameAndAFreshInstance)
{
    host->selectProgramByParameter (3);
    ASSERT_TRUE (waitForProgram (*host, 3));
    setPlain ("masterGainDb", -9.0f);
    setPlain ("standardPitchInputMode", 1.0f);
    setPlain ("standardPitchA4Hz", 452.0f);
    expectHostAgreesWithPlugin (*host);

    const auto saved = host->saveState();
    const auto savedValues = hostToneValues (*host);
    ASSERT_EQ (differences (savedValues, toneValuesOf (decodeState (saved)), "host reads", "plug-in saved"), "");
    ASSERT_NEAR (plainOf (toneIndexOf ("standardPitchA4Hz"), savedValues[(size_t) toneIndexOf ("standardPitchA4Hz")]), 452.0, 0.006);

    host->selectProgramByParameter (6);
    ASSERT_TRUE (waitForProgram (*host, 6));
    setPlain ("masterGainDb", -3.0f);
    host->settle();

    expectQuietLoad (*host, loadState (*host, saved, 3), "into the same instance");
    expectHostShows (*host, savedValues, "restored into the same instance");
    expectHostAgreesWithPlugin (*host);

    auto fresh = makeHost();
    ASSERT_TRUE (fresh->error().empty()) << fresh->error();
    ASSERT_TRUE (waitForProgram (*fresh, 0));
    expectQuietLoad (*fresh, loadState (*fresh, saved, 3), "into a fresh instance");
    expectHostShows (*fresh, savedValues, "restored into a fresh instance");
    expectHostAgreesWithPlugin (*fresh);

    SCOPED_TRACE ("the fresh instance");
    expectCleanRecord (*fresh);
}

// Each tone parameter in turn, with a block and the host's loop between writes; the
// standard-pitch inputs are read back after each write of one of them.
TEST_P (StrictHostTest, everyToneParameterSetByTheHost)
{
    host->queueNoteOn (57, 0.7f);
    std::vector<double> written ((size_t) toneCount, std::nan (""));

    for (int i = 0; i < toneCount; ++i)
    {
        SCOPED_TRACE (toneEntry (i).id);
        written[(size_t) i] = anotherValue (i, host->value (vstIdOf (i)));
        host->setValue (vstIdOf (i), written[(size_t) i]);
        host->processBlocks (1);
        host->pumpFor (2);

        if (isStandardPitchInput (i))
        {
            settleUntil (*host, [this] { return standardPitchAgrees (*host); });
            const auto shown = hostToneValues (*host);
            EXPECT_EQ (disagreement (standardPitchOf (shown)), "");

            // The input the mode names keeps what the host wrote; the others follow it.
            const int mode = standardPitchOf (shown).mode;
            const int decides = toneIndexOf (mode == 1 ? "standardPitchA4Hz" : mode == 2 ? "standardPitchCrystalKHz"
                                                                                         : "standardPitchCents");

            if (decides == i)
            {
                EXPECT_NEAR (shown[(size_t) i], written[(size_t) i], 1.0e-6);
            }
        }
    }

    host->queueNoteOff (57);
    host->settle();

    const auto shown = hostToneValues (*host);

    for (int i = 0; i < toneCount; ++i)
    {
        if (! isStandardPitchInput (i))
        {
            EXPECT_NEAR (shown[(size_t) i], written[(size_t) i], 1.0e-6) << toneEntry (i).id;
        }
    }

    expectHostAgreesWithPlugin (*host);
}

// One input written at a time under each mode: the one the mode names holds what the
// host wrote, and a write to another is brought back in line with it.
TEST_P (StrictHostTest, standardPitchInputsAgreeAfterEachWrite)
{
    struct Write
    {
        int mode;
        const char* input;
        float plain;
    };

    static constexpr Write writes[] = {
        { 0, "standardPitchCents", 100.0f },
        { 0, "standardPitchCents", -350.0f },
        { 0, "standardPitchA4Hz", 450.0f },
        { 1, "standardPitchA4Hz", 452.0f },
        { 1, "standardPitchA4Hz", 220.0f },
        { 1, "standardPitchCents", 700.0f },
        { 2, "standardPitchCrystalKHz", 30000.0f },
        { 2, "standardPitchCrystalKHz", 64000.0f },
        { 2, "standardPitchA4Hz", 300.0f },
        { 0, "standardPitchCrystalKHz", 40000.0f },
    };

    static const char* const deciding[] = { "standardPitchCents", "standardPitchA4Hz", "standardPitchCrystalKHz" };

    for (const auto& w : writes)
    {
        SCOPED_TRACE (std::string ("mode ") + std::to_string (w.mode) + ", " + w.input + " = " + std::to_string (w.plain));
        setPlain ("standardPitchInputMode", (float) w.mode);
        settleUntil (*host, [this] { return standardPitchAgrees (*host); });
        EXPECT_EQ (disagreement (standardPitchOf (hostToneValues (*host))), "") << "after the mode was written";

        const int decides = toneIndexOf (deciding[w.mode]);
        const double before = host->value (vstIdOf (decides));

        setPlain (w.input, w.plain);
        settleUntil (*host, [this] { return standardPitchAgrees (*host); });

        const auto shown = hostToneValues (*host);
        EXPECT_EQ (disagreement (standardPitchOf (shown)), "");
        EXPECT_NEAR (shown[(size_t) decides],
                     toneIndexOf (w.input) == decides ? normalisedOf (decides, w.plain) : before,
                     1.0e-6)
            << deciding[w.mode];
        expectHostAgreesWithPlugin (*host);
    }
}

std::string caseName (const ::testing::TestParamInfo<StrictHostCase>& info)
{
    return std::string (lyr::test::nameOf (info.param.personality)) + (info.param.editorOpen ? "_editorOpen" : "_editorClosed");
}

INSTANTIATE_TEST_SUITE_P (StrictHost,
                          StrictHostTest,
                          ::testing::Values (StrictHostCase { HostPersonality::locking, false },
                                             StrictHostCase { HostPersonality::locking, true },
                                             StrictHostCase { HostPersonality::synchronous, false },
                                             StrictHostCase { HostPersonality::synchronous, true }),
                          caseName);

//==============================================================================
// Automation of every tone parameter with the editor open, the transport rolling (the
// values reach the processor through the blocks' input changes) or stopped (through
// setParamNormalized at once): a thread of the host's automation sends 1,000 random
// values, which the host's thread applies as hosts do (setParamNormalized and the next
// block's input changes) while the audio thread runs at its own pace and the host takes
// in what the blocks report. Afterwards the host's last write of every parameter holds,
// and the standard-pitch inputs agree.
struct StormCase
{
    HostPersonality personality;
    bool transportRolling;
};

void PrintTo (const StormCase& c, std::ostream* out)
{
    *out << lyr::test::nameOf (c.personality) << (c.transportRolling ? ", transport rolling" : ", transport stopped");
}

void runAutomationStorm (const StormCase& c)
{
    std::string why;
    const auto bundle = StrictVst3Bundle::load (bundlePath(), why);
    ASSERT_NE (bundle, nullptr) << why;

    StrictVst3Host host (bundle, c.personality);
    ASSERT_TRUE (host.error().empty()) << host.error();
    host.nameParameters (toneIds());
    ASSERT_TRUE (host.openEditor()) << host.error();
    ASSERT_TRUE (waitForProgram (host, 0));

    constexpr int writes = 1000;
    constexpr unsigned seed = 20240611;
    HostAutomationQueue queue (4);

    std::thread automation ([&queue] {
        std::mt19937 random (seed);
        std::uniform_int_distribution<int> which (0, toneCount - 1);
        std::uniform_real_distribution<float> where (0.0f, 1.0f);

        for (int n = 0; n < writes; ++n)
        {
            const int index = which (random);
            const float plain = lyr::e2e::toneParameterRange (index).convertFrom0to1 (where (random));
            queue.push (vstIdOf (index), normalisedOf (index, plain));
        }

        queue.finish();
    });

    host.setTransportRolling (c.transportRolling);
    host.startAudio();

    std::map<ParamID, double> lastWritten;
    int applied = 0;

    for (int round = 0; ! queue.isFinishedAndEmpty(); ++round)
    {
        for (const auto& [id, value] : host.applyAutomation (queue))
        {
            lastWritten[id] = value;
            ++applied;
        }

        if (round % 40 == 0)
            host.queueNoteOn (48 + (round / 40) % 24, 0.9f);
        else if (round % 40 == 20)
            host.queueNoteOff (48 + (round / 40) % 24);

        host.takeInOutputChanges();
        host.pumpFor (4);
    }

    automation.join();
    host.stopAudio();

    for (int note = 48; note < 72; ++note)
        host.queueNoteOff (note);

    host.settle (8);

    EXPECT_EQ (applied, writes);
    EXPECT_GT (host.audioStats().blocks, 20);
    expectHostAgreesWithPlugin (host);

    const auto shown = hostToneValues (host);

    for (int i = 0; i < toneCount; ++i)
    {
        const auto last = lastWritten.find (vstIdOf (i));

        if (! isStandardPitchInput (i) && last != lastWritten.end())
        {
            EXPECT_NEAR (shown[(size_t) i], last->second, 1.0e-6) << toneEntry (i).id << ": the host's last write does not hold";
        }
    }

    expectCleanRecord (host);
}

class StrictHostStormTest : public ::testing::TestWithParam<StormCase>
{
};

// The storm in this process; the test below runs it in a child process.
TEST_P (StrictHostStormTest, DISABLED_inThisProcess)
{
    runAutomationStorm (GetParam());
}

// A plug-in can overflow its own stack inside a host call (JUCE's client recursing
// within setParamNormalized), which no host can stop: the storm runs in a child process
// of this binary, so that a crash fails this test alone and says how it ended.
TEST_P (StrictHostStormTest, automationOfEveryToneParameterWithTheEditorOpen)
{
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = test->name();
    const auto filter = std::string (test->test_suite_name()) + ".DISABLED_inThisProcess" + name.substr (name.find ('/'));

    lyr::test::ChildRun child ({ juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                 "--gtest_also_run_disabled_tests", juce::String ("--gtest_filter=") + filter });
    ASSERT_TRUE (child.started());
    const auto outcome = child.wait (120000);
    EXPECT_TRUE (outcome.succeeded() && outcome.output.contains ("[  PASSED  ] 1 test"))
        << "the storm in a child process: " << outcome.describe() << "; its output:\n  | "
        << outcome.output.trimEnd().replace ("\n", "\n  | ");
}

std::string stormName (const ::testing::TestParamInfo<StormCase>& info)
{
    return std::string (lyr::test::nameOf (info.param.personality)) + (info.param.transportRolling ? "_transportRolling" : "_transportStopped");
}

INSTANTIATE_TEST_SUITE_P (StrictHost,
                          StrictHostStormTest,
                          ::testing::Values (StormCase { HostPersonality::locking, true },
                                             StormCase { HostPersonality::locking, false },
                                             StormCase { HostPersonality::synchronous, true },
                                             StormCase { HostPersonality::synchronous, false }),
                          stormName);
} // namespace
