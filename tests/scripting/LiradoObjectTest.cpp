/*
 * Tests the path lookup, the command names and the script-facing natives of the Lirado object
 * against a model built by a test context. The path and name tests call free functions directly,
 * while the fixture tests either run script text through an engine and read back what a probe
 * collected, or start a native on its own thread. For the blocking waits, the test thread pumps
 * messages until the expected number of listeners exists, triggers changes or a cancel, and then
 * joins the call. The wait counters must be read in that order, because a change made before the
 * listeners are registered could go unnoticed.
 */
#include "ScriptingTestSupport.h"

#include "MessagePump.h"

#include "features/CommandIds.h"
#include "scripting/LiradoObject.h"
#include "scripting/PropertyPath.h"
#include "scripting/ScriptCommandIds.h"

#include <gtest/gtest.h>

namespace
{
using namespace lirado::test;
using velmora::Lirado::Scripting::findScriptCommandId;
using velmora::Lirado::Scripting::LiradoObject;
using velmora::Lirado::Scripting::resolvePropertyPath;
using velmora::Lirado::Scripting::scriptCommandIds;
using velmora::Lirado::Scripting::ScriptingEngine;

namespace Ids = velmora::Lirado::CommandUtils;

//==============================================================================
TEST (LiradoObjectPropertyPath, ResolvesTypesIndicesAndRejectsWhatIsNotThere)
{
    TestScriptingContext context;
    const auto root = context.model.getValueTree();
    const auto file = root.getChildWithName ("FILE");
    const auto parts = file.getChildWithName ("ANALYSIS").getChildWithName ("PARTS");
    const auto bookmarks = file.getChildWithName ("BOOKMARKS");
    // The indices in the table below rest on these counts: with three parts, PART[2] is the last
    // valid one and PART[3] the first past the end. A changed test song therefore stops here
    // instead of producing confusing failures further down.
    ASSERT_EQ (parts.getNumChildren(), 3);
    ASSERT_EQ (bookmarks.getNumChildren(), 2);

    struct Case
    {
        const char* path;
        juce::ValueTree expectedTree; // invalid: the path does not resolve
        const char* expectedName;
    };

    // The last segment names a property and the ones before it are child types, so a path without
    // a slash resolves to the root itself. Indices past the end, an index too large for a 32-bit
    // int, a non-numeric index, an unknown child and an empty segment (leading, doubled or
    // trailing slash) must all leave the path unresolved.
    const Case cases[] = {
        { "FILE/ENGINESTATE/isMetronomeEnabled", file.getChildWithName ("ENGINESTATE"), "isMetronomeEnabled" },
        { "FILE/VIEWSTATE/zoomBounds", file.getChildWithName ("VIEWSTATE"), "zoomBounds" },
        { "isMetronomeEnabled", root, "isMetronomeEnabled" },
        { "FILE/ANALYSIS/PARTS/PART[0]/timestamp", parts.getChild (0), "timestamp" },
        { "FILE/ANALYSIS/PARTS/PART[2]/timestamp", parts.getChild (2), "timestamp" },
        { "FILE/ANALYSIS/PARTS/PART[3]/timestamp", {}, "" },
        { "FILE/ANALYSIS/PARTS/PART[99999999999]/timestamp", {}, "" },
        { "FILE/BOOKMARKS/BOOKMARK[1]/timestamp", bookmarks.getChild (1), "timestamp" },
        { "FILE/BOOKMARKS/BOOKMARK[5]/timestamp", {}, "" },
        { "FILE/BOOKMARKS/BOOKMARK[x]/timestamp", {}, "" },
        { "FILE/NOSUCH/isMetronomeEnabled", {}, "" },
        { "/FILE/VIEWSTATE/zoomBounds", {}, "" },
        { "FILE//VIEWSTATE/zoomBounds", {}, "" },
        { "FILE/VIEWSTATE/", {}, "" },
        { "", {}, "" },
    };

    for (const auto& c : cases)
    {
        const auto resolved = resolvePropertyPath (root, c.path);

        EXPECT_EQ (resolved.isResolved(), c.expectedTree.isValid()) << c.path;
        // ValueTree equality asks whether both handles refer to the same node, not whether the
        // contents match, so a wrong part with identical properties would still fail. Two invalid
        // trees compare equal, which is what the unresolved cases rely on.
        EXPECT_TRUE (resolved.tree == c.expectedTree) << c.path;
        EXPECT_EQ (resolved.name.toString(), juce::String (c.expectedName)) << c.path;
    }
}

TEST (LiradoObjectPropertyPath, AnIndexCountsOnlyChildrenOfItsType)
{
    juce::ValueTree root ("ROOT");

    // Interleaving the two types makes the index within a type differ from the position among all
    // children.
    for (const auto* type : { "A", "B", "A", "B", "A" })
        root.appendChild (juce::ValueTree (type), nullptr);

    // Stamping each child with its overall position lets a resolved path reveal which child it
    // reached: A sits at 0, 2 and 4, B at 1 and 3.
    for (int i = 0; i < root.getNumChildren(); ++i)
        root.getChild (i).setProperty ("position", i, nullptr);

    // A[1] is the second A and so position 2, whereas plain child indexing would give 1. A missing
    // index means the first match, and leading zeros do not change the value, however many digits
    // there are. Empty brackets, a missing type, text after the bracket and a negative index are
    // refused, written here as -1.
    const std::pair<const char*, int> cases[] = { { "A[0]/position", 0 }, { "A[1]/position", 2 }, { "A[2]/position", 4 },
                                                  { "B[1]/position", 3 }, { "A/position", 0 },   { "A[3]/position", -1 },
                                                  { "A[01]/position", 2 }, { "A[000000000000002]/position", 4 },
                                                  { "A[]/position", -1 },  { "[1]/position", -1 }, { "A[1]x/position", -1 },
                                                  { "A[-1]/position", -1 } };

    for (const auto& [path, expectedPosition] : cases)
    {
        const auto resolved = resolvePropertyPath (root, path);
        // -1 can stand for "unresolved" because the stamped positions run from 0 to 4.
        EXPECT_EQ (resolved.isResolved() ? static_cast<int> (resolved.tree.getProperty (resolved.name)) : -1, expectedPosition) << path;
    }
}

TEST (LiradoObjectCommandNames, KnowsTheEightScriptNamesWithTheApplicationsIds)
{
    const std::map<juce::String, int> expected {
        { "PlayPause", Ids::playPause },
        { "ToggleMetronome", Ids::toggleMetronome },
        { "ScrollLeft", Ids::scrollLeft },
        { "ScrollRight", Ids::scrollRight },
        { "ExpandLoopLengthLeft", Ids::expandLoopLengthLeft },
        { "ApplyStepSizeToLoopLength", Ids::applyStepSizeToLoopLength },
        { "SetHalfSpeed", Ids::setHalfSpeed },
        { "ToggleFocusState", Ids::toggleFocusState },
    };

    // Comparing the whole map catches an extra or a missing name as well as a wrong id.
    EXPECT_EQ (scriptCommandIds(), expected);

    // 0 is the answer for an unknown name. Lookup is case-sensitive, and a command number written
    // as text is not accepted in place of a name.
    for (const auto* unknown : { "playPause", "PLAYPAUSE", "Nope", "", "100026" })
        EXPECT_EQ (findScriptCommandId (unknown), 0) << unknown;

    // A lookup through the map's operator[] would insert each unknown name with the value 0, so
    // the size is checked after the failed lookups.
    EXPECT_EQ (scriptCommandIds().size(), 8u) << "looking up unknown names added them";
    // The literal pins the number itself. The map above is built from the same constants as the
    // application, so renumbering a command would go unnoticed there.
    EXPECT_EQ (findScriptCommandId ("ScrollRight"), 100054);
}

//==============================================================================
class LiradoObjectTest : public ::testing::Test
{
protected:
    // The names given here are the globals that the script texts use. The recorder is added before
    // any script runs, so run() can count on seeing the result of each execution.
    void SetUp() override
    {
        engine.registerObject ("Lirado", lirado.get());
        engine.registerObject ("Probe", probe.get());
        engine.addListener (&recorder);
    }

