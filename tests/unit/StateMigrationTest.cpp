/*
 * Tests how saved parameter trees from older schema versions are migrated, and the strict check a
 * restore applies afterwards. Each test builds a saved tree with SavedParameters from a schema
 * version, values to set and ids to omit. It migrates that tree against the live tree, which
 * supplies the nodes that get added, then reads values back or validates the result against the
 * host's parameters. The fixture's restored helper runs migration first and validation second, as
 * a restore does, and expects both to pass. Tests that expect a failure call migrate and valid
 * separately, so they can see which step refuses. A tree at version 15 is not altered by
 * migration.
 */
#include "presets/StateMigration.h"
#include "support/ExpectedParameters.h"
#include "support/ParameterTreeHost.h"
#include "support/StateBlobBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace
{
using lyr::test::SavedParameters;

// The fixture holds a host whose copied tree is the live template. Migrations take their templates
// from live, while validation compares against host.tree.
struct StateMigration : ::testing::Test
{
    lyr::test::ParameterTreeHost host;
    // This member must stay declared after host: members initialise in declaration order, and this
    // initialiser reads host.tree.
    juce::ValueTree live = host.tree.copyState();

    // Migrates saved in place, taking any added node from live. It returns false when an add finds
    // no template node.
    bool migrate (juce::ValueTree& saved, int version) { return lyr::migrateSavedParameterTree (saved, live, version); }
    // Validates against host.tree rather than against live.
    bool valid (const juce::ValueTree& saved) { return lyr::validateParameterTree (saved, host.tree); }

    // Migrated and strictly checked, as a restore does it.
    juce::ValueTree restored (const SavedParameters& plan)
    {
        auto saved = plan.build();
        // EXPECT rather than ASSERT, because ASSERT needs a void function. A failed migration or
        // check is recorded, and the tree is still returned for the value checks that follow.
        EXPECT_TRUE (migrate (saved, plan.schemaVersion));
        EXPECT_TRUE (valid (saved));
        return saved;
    }

    static double value (const juce::ValueTree& tree, const char* id)
    {
        // NaN as the fallback makes a missing parameter fail any EXPECT_EQ against a number, since
        // NaN equals nothing.
        return lyr::readParameterValue (tree, id, std::numeric_limits<double>::quiet_NaN());
    }
};

// A legal value other than the default, so that a kept value and an added default differ.
double nonDefaultValue (const lyr::test::ExpectedParameter& p)
{
    // Takes the minimum unless it is the default, and then the maximum. For example, a range of 0
    // to 1 with default 0 gives 1.
    return p.minimum != p.defaultValue ? p.minimum : p.maximum;
}

bool isPresentIn (const std::vector<std::string>& ids, const char* id)
{
    return std::find (ids.begin(), ids.end(), id) != ids.end();
}
} // namespace

// The live tree holds exactly the expected number of parameters and passes the check. A saved tree
// built with no settings passes too.
TEST_F (StateMigration, theLiveTreePassesAndTheCurrentVersionIsLeftAlone)
{
    ASSERT_EQ (live.getNumChildren(), lyr::test::expectedParameterCount);
    EXPECT_TRUE (valid (live));

    auto saved = SavedParameters().build();
    EXPECT_TRUE (valid (saved));

    // A current-version tree that lacks a parameter is not repaired: it fails the check.
    SavedParameters incomplete;
    incomplete.omit = { "reverbWidth" };
    auto damaged = incomplete.build();
    // Migration reports success yet adds nothing, so the count stays one short.
    EXPECT_TRUE (migrate (damaged, 15));
    EXPECT_EQ (damaged.getNumChildren(), lyr::test::expectedParameterCount - 1);
    EXPECT_FALSE (valid (damaged));
}

