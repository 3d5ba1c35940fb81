/*
 * Drives the file gain, balance, transposition and tempo through tables of input and expected
 * numbers. A Target entry ties a table to a node, a key and two lambdas that convert to and from
 * the property's own type, so the same loops serve Mixer and EngineState. The loops cover
 * assignment, values in the node at construction and values set there later; each time both the
 * property and the raw node must hold the corrected number. The last two tests deal with undoing a
 * whole load and with a tempo that is absent from the node.
 */
#include "model/EngineState.h"
#include "model/Mixer.h"
#include "model/StateIdentifiers.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

// The engine state's tempo and transposition and the mixer's gains and balance keep their ranges
// whichever way a value arrives: written through the property, found in the node when the object
// is built (the settings file is read into the mixer's node before or after), or copied in by
// loading a project.
namespace
{
using velmora::Lirado::Model::EngineState;
using velmora::Lirado::Model::Mixer;
using velmora::Lirado::Model::Tempo;
namespace IDs = velmora::Lirado::Model::StateIDs;

// Values that are not finite are replaced by a fixed one, not limited to the nearest end: for the
// gain even minus infinity gives 1.0, where limiting would give 0.0. NaN compares false with every
// number, so a plain check for too low or too high would let it through.
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

struct Case
{
    const char* what;
    juce::var value;  // written or stored
    double expected;  // what the property reads afterwards (and what the node then holds)
};

// Each table is checked through one property of each kind.
const Case gainCases[] {
    { "in range", 0.3, 0.3 },         { "upper bound", 1.0, 1.0 },   { "lower bound", 0.0, 0.0 },
    { "above", 1000.0, 1.0 },         { "just above", 1.5, 1.0 },    { "below", -0.2, 0.0 },
    { "NaN", nan, 1.0 },              { "infinity", inf, 1.0 },      { "minus infinity", -inf, 1.0 },
};

const Case balanceCases[] {
    { "in range", 0.25, 0.25 }, { "above", 5.0, 1.0 }, { "below", -3.0, 0.0 }, { "NaN", nan, 0.5 },
};

// The property is an int, so its table has no rows for NaN or infinity.
const Case transposeCases[] {
    { "in range", 4, 4 },    { "upper bound", 6, 6 }, { "lower bound", -6, -6 },
    { "above", 100, 6 },     { "just above", 9, 6 },  { "below", -7, -6 },
};

// Zero is the empty tempo and stands outside the range from 5 to 300: 0.0 stays 0.0, while 2.0 and
// even -10.0 are raised to 5.0.
const Case tempoCases[] {
    { "in range", 120.0, 120.0 },    { "lower bound", 5.0, 5.0 },  { "upper bound", 300.0, 300.0 },
    { "above", 400.0, 300.0 },       { "below", 2.0, 5.0 },        { "negative", -10.0, 5.0 },
    { "empty tempo", 0.0, 0.0 },     { "NaN", nan, 0.0 },          { "infinity", inf, 0.0 },
};

struct Target
{
    const char* name;
    juce::Identifier node;
    juce::Identifier key;
    const Case* cases;
    size_t numCases;
    // Writes `value` through the property; returns what the property reads.
    std::function<double (EngineState&, Mixer&, const juce::var&)> write;
    std::function<double (EngineState&, Mixer&)> read;
};

// Takes the array by reference, so its length is deduced from the type and a new row in a table is
// counted without further changes.
template <size_t n>
constexpr size_t count (const Case (&)[n])
{
    return n;
}

const Target targets[] {
    { "fileGain", IDs::MIXER, IDs::fileGain, gainCases, count (gainCases),
      [] (EngineState&, Mixer& m, const juce::var& v) { m.fileGain = static_cast<double> (v); return m.fileGain.get(); },
      [] (EngineState&, Mixer& m) { return m.fileGain.get(); } },
    { "balance", IDs::MIXER, IDs::balance, balanceCases, count (balanceCases),
      [] (EngineState&, Mixer& m, const juce::var& v) { m.balance = static_cast<double> (v); return m.balance.get(); },
      [] (EngineState&, Mixer& m) { return m.balance.get(); } },
    { "transpose", IDs::ENGINESTATE, IDs::transpose, transposeCases, count (transposeCases),
      [] (EngineState& e, Mixer&, const juce::var& v) { e.transpose = static_cast<int> (v); return static_cast<double> (e.transpose.get()); },
      [] (EngineState& e, Mixer&) { return static_cast<double> (e.transpose.get()); } },
    { "tempo", IDs::ENGINESTATE, IDs::tempo, tempoCases, count (tempoCases),
      [] (EngineState& e, Mixer&, const juce::var& v) { e.tempo = Tempo (static_cast<double> (v)); return e.tempo.get().getBpm(); },
      [] (EngineState& e, Mixer&) { return e.tempo.get().getBpm(); } },
};

struct StateClampingTest : ::testing::Test
{
    juce::ValueTree engineNode { IDs::ENGINESTATE };
    juce::ValueTree mixerNode { IDs::MIXER };
    juce::UndoManager undo;

    juce::ValueTree& nodeFor (const Target& target) { return target.node == IDs::MIXER ? mixerNode : engineNode; }