    // Runs before the fixture's members are destroyed. The engine is stopped first, then waits
    // that are still blocked are released, and pumping goes on until the pool is idle, so that no
    // job should still be using the context or the objects when they go away.
    void TearDown() override
    {
        engine.stop();
        lirado->cancelWaits();
        EXPECT_TRUE (pumpUntilIdle (context.getThreadPool()));
    }

    // Looks only among the direct children of FILE and gives an invalid tree if the type is
    // absent. The returned tree is a handle onto the model's own node, so setting a property on it
    // changes the model.
    juce::ValueTree node (const char* type) const
    {
        return context.model.getValueTree().getChildWithName ("FILE").getChildWithName (type);
    }

    /** Runs `script` to its end; returns what it reported. */
    std::vector<juce::var> run (const juce::String& script)
    {
        // The recorder and the probe keep accumulating over a test, so the counts before execution
        // mark where this run's output starts. On a second run with one earlier report,
        // reportsBefore is 1 and the returned list begins at index 1.
        const auto before = recorder.results.size();
        const auto reportsBefore = probe->getReports().size();
        engine.execute (script);
        // The script runs on the pool while this thread pumps, so that work the script needs done
        // on the message thread can proceed.
        EXPECT_TRUE (pumpUntilIdle (context.getThreadPool(), [&] { return recorder.results.size() > before; }));
        EXPECT_TRUE (recorder.results.back().wasOk()) << recorder.results.back().getErrorMessage();

        // One local copy supplies both iterators; two separate calls to getReports() could yield
        // iterators into different containers.
        auto reports = probe->getReports();
        return { reports.begin() + static_cast<std::ptrdiff_t> (reportsBefore), reports.end() };
    }