// Every older version keeps the values it had and gains each later parameter with the
// value that plays as it did: the parameter's default, except that the decay and
// release curves follow the attack curve of their envelope.
TEST_F (StateMigration, everyOlderVersionKeepsItsValuesAndGainsTheLaterParameters)
{
    // Runs from the newest older schema down to a version below zero.
    for (int version : { 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 1, 0, -3 })
    {
        SCOPED_TRACE ("schema " + std::to_string (version));

        SavedParameters plan;
        plan.schemaVersion = version;
        // These are the ids the schema held at this version. Only these get non-default values, so
        // every parameter that migration adds must show its default, or else the attack curve.
        const auto presentIds = lyr::test::parameterIdsOfSchema (version);

        for (const auto& p : lyr::test::expectedParameters)
            if (isPresentIn (presentIds, p.id))
                plan.values[p.id] = nonDefaultValue (p);

        const auto saved = restored (plan);
        EXPECT_EQ (saved.getNumChildren(), lyr::test::expectedParameterCount);

        // The next line checks that index 10 is envelopeCurve, so a reordering of
        // expectedParameters fails loudly instead of comparing the wrong curve.
        const double attackCurve = nonDefaultValue (lyr::test::expectedParameters[10]); // envelopeCurve
        ASSERT_STREQ (lyr::test::expectedParameters[10].id, "envelopeCurve");

        for (const auto& p : lyr::test::expectedParameters)
        {
            SCOPED_TRACE (p.id);
            const std::string id = p.id;
            double expected = p.defaultValue;

            // Present ids keep their saved value. The decay and release curves, when absent, copy
            // the attack curve. Anything else that was absent takes its default.
            if (isPresentIn (presentIds, p.id))
                expected = nonDefaultValue (p);
            else if (id == "envelopeDecayCurve" || id == "envelopeReleaseCurve")
                expected = attackCurve;

            // Exact equality holds, because each value is either copied or a default, never
            // computed.
            EXPECT_EQ (value (saved, p.id), expected);
        }
    }
}

// All six reverb parameters are added with the defaults listed here. reverbEnabled at 0 leaves the
// reverb off, so a schema-14 tree plays as it did.
TEST_F (StateMigration, schema14GainsTheReverbOffWithItsDefaults)
{
    SavedParameters plan;
    plan.schemaVersion = 14;
    const auto saved = restored (plan);

    EXPECT_EQ (value (saved, "reverbEnabled"), 0.0);
    EXPECT_EQ (value (saved, "reverbDryWet"), 0.25);
    EXPECT_EQ (value (saved, "reverbRoomSize"), 0.5);
    EXPECT_EQ (value (saved, "reverbDamping"), 0.5);
    EXPECT_EQ (value (saved, "reverbWidth"), 1.0);
    EXPECT_EQ (value (saved, "reverbFreeze"), 0.0);

    // An add never overwrites what the saved tree already holds.
    plan.values["reverbWidth"] = 0.3;
    EXPECT_EQ (value (restored (plan), "reverbWidth"), 0.3);
}

TEST_F (StateMigration, interpolationModeFourBecomesLinearWithAThirdOrderFir)
{
    struct Case
    {
        double mode;
        juce::var firOrder; // void: the tree has no sampleFirOrder
        double expectedMode;
        double expectedFirOrder;
    };

    // Each row gives a saved mode and an optional saved FIR order, then the mode and order
    // expected after migrating from schema 12. A mode that rounds to 4 becomes mode 1 and, without
    // a saved order, gets order 3. Any other mode without a saved order gets order 0.
    const Case cases[] = {
        { 4, {}, 1, 3 },
        { 2, {}, 2, 0 },
        { 0, {}, 0, 0 },
        { 4, 5.0, 1, 5 }, // an order already saved is kept either way
        { 2, 7.0, 2, 7 },
        { 3.5, {}, 1, 3 }, // the nearest integer, halves away from zero
        { 4.49, {}, 1, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.mode) + " / " + c.firOrder.toString().toStdString());
        SavedParameters plan;
        plan.schemaVersion = 12;
        plan.values["sampleInterpolationMode"] = c.mode;

        if (! c.firOrder.isVoid())
            plan.values["sampleFirOrder"] = c.firOrder;

        const auto saved = restored (plan);
        EXPECT_EQ (value (saved, "sampleInterpolationMode"), c.expectedMode);
        EXPECT_EQ (value (saved, "sampleFirOrder"), c.expectedFirOrder);
    }

    // Only trees older than 13 knew mode 4; a newer one holding it is out of range.
    SavedParameters newer;
    newer.schemaVersion = 13;
    newer.values["sampleInterpolationMode"] = 4.0;
    auto saved = newer.build();
    EXPECT_TRUE (migrate (saved, 13));
    EXPECT_EQ (value (saved, "sampleInterpolationMode"), 4.0);
    EXPECT_FALSE (valid (saved));

    // Halves round away from zero: 4.5 is mode 5, not 4, and stays out of range.
    SavedParameters pastFour;
    pastFour.schemaVersion = 12;
    pastFour.values["sampleInterpolationMode"] = 4.5;
    saved = pastFour.build();
    EXPECT_TRUE (migrate (saved, 12));
    // No remap took place, so the added FIR order is the plain default 0 rather than 3.
    EXPECT_EQ (value (saved, "sampleFirOrder"), 0.0);
    EXPECT_FALSE (valid (saved));
}