    // An absent property converts to 0.0, so the empty tempo passes whether it is stored as zero
    // or left out of the node.
    static double nodeValue (const juce::ValueTree& node, const juce::Identifier& key)
    {
        return static_cast<double> (node.getProperty (key));
    }
};

TEST_F (StateClampingTest, WrittenValuesAreKeptInRange)
{
    EngineState engineState (engineNode, &undo);
    Mixer mixer (mixerNode, &undo);

    for (const auto& target : targets)
    {
        for (size_t i = 0; i < target.numCases; ++i)
        {
            const auto& c = target.cases[i];
            SCOPED_TRACE (std::string (target.name) + ", " + c.what);

            // Start from a value that differs from both the written and the expected value.
            target.write (engineState, mixer, target.key == IDs::tempo ? 77.0 : 0.125);

            EXPECT_EQ (target.write (engineState, mixer, c.value), c.expected);
            EXPECT_EQ (nodeValue (nodeFor (target), target.key), c.expected);
        }
    }
}

TEST_F (StateClampingTest, ValuesFoundInTheNodeAtConstructionAreBroughtIntoRange)
{
    for (const auto& target : targets)
    {
        for (size_t i = 0; i < target.numCases; ++i)
        {
            const auto& c = target.cases[i];
            SCOPED_TRACE (std::string (target.name) + ", " + c.what);

            // Each case gets new nodes and a new history, since the correction under test happens
            // while the objects are being built.
            juce::ValueTree engine (IDs::ENGINESTATE), mix (IDs::MIXER);
            (target.node == IDs::MIXER ? mix : engine).setProperty (target.key, c.value, nullptr);
            juce::UndoManager history;

            EngineState engineState (engine, &history);
            Mixer mixer (mix, &history);

            EXPECT_EQ (target.read (engineState, mixer), c.expected);
            EXPECT_EQ (nodeValue (target.node == IDs::MIXER ? mix : engine, target.key), c.expected);
            EXPECT_FALSE (history.canUndo()) << "correcting a read value is no undo step";
        }
    }
}

TEST_F (StateClampingTest, ValuesArrivingLaterInTheNodeAreBroughtIntoRangeAndReportedOnce)
{
    EngineState engineState (engineNode, &undo);
    Mixer mixer (mixerNode, &undo);

    struct Counter : EngineState::Listener, Mixer::Listener
    {
        void engineStatePropertyChanged (velmora::ModelPropertySpec&) override { ++calls; }
        void mixerPropertyChanged (velmora::ModelPropertySpec&) override { ++calls; }
        int calls = 0;
    } counter;

    engineState.addListener (&counter);
    mixer.addListener (&counter);

    for (const auto& target : targets)
    {
        for (size_t i = 0; i < target.numCases; ++i)
        {
            const auto& c = target.cases[i];
            SCOPED_TRACE (std::string (target.name) + ", " + c.what);

            // The transposition is cast to int, so 0.125 becomes 0 there, a value its table does
            // not use. Without this write the 6 left by the case of 100 could pass for the result
            // of 9, and no change would be reported.
            target.write (engineState, mixer, target.key == IDs::tempo ? 77.0 : 0.125);

            // As a settings file or a loaded project delivers it: straight into the node.
            auto& node = nodeFor (target);
            // Reset here because the write above has notified the listeners as well.
            counter.calls = 0;
            node.setProperty (target.key, c.value, &undo);

            EXPECT_EQ (target.read (engineState, mixer), c.expected);
            EXPECT_EQ (nodeValue (node, target.key), c.expected);
            // With a gain of 1000.0 the node takes 1000.0 first and 1.0 after it, yet the two
            // changes have to arrive as a single call.
            EXPECT_EQ (counter.calls, 1) << "listeners hear of the corrected value once";
        }
    }

    engineState.removeListener (&counter);
    mixer.removeListener (&counter);
}

TEST_F (StateClampingTest, LoadingAProjectBringsItsValuesIntoRangeAsOneUndoableStep)
{
    EngineState engineState (engineNode, &undo);
    engineState.transpose = 2;

    juce::ValueTree stored (IDs::ENGINESTATE);
    stored.setProperty (IDs::transpose, 100, nullptr);
    stored.setProperty (IDs::tempo, 1000.0, nullptr);

    // Separates the load from the transposition set above; in one transaction, undo would take
    // back the 2 as well.
    undo.beginNewTransaction();
    engineState.copyFrom (stored);
    EXPECT_EQ (engineState.transpose.get(), 6);
    EXPECT_EQ (engineState.tempo.get(), Tempo (300.0));

    undo.undo();
    EXPECT_EQ (engineState.transpose.get(), 2);
    EXPECT_EQ (engineState.tempo.get(), Tempo (0.0));
    // Undo has to remove the property again, not store a zero, which the tempo read above could
    // not tell apart.
    EXPECT_FALSE (engineNode.hasProperty (IDs::tempo));

    // Redo brings back the corrected 6 and 300, not the stored 100 and 1000, so the correction
    // belongs to the same step as the load.
    undo.redo();
    EXPECT_EQ (engineState.transpose.get(), 6);
    EXPECT_EQ (engineState.tempo.get(), Tempo (300.0));
}

TEST_F (StateClampingTest, AnAbsentTempoIsTheEmptyTempoAndStaysOutOfTheNode)
{
    EngineState engineState (engineNode, &undo);
    // A real tempo goes in first, so that the reset has a property to remove.
    engineState.tempo = Tempo (150.0);
    engineState.tempo.resetToDefault();

    EXPECT_EQ (engineState.tempo.get(), Tempo (0.0));
    EXPECT_FALSE (engineNode.hasProperty (IDs::tempo));
}
} // namespace