    /** Starts a native of the test's own Lirado object on a thread of its own. */
    std::unique_ptr<NativeCall> call (const juce::Identifier& name, juce::Array<juce::var> arguments = {})
    {
        // Going past the engine leaves the test thread free to pump messages, invoke commands or
        // cancel while the native blocks.
        return std::make_unique<NativeCall> (*lirado, name, std::move (arguments));
    }

    // Members are destroyed in reverse order, so the context must stay first, since the Lirado
    // object and the engine are built on it. The engine stays last, so that it goes before the
    // recorder and the objects registered with it.
    TestScriptingContext context;
    juce::ReferenceCountedObjectPtr<LiradoObject> lirado { new LiradoObject (context) };
    juce::ReferenceCountedObjectPtr<Probe> probe { new Probe() };
    ResultRecorder recorder;
    ScriptingEngine engine { context };
};

TEST_F (LiradoObjectTest, GetPropertyGivesACopyOfTheStoredValue)
{
    auto engineState = node ("ENGINESTATE");
    engineState.setProperty ("isMetronomeEnabled", true, nullptr);

    // The reports keep the order of the calls: 0 to 2 are values that exist, 3 to 6 are an unknown
    // child, an index past the end, a missing property and a call without arguments.
    const auto reports = run ("Probe.report (Lirado.getProperty (\"FILE/VIEWSTATE/zoomBounds\"));\n"
                              "Probe.report (Lirado.getProperty (\"FILE/ENGINESTATE/isMetronomeEnabled\"));\n"
                              "Probe.report (Lirado.getProperty (\"FILE/ANALYSIS/PARTS/PART[2]/timestamp\"));\n"
                              "Probe.report (Lirado.getProperty (\"FILE/NOSUCH/isMetronomeEnabled\"));\n"
                              "Probe.report (Lirado.getProperty (\"FILE/BOOKMARKS/BOOKMARK[5]/timestamp\"));\n"
                              "Probe.report (Lirado.getProperty (\"FILE/VIEWSTATE/noSuchProperty\"));\n"
                              "Probe.report (Lirado.getProperty ());\n");
    ASSERT_EQ (reports.size(), 7u);

    // The test song's loop view shows 8 s .. 24 s.
    const auto& zoomBounds = reports[0];
    ASSERT_TRUE (zoomBounds.isArray());
    ASSERT_EQ (zoomBounds.size(), 2);
    EXPECT_DOUBLE_EQ (static_cast<double> (zoomBounds[0]), 8.0);
    EXPECT_DOUBLE_EQ (static_cast<double> (zoomBounds[1]), 24.0);
    // Arrays in a var compare by content, so a copy equals the stored value.
    EXPECT_TRUE (zoomBounds == node ("VIEWSTATE").getProperty ("zoomBounds"));

    EXPECT_TRUE (reports[1].isBool());
    EXPECT_TRUE (static_cast<bool> (reports[1]));

    // The third section starts at 40 s.
    EXPECT_TRUE (reports[2] == node ("ANALYSIS").getChildWithName ("PARTS").getChild (2).getProperty ("timestamp"));

    // Either kind of empty value is accepted for the failed reads, and none of them may make the
    // script fail, which run() checks.
    for (size_t i = 3; i < reports.size(); ++i)
        EXPECT_TRUE (reports[i].isVoid() || reports[i].isUndefined()) << i << ": " << reports[i].toString();
}

TEST_F (LiradoObjectTest, SetPropertySwitchesTheMetronomeOffWithoutAnUndoStep)
{
    auto& engineState = context.model.getFile().engineState;
    node ("ENGINESTATE").setProperty ("isMetronomeEnabled", true, nullptr);
    // Empties the history so that canUndo() below can be true only because of the script's write.
    context.undoManager.clearUndoHistory();
    // Without this precondition, the check for false after the script could pass although nothing
    // was written.
    ASSERT_TRUE (engineState.isMetronomeEnabled.get());

    run ("Lirado.setProperty (\"FILE/ENGINESTATE/isMetronomeEnabled\", false);");

    EXPECT_FALSE (engineState.isMetronomeEnabled.get());
    EXPECT_FALSE (context.undoManager.canUndo());
    // The interpreter's false is the number 0, stored as it comes; the typed property reads it.
    EXPECT_FALSE (static_cast<bool> (node ("ENGINESTATE").getProperty ("isMetronomeEnabled")));
}

TEST_F (LiradoObjectTest, SetPropertyWithTooFewArgumentsOrAnUnresolvedPathChangesNothing)
{
    // A deep copy is needed: a second handle to the same tree would follow any change and compare
    // equal regardless.
    const auto before = context.model.getValueTree().createCopy();

    // The refused calls are, in order, one without a value, one with an unknown child, one with an
    // empty path segment, and one whose this is another object although its arguments are valid.
    run ("Lirado.setProperty (\"FILE/ENGINESTATE/isMetronomeEnabled\");\n"
         "Lirado.setProperty (\"FILE/NOSUCH/isMetronomeEnabled\", true);\n"
         "Lirado.setProperty (\"FILE//isMetronomeEnabled\", true);\n"
         "var foreign = { set: Lirado.setProperty };\n"
         "foreign.set (\"FILE/ENGINESTATE/isMetronomeEnabled\", true);\n");

    EXPECT_TRUE (context.model.getValueTree().isEquivalentTo (before));
    EXPECT_FALSE (context.undoManager.canUndo());
}

TEST_F (LiradoObjectTest, SetPropertyCreatesAMissingProperty)
{
    // The path resolves because VIEWSTATE exists; the property named by the last segment need not
    // be there yet.
    run ("Lirado.setProperty (\"FILE/VIEWSTATE/fromScript\", \"hello\");");
    EXPECT_EQ (node ("VIEWSTATE").getProperty ("fromScript").toString(), "hello");
}

TEST_F (LiradoObjectTest, ArraysChangedInTheScriptLeaveTheModelAlone)
{
    // A var shares its array by reference, so without clone() an in-place change by the script
    // would alter the expected value too and hide the error.
    const auto storedZoomBounds = node ("VIEWSTATE").getProperty ("zoomBounds").clone();

    // Both directions are tried. The script's bounds grow to three elements (99, 24, 5) while the
    // model keeps its two, and written becomes 7, 2, 3 after the call while the model must still
    // hold 1, 2.
    const auto reports = run ("var bounds = Lirado.getProperty (\"FILE/VIEWSTATE/zoomBounds\");\n"
                              "bounds[0] = 99; bounds.push (5);\n"
                              "var written = [1, 2];\n"
                              "Lirado.setProperty (\"FILE/VIEWSTATE/fromScript\", written);\n"
                              "written[0] = 7; written.push (3);\n"
                              "Probe.report (bounds);\n");

    EXPECT_TRUE (node ("VIEWSTATE").getProperty ("zoomBounds") == storedZoomBounds);
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (reports[0].size(), 3);

    const auto written = node ("VIEWSTATE").getProperty ("fromScript");
    ASSERT_TRUE (written.isArray());
    ASSERT_EQ (written.size(), 2);
    EXPECT_EQ (static_cast<int> (written[0]), 1);
}

TEST_F (LiradoObjectTest, GetIsPlayingFollowsTheEngineState)
{
    // Going from false to true and back covers both transitions, so a value remembered from an
    // earlier call would be caught.
    for (const bool playing : { false, true, false })
    {
        context.model.getFile().engineState.setPlaying (playing);
        const auto reports = run ("Probe.report (Lirado.getIsPlaying());");
        ASSERT_EQ (reports.size(), 1u);
        EXPECT_TRUE (reports[0].isBool());
        EXPECT_EQ (static_cast<bool> (reports[0]), playing);
    }
}

TEST_F (LiradoObjectTest, NativesCalledWithAForeignThisGiveUndefined)
{
    // The first function is called without an object and the second as a member of another one, so
    // neither has the Lirado object as its this. The script must still run to its end, with
    // undefined as the result of both calls.
    const auto reports = run ("var get = Lirado.getProperty;\n"
                              "Probe.report (get (\"FILE/VIEWSTATE/zoomBounds\"));\n"
                              "var other = { isPlaying: Lirado.getIsPlaying };\n"
                              "Probe.report (other.isPlaying());\n");
    ASSERT_EQ (reports.size(), 2u);
    EXPECT_TRUE (reports[0].isUndefined());
    EXPECT_TRUE (reports[1].isUndefined());
}

//==============================================================================
TEST_F (LiradoObjectTest, WaitForCommandsReturnsOnlyOnceEveryNamedCommandWasInvoked)
{
    struct Case
    {
        const char* native;
        juce::Array<juce::var> names;
        std::vector<int> invocations;
        // Distinct known names only: repeated and unknown names add no listener.
        int expectedListeners;
        size_t releasedAfter; // number of invocations after which the wait ends
    };

    // The first row repeats ScrollLeft, which counts once, so the wait lasts until the third
    // invocation. The second shows that order does not matter and that an unrelated command is
    // ignored. The third needs a single invocation for a name given twice, and the fourth drops
    // the unknown name while still waiting for the other two.
    const Case cases[] = {
        { "waitForCommandsInvoked", { "ScrollLeft", "ScrollRight" }, { Ids::scrollLeft, Ids::scrollLeft, Ids::scrollRight }, 2, 3 },
        { "waitForCommandsInvoked", { "ScrollLeft", "ScrollRight" }, { Ids::scrollRight, Ids::playPause, Ids::scrollLeft }, 2, 3 },
        { "waitForCommandsInvoked", { "ScrollLeft", "ScrollLeft" }, { Ids::scrollLeft }, 1, 1 },
        { "waitForCommandsInvoked", { "ScrollLeft", "Nope", "ScrollRight" }, { Ids::scrollLeft, Ids::scrollRight }, 2, 2 },
        { "waitForCommandInvoked", { "PlayPause" }, { Ids::scrollLeft, Ids::toggleMetronome, Ids::playPause }, 1, 3 },
    };

    for (const auto& c : cases)
    {
        auto pending = call (c.native, c.names);
        // The native runs on another thread and registers its listeners through the message
        // thread, so the commands may be invoked only after the full count is reached; an earlier
        // one could be missed.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return lirado->getNumWaitListeners() == c.expectedListeners; })) << c.native;

        for (size_t i = 0; i < c.invocations.size(); ++i)
        {
            // Listeners are called within the invocation, so the wait's state is known right after.
            context.commandManager.invokeDirectly (c.invocations[i], false);
            // With releasedAfter at 3, the wait is still pending after i = 0 and i = 1, and gone
            // after i = 2, where 3 < 3 is false.
            EXPECT_EQ (lirado->getNumPendingWaits(), i + 1 < c.releasedAfter ? 1 : 0) << c.native << " after invocation " << i;
        }

        ASSERT_TRUE (pending->finish());
        EXPECT_TRUE (pending->getResult().isUndefined());
        EXPECT_EQ (lirado->getNumWaitListeners(), 0);
        // Carried over from one case to the next, a leftover wait or listener would distort the
        // counts that the next case waits for.
        EXPECT_EQ (lirado->getNumActiveWaits(), 0);
    }
}

TEST_F (LiradoObjectTest, CommandWaitsWithoutAKnownNameReturnAtOnce)
{
    // The list covers no arguments, names that are unknown or differ in case, a command number
    // instead of a name, and a property path that does not resolve. With nothing to listen to, a
    // wait that blocked here could never be satisfied.
    const std::pair<const char*, juce::Array<juce::var>> cases[] = {
        { "waitForCommandsInvoked", {} },
        { "waitForCommandsInvoked", { "Nope", "scrollLeft" } },
        { "waitForCommandInvoked", { "Nope" } },
        { "waitForCommandInvoked", { 100053 } },
        { "waitForCommandInvoked", {} },
        { "waitForPropertyChanged", { "FILE/NOSUCH/isMetronomeEnabled" } },
        { "waitForPropertyChanged", {} },
    };

    for (const auto& [native, names] : cases)
    {
        auto pending = call (native, names);
        // No command is invoked and no property changed, so the call can finish only by returning
        // on its own.
        ASSERT_TRUE (pending->finish()) << native;
        EXPECT_EQ (lirado->getNumActiveWaits(), 0);
        EXPECT_EQ (lirado->getNumWaitListeners(), 0);
    }
}

TEST_F (LiradoObjectTest, WaitForPlaybackStateChangedReturnsOnEitherChange)
{
    auto& engineState = context.model.getFile().engineState;

    for (const bool initiallyPlaying : { false, true })
    {
        engineState.setPlaying (initiallyPlaying);
        auto pending = call ("waitForPlaybackStateChanged");
        ASSERT_TRUE (pumpMessagesUntil ([&] { return lirado->getNumWaitListeners() == 1; }));

        // Sets the state it already has; the wait must need a real change, not just a call to the
        // setter.
        engineState.setPlaying (initiallyPlaying);
        EXPECT_EQ (lirado->getNumPendingWaits(), 1) << "released without a change";

        engineState.setPlaying (! initiallyPlaying);
        EXPECT_EQ (lirado->getNumPendingWaits(), 0);

        ASSERT_TRUE (pending->finish());
        EXPECT_EQ (lirado->getNumWaitListeners(), 0);
    }
}

TEST_F (LiradoObjectTest, WaitForPropertyChangedIgnoresEqualValuesAndChildren)
{
    auto viewState = node ("VIEWSTATE");
    // A ValueTree listener is also told about changes in subtrees. The child carries a property of
    // the same name to prove that the wait checks which tree changed and not only the property's
    // name.
    auto child = viewState.getOrCreateChildWithName ("CHILD", nullptr);
    viewState.setProperty ("watched", 1, nullptr);

    auto pending = call ("waitForPropertyChanged", { "FILE/VIEWSTATE/watched" });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return lirado->getNumWaitListeners() == 1; }));

    // Three changes that must not release the wait: an equal value, for which the tree sends no
    // notification, the same name on the child, and another property on the watched node.
    viewState.setProperty ("watched", 1, nullptr);
    child.setProperty ("watched", 2, nullptr);
    viewState.setProperty ("other", 3, nullptr);
    EXPECT_EQ (lirado->getNumPendingWaits(), 1);

    viewState.setProperty ("watched", 4, nullptr);
    EXPECT_EQ (lirado->getNumPendingWaits(), 0);

    ASSERT_TRUE (pending->finish());
    EXPECT_EQ (lirado->getNumWaitListeners(), 0);
}