// The decay and release curves of each envelope are filled from the attack curve of that same
// envelope.
TEST_F (StateMigration, schema9CurvesFollowTheAttackCurves)
{
    SavedParameters linear;
    linear.schemaVersion = 9;
    linear.values["envelopeCurve"] = 0.0;
    auto saved = restored (linear);
    EXPECT_EQ (value (saved, "envelopeDecayCurve"), 0.0);
    EXPECT_EQ (value (saved, "envelopeReleaseCurve"), 0.0);
    // The filter attack curve is left at 1.0, so its decay and release come out at 1.0, unaffected
    // by the amp envelope's 0.
    EXPECT_EQ (value (saved, "filterEnvelopeCurve"), 1.0);
    EXPECT_EQ (value (saved, "filterEnvelopeDecayCurve"), 1.0);
    EXPECT_EQ (value (saved, "filterEnvelopeReleaseCurve"), 1.0);

    // A filter attack curve the tree already holds is the one its decay and release follow.
    SavedParameters withFilterCurve;
    withFilterCurve.schemaVersion = 9;
    withFilterCurve.values["filterEnvelopeCurve"] = 0.0;
    saved = restored (withFilterCurve);
    EXPECT_EQ (value (saved, "filterEnvelopeDecayCurve"), 0.0);
    EXPECT_EQ (value (saved, "filterEnvelopeReleaseCurve"), 0.0);
}

// Trees up to version 9 may lack envelopeCurve itself. Migration adds it at 1.0, its decay and
// release follow it, and the tree still passes.
TEST_F (StateMigration, anOldTreeWithoutTheAttackCurveGetsOneAndStillRestores)
{
    for (int version : { 9, 6, 0 })
    {
        SCOPED_TRACE (version);
        SavedParameters plan;
        plan.schemaVersion = version;
        plan.omit = { "envelopeCurve" };

        const auto saved = restored (plan);
        EXPECT_EQ (saved.getNumChildren(), lyr::test::expectedParameterCount);
        EXPECT_EQ (value (saved, "envelopeCurve"), 1.0);
        EXPECT_EQ (value (saved, "envelopeDecayCurve"), 1.0);
        EXPECT_EQ (value (saved, "envelopeReleaseCurve"), 1.0);
    }

    // From version 10 on every tree carried it: its absence is damage.
    SavedParameters plan;
    plan.schemaVersion = 10;
    plan.omit = { "envelopeCurve" };
    auto saved = plan.build();
    // Migration still reports success, yet the tree fails the strict check.
    EXPECT_TRUE (migrate (saved, 10));
    EXPECT_FALSE (valid (saved));
}