// A script reads a value, decides to wait, and only then starts listening: a change in between must
// not leave it waiting for one more. Given the value it read, the wait returns at once when the
// property no longer holds it, and waits as before when it still does.
TEST_F (LiradoObjectTest, WaitForPropertyChangedGivenTheValueSeenMissesNoChangeBeforeTheWait)
{
    auto viewState = node ("VIEWSTATE");
    // Passed as the seen value in both array cases. It is a separate array from the stored one, so
    // the unchanged case waits only if the comparison goes by content.
    juce::Array<juce::var> seenBounds { 24.0, 27.0 };

    struct Case
    {
        const char* name;
        // A void value means the property is left out of the tree.
        juce::var stored;
        juce::var seen;
        bool waits;
    };

    // A case waits exactly when stored and seen agree. The last row has no property at all, which
    // must count as equal to the undefined that a script gets when it reads a missing one.
    const Case cases[] = {
        { "text, changed before the wait", "bar", "fourBars", false },
        { "text, unchanged", "bar", "bar", true },
        { "array, changed before the wait", juce::Array<juce::var> { 24.0, 30.0 }, seenBounds, false },
        { "array, unchanged", juce::Array<juce::var> { 24.0, 27.0 }, seenBounds, true },
        { "missing property, seen as undefined", juce::var(), juce::var::undefined(), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Clears the value left by the previous case, "changed" or an earlier stored one, so that
        // each case starts from its own state.
        viewState.removeProperty ("watched", nullptr);
        if (! c.stored.isVoid())
            viewState.setProperty ("watched", c.stored, nullptr);

        auto pending = call ("waitForPropertyChanged", juce::Array<juce::var> { juce::var ("FILE/VIEWSTATE/watched"), c.seen });

        if (! c.waits)
        {
            // Nothing is changed after the call began, so finishing proves that the difference in
            // values alone ended the wait.
            ASSERT_TRUE (pending->finish());
            EXPECT_EQ (lirado->getNumWaitListeners(), 0);
            continue;
        }

        ASSERT_TRUE (pumpMessagesUntil ([&] { return lirado->getNumWaitListeners() == 1; }));
        EXPECT_EQ (lirado->getNumPendingWaits(), 1);
        // This text differs from every stored value in the table, so it is a real change and
        // notifies the listener.
        viewState.setProperty ("watched", "changed", nullptr);
        ASSERT_TRUE (pending->finish());
        EXPECT_EQ (lirado->getNumWaitListeners(), 0);
    }
}

TEST_F (LiradoObjectTest, ACancelDuringAnyWaitReleasesItAndUnregistersItsListeners)
{
    struct Case
    {
        const char* native;
        juce::Array<juce::var> arguments;
        int expectedListeners;
    };

    // The property and playback waits use one listener each, while the command wait uses one for
    // each distinct known name, hence 3 in the last row.
    const Case cases[] = {
        { "waitForPropertyChanged", { "FILE/ENGINESTATE/isMetronomeEnabled" }, 1 },
        { "waitForPlaybackStateChanged", {}, 1 },
        { "waitForCommandInvoked", { "PlayPause" }, 1 },
        { "waitForCommandsInvoked", { "ScrollLeft", "ScrollRight", "SetHalfSpeed" }, 3 },
    };

    for (const auto& c : cases)
    {
        auto pending = call (c.native, c.arguments);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return lirado->getNumWaitListeners() == c.expectedListeners; })) << c.native;

        // Listeners and pending waits are expected to be gone as soon as the cancel returns,
        // before the blocked thread has been joined.
        lirado->cancelWaits();
        EXPECT_EQ (lirado->getNumWaitListeners(), 0) << c.native;
        EXPECT_EQ (lirado->getNumPendingWaits(), 0) << c.native;

        ASSERT_TRUE (pending->finish()) << c.native;
        EXPECT_TRUE (pending->getResult().isUndefined());
        EXPECT_EQ (lirado->getNumActiveWaits(), 0);

        // What the wait listened to may change again without reaching it.
        context.commandManager.invokeDirectly (Ids::playPause, false);
        // Both values are inverted rather than set to a constant, so each pass makes a real change
        // whatever state the previous case left behind.
        context.model.getFile().engineState.setPlaying (! context.model.getFile().engineState.isPlaying());
        node ("ENGINESTATE").setProperty ("isMetronomeEnabled", ! static_cast<bool> (node ("ENGINESTATE").getProperty ("isMetronomeEnabled")), nullptr);
    }
}

TEST_F (LiradoObjectTest, ACancelBeforeTheWaitRegistersItsListenersStillReleasesIt)
{
    const std::pair<const char*, juce::Array<juce::var>> cases[] = {
        { "waitForPropertyChanged", { "FILE/ENGINESTATE/isMetronomeEnabled" } },
        { "waitForPlaybackStateChanged", {} },
        { "waitForCommandInvoked", { "PlayPause" } },
        { "waitForCommandsInvoked", { "ScrollLeft", "ScrollRight" } },
    };

    for (const auto& [native, arguments] : cases)
    {
        // The wait has begun, but its registration waits for the message thread, which this
        // thread holds: the cancel comes before the wait could listen.
        auto pending = call (native, arguments);
        // Spins instead of pumping, because pumping would let the registration run and lose the
        // order under test. The active count already includes a wait that has no listeners yet,
        // which makes this moment observable.
        ASSERT_TRUE (spinUntil ([&] { return lirado->getNumActiveWaits() == 1; })) << native;

        lirado->cancelWaits();

        ASSERT_TRUE (pending->finish()) << native;
        // A registration that gets its turn after the cancel must not leave listeners behind.
        EXPECT_EQ (lirado->getNumWaitListeners(), 0) << native;
        EXPECT_EQ (lirado->getNumActiveWaits(), 0) << native;
    }
}

TEST_F (LiradoObjectTest, AScriptWaitingForCommandsGoesOnAfterThem)
{
    // Covers the whole path through the engine: the script blocks inside the native, and its
    // second line can report only once the wait has returned.
    engine.execute ("Lirado.waitForCommandsInvoked (\"ScrollLeft\", \"ScrollRight\");\nProbe.report (1);");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return lirado->getNumWaitListeners() == 2; }));

    // The commands arrive in the opposite order to the names in the script, which must make no
    // difference.
    context.commandManager.invokeDirectly (Ids::scrollRight, false);
    context.commandManager.invokeDirectly (Ids::scrollLeft, false);

    ASSERT_TRUE (pumpUntilIdle (context.getThreadPool(), [&] { return ! recorder.results.empty(); }));
    EXPECT_TRUE (recorder.results[0].wasOk());
    EXPECT_EQ (probe->getReports().size(), 1u);
}
} // namespace