TEST_F (StateMigration, anAddWithoutATemplateFailsTheMigration)
{
    // Works on a copy, so removing nodes leaves the fixture's live tree whole for the migrate call
    // at the end.
    auto partialLive = live.createCopy();
    partialLive.removeChild (partialLive.getChildWithProperty ("id", "reverbWidth"), nullptr);

    // Braces set the first member, the schema version, as plan.schemaVersion does elsewhere.
    auto saved = SavedParameters { 14 }.build();
    EXPECT_FALSE (lyr::migrateSavedParameterTree (saved, partialLive, 14));

    // Versions that already hold the parameter need no template for it.
    saved = SavedParameters { 15 }.build();
    EXPECT_TRUE (lyr::migrateSavedParameterTree (saved, partialLive, 15));

    // A version-5 tree needs sampleBitDepth added. Without its template the migration fails, while
    // the full live tree lets it succeed.
    partialLive.removeChild (partialLive.getChildWithProperty ("id", "sampleBitDepth"), nullptr);
    saved = SavedParameters { 5 }.build();
    EXPECT_FALSE (lyr::migrateSavedParameterTree (saved, partialLive, 5));
    saved = SavedParameters { 5 }.build();
    EXPECT_TRUE (migrate (saved, 5));
}

// An existing node is left alone. Otherwise a copy of the live node is appended, holding the given
// default as a double. The call returns false when the live tree has no such id.
TEST_F (StateMigration, ensureAddsACopyOfTheLiveNodeOnlyWhenMissing)
{
    auto saved = SavedParameters { 14 }.build();
    const int before = saved.getNumChildren();

    // sustain is already present at 0.8, so the default 0.1 is ignored and nothing is appended.
    EXPECT_TRUE (lyr::ensureParameterWithDefault (saved, live, "sustain", 0.1));
    EXPECT_EQ (saved.getNumChildren(), before);
    EXPECT_EQ (value (saved, "sustain"), 0.8);

    EXPECT_TRUE (lyr::ensureParameterWithDefault (saved, live, "reverbDryWet", 0.6));
    ASSERT_EQ (saved.getNumChildren(), before + 1);
    // The new node goes at the end, at index before.
    const auto added = saved.getChild (before);
    EXPECT_EQ (added.getType().toString(), "PARAM");
    EXPECT_EQ (added["id"].toString(), "reverbDryWet");
    EXPECT_TRUE (added["value"].isDouble());
    EXPECT_EQ ((double) added["value"], 0.6);

    // The template itself is untouched.
    EXPECT_FLOAT_EQ ((float) (double) live.getChildWithProperty ("id", "reverbDryWet")["value"], 0.25f);

    // The id is unknown to the live tree, so the call returns false and nothing is appended.
    EXPECT_FALSE (lyr::ensureParameterWithDefault (saved, live, "noSuchParameter", 1.0));
    EXPECT_EQ (saved.getNumChildren(), before + 1);
}

// Of two nodes with id a, the first one (1.5) wins. A bool reads as 1.0. A missing id gives the
// fallback, and so does a node whose id is the number 7, because only string ids match.
TEST_F (StateMigration, readParameterValueTakesTheFirstMatchingStringId)
{
    juce::ValueTree tree ("PARAMETERS");
    tree.appendChild (SavedParameters::paramNode ("a", 1.5), nullptr);
    tree.appendChild (SavedParameters::paramNode ("a", 2.5), nullptr);
    tree.appendChild (SavedParameters::paramNode ("flag", true), nullptr);

    juce::ValueTree numericId ("PARAM");
    numericId.setProperty ("id", 7, nullptr);
    numericId.setProperty ("value", 9.0, nullptr);
    tree.appendChild (numericId, nullptr);

    EXPECT_EQ (lyr::readParameterValue (tree, "a", -1), 1.5);
    EXPECT_EQ (lyr::readParameterValue (tree, "flag", -1), 1.0);
    EXPECT_EQ (lyr::readParameterValue (tree, "missing", -1), -1.0);
    EXPECT_EQ (lyr::readParameterValue (tree, "7", -1), -1.0);
}

TEST_F (StateMigration, strictCheckRefusesEveryInconsistency)
{
    using Edit = std::function<void (juce::ValueTree&)>;

    // Each edit finds its node by id on a freshly built tree. The lambda captures id and value by
    // copy, so it outlives the call that made it.
    auto setValue = [] (const char* id, juce::var v) -> Edit { return [=] (juce::ValueTree& t) { t.getChildWithProperty ("id", id).setProperty ("value", v, nullptr); }; };

    auto setId = [] (const char* id, juce::var newId) -> Edit { return [=] (juce::ValueTree& t) { t.getChildWithProperty ("id", id).setProperty ("id", newId, nullptr); }; };

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    struct Case
    {
        const char* what;
        Edit edit;
        bool passes;
    };

    // Each case edits a fresh valid tree once, and passes says whether the check must still accept
    // it. 2.0000001 passes as step 2, yet 1.0000001 past sustain's end fails: steps allow
    // float-sized error but range ends do not. Only numeric vars count as values, so text, void
    // and arrays fail.
    const Case cases[] = {
        { "unchanged", [] (juce::ValueTree&) {}, true },
        { "choice between two steps", setValue ("filterType", 1.5), false },
        { "choice a float step off", setValue ("filterType", 2.0000001), true },
        { "choice as int", setValue ("filterType", 2), true },
        { "bool as bool", setValue ("reverbEnabled", true), true },
        { "bool half way", setValue ("reverbEnabled", 0.5), false },
        { "int as 64-bit int", setValue ("polyphony", (juce::int64) 200), true },
        { "int off the grid", setValue ("reducerSampleRateHz", 48000.5), false },
        { "int on the grid", setValue ("reducerSampleRateHz", 48000.0), true },
        { "stepped float off the grid", setValue ("standardPitchA4Hz", 440.005), false },
        { "stepped float on the grid", setValue ("standardPitchA4Hz", 440.01), true },
        { "hundredths step", setValue ("sustain", 0.37), true },
        { "continuous float anywhere", setValue ("masterGainDb", -5.4321), true },
        { "range start", setValue ("attackMs", 0.1), true },
        { "below range", setValue ("polyphony", 0), false },
        { "above range", setValue ("polyphony", 257), false },
        { "past the end as a float", setValue ("sustain", 1.0000001), false },
        { "NaN", setValue ("masterGainDb", nan), false },
        { "infinity", setValue ("masterGainDb", -inf), false },
        { "beyond the float range", setValue ("masterGainDb", 1e39), false },
        { "number as text", setValue ("filterType", "1"), false },
        { "void value", setValue ("filterType", juce::var()), false },
        { "array value", setValue ("filterType", juce::Array<juce::var> { 1 }), false },
        { "no value property", [] (juce::ValueTree& t) { t.getChild (3).removeProperty ("value", nullptr); }, false },
        { "no id property", [] (juce::ValueTree& t) { t.getChild (3).removeProperty ("id", nullptr); }, false },
        { "empty id", setId ("sustain", ""), false },
        { "numeric id", setId ("sustain", 5), false },
        { "unknown id", setId ("sustain", "sustainLevel"), false },
        { "duplicated id", setId ("sustain", "decayMs"), false },
        { "wrong child type",
          [] (juce::ValueTree& t) {
              // Child 0 is rebuilt with type PARAMETER instead of PARAM, keeping its properties
              // and its position.
              auto node = t.getChild (0);
              juce::ValueTree renamed ("PARAMETER");
              renamed.copyPropertiesFrom (node, nullptr);
              t.removeChild (0, nullptr);
              t.addChild (renamed, 0, nullptr);
          },
          false },
        { "one node too many", [] (juce::ValueTree& t) { t.appendChild (SavedParameters::paramNode ("extra", 0.0), nullptr); }, false },
        { "one node twice", [] (juce::ValueTree& t) { t.appendChild (t.getChild (5).createCopy(), nullptr); }, false },
        { "one node short", [] (juce::ValueTree& t) { t.removeChild (t.getNumChildren() - 1, nullptr); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto saved = SavedParameters().build();
        c.edit (saved);
        EXPECT_EQ (valid (saved), c.passes);
    }

    // The same children sit under a root typed PARAMS, so the root's type is checked too.
    juce::ValueTree renamedRoot ("PARAMS");
    for (const auto& child : SavedParameters().build())
        renamedRoot.appendChild (child.createCopy(), nullptr);
    EXPECT_FALSE (valid (renamedRoot));
}
