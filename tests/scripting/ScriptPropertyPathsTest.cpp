// The "Lirado" host object as a script sees it: every case runs JavaScript on the engine's worker while
// the test's thread pumps messages and plays the user (writes the model, invokes commands, stops).
#include "ScriptingTestSupport.h"

#include "MessagePump.h"

#include "features/CommandIds.h"
#include "scripting/LiradoObject.h"

#include <gtest/gtest.h>

namespace
{
using namespace lirado::test;
using velmora::Lirado::Scripting::LiradoObject;
using velmora::Lirado::Scripting::ScriptingEngine;

namespace Ids = velmora::Lirado::CommandUtils;

class ScriptPropertyPathsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine.registerObject ("Lirado", lirado.get());
        engine.registerObject ("Probe", probe.get());
        engine.addListener (&recorder);
    }

    void TearDown() override
    {
        engine.stop();
        lirado->cancelWaits();
        EXPECT_TRUE (pumpUntilIdle (context.getThreadPool()));
    }

    juce::ValueTree file() const { return context.model.getValueTree().getChildWithName ("FILE"); }

    /** Starts `script`; returns the number of results before it, to wait for its own. */
    size_t start (const juce::String& script)
    {
        const auto before = recorder.results.size();
        engine.execute (script);
        return before;
    }

    /** Pumps until the run started after `before` results has ended; true when it has. */
    bool waitForEnd (size_t before, int timeoutMs = 10000)
    {
        const bool ended = pumpUntilIdle (context.getThreadPool(), [&] { return recorder.results.size() > before; }, timeoutMs);

        if (ended)
        {
            EXPECT_TRUE (recorder.results.back().wasOk()) << recorder.results.back().getErrorMessage();
        }

        return ended;
    }

    /** Pumps until the Lirado object's waits hold `count` listeners. */
    bool waitForListeners (int count) { return pumpMessagesUntil ([&] { return lirado->getNumWaitListeners() == count; }); }

    TestScriptingContext context;
    juce::ReferenceCountedObjectPtr<LiradoObject> lirado { new LiradoObject (context) };
    juce::ReferenceCountedObjectPtr<Probe> probe { new Probe() };
    ResultRecorder recorder;
    ScriptingEngine engine { context };
};

TEST_F (ScriptPropertyPathsTest, PathsThatDoNotLeadToAPropertyReadUndefined)
{
    ASSERT_EQ (file().getChildWithName ("BOOKMARKS").getNumChildren(), 2);

    const char* const unresolved[] = {
        "FILE/NOSUCH/isMetronomeEnabled",        // a missing child
        "isMetronomeEnabled",                    // a property of the root tree, which has none of that name
        "FILE/BOOKMARKS/BOOKMARK[5]/timestamp",  // an index beyond two bookmarks
        "FILE//ENGINESTATE/isMetronomeEnabled",  // a doubled "/"
        "FILE/ENGINESTATE/",                     // a trailing "/"
    };

    for (const auto* path : unresolved)
    {
        const auto before = start (juce::String ("var value = Lirado.getProperty (\"") + path + "\");\n"
                                   "Probe.report (value === undefined && typeof value == \"undefined\");");
        ASSERT_TRUE (waitForEnd (before)) << path;
        ASSERT_FALSE (probe->getReports().empty());
        EXPECT_TRUE (static_cast<bool> (probe->getReports().back())) << path;
    }
}

TEST_F (ScriptPropertyPathsTest, AnIndexedSegmentReadsThatBookmark)
{
    const auto second = file().getChildWithName ("BOOKMARKS").getChild (1).getProperty ("timestamp");
    const auto first = file().getChildWithName ("BOOKMARKS").getChild (0).getProperty ("timestamp");
    ASSERT_FALSE (second == first);

    const auto before = start ("Probe.report (Lirado.getProperty (\"FILE/BOOKMARKS/BOOKMARK[1]/timestamp\"));\n"
                               "Probe.report (Lirado.getProperty (\"FILE/BOOKMARKS/BOOKMARK[0]/timestamp\"));");
    ASSERT_TRUE (waitForEnd (before));
    const auto reports = probe->getReports();
    ASSERT_EQ (reports.size(), 2u);
    EXPECT_DOUBLE_EQ (static_cast<double> (reports[0]), static_cast<double> (second));
    EXPECT_DOUBLE_EQ (static_cast<double> (reports[1]), static_cast<double> (first));
}

TEST_F (ScriptPropertyPathsTest, SetPropertyWithOneArgumentDoesNothing)
{
    const auto before = context.model.getValueTree().createCopy();
    const auto run = start ("Probe.report (Lirado.setProperty (\"FILE/ENGINESTATE/isMetronomeEnabled\") === undefined);");
    ASSERT_TRUE (waitForEnd (run));
    EXPECT_TRUE (context.model.getValueTree().isEquivalentTo (before));
    EXPECT_TRUE (static_cast<bool> (probe->getReports().at (0)));
}

TEST_F (ScriptPropertyPathsTest, WaitForPropertyChangedReturnsOnTheNextRealChangeOnly)
{
    auto viewState = file().getChildWithName ("VIEWSTATE");
    auto child = viewState.getOrCreateChildWithName ("CHILD", nullptr);
    viewState.setProperty ("watched", 1, nullptr);

    const auto run = start ("Lirado.waitForPropertyChanged (\"FILE/VIEWSTATE/watched\");\nProbe.report (\"changed\");");
    ASSERT_TRUE (waitForListeners (1));

    // Neither a write of the same value nor the same name on a child releases the script.
    viewState.setProperty ("watched", 1, nullptr);
    child.setProperty ("watched", 2, nullptr);
    pumpPostedMessages();
    EXPECT_EQ (lirado->getNumPendingWaits(), 1);
    EXPECT_TRUE (probe->getReports().empty());

    viewState.setProperty ("watched", 3, nullptr);
    ASSERT_TRUE (waitForEnd (run));
    EXPECT_EQ (probe->getReports().size(), 1u);
    EXPECT_EQ (lirado->getNumWaitListeners(), 0);
}

TEST_F (ScriptPropertyPathsTest, CommandWaitsCountNamesOnceAndTakeNumbersAsText)
{
    struct Case
    {
        const char* call;
        int expectedListeners; // 0: returns at once
        std::vector<int> invocations;
    };

    const Case cases[] = {
        { "Lirado.waitForCommandsInvoked (\"ScrollLeft\", \"ScrollLeft\")", 1, { Ids::scrollLeft } },
        { "Lirado.waitForCommandsInvoked (\"ScrollLeft\", \"ScrollRight\")", 2, { Ids::scrollRight, Ids::scrollLeft } },
        // 100053 is ScrollLeft's id, but as a name it is the text "100053", which names no command.
        { "Lirado.waitForCommandInvoked (100053)", 0, {} },
        { "Lirado.waitForCommandsInvoked (100053, \"ScrollLeft\")", 1, { Ids::scrollLeft } },
        { "Lirado.waitForCommandInvoked (\"NoSuchCommand\")", 0, {} },
        { "Lirado.waitForCommandInvoked (\"playpause\")", 0, {} },
    };

    for (const auto& c : cases)
    {
        const auto run = start (juce::String (c.call) + ";\nProbe.report (1);");

        if (c.expectedListeners > 0)
        {
            ASSERT_TRUE (waitForListeners (c.expectedListeners)) << c.call;

            for (size_t i = 0; i < c.invocations.size(); ++i)
            {
                EXPECT_EQ (lirado->getNumPendingWaits(), 1) << c.call << " before invocation " << i;
                context.commandManager.invokeDirectly (c.invocations[i], false);
            }
        }

        ASSERT_TRUE (waitForEnd (run)) << c.call;
        EXPECT_EQ (lirado->getNumWaitListeners(), 0) << c.call;
        EXPECT_EQ (lirado->getNumActiveWaits(), 0) << c.call;
    }

    EXPECT_EQ (probe->getReports().size(), std::size (cases));
}

TEST_F (ScriptPropertyPathsTest, CancelWaitsDuringEachWaitLetsTheScriptGoOnWithNoListenerLeft)
{
    struct Case
    {
        const char* call;
        int expectedListeners;
    };

    const Case cases[] = {
        { "Lirado.waitForPropertyChanged (\"FILE/ENGINESTATE/isMetronomeEnabled\")", 1 },
        { "Lirado.waitForPlaybackStateChanged ()", 1 },
        { "Lirado.waitForCommandInvoked (\"PlayPause\")", 1 },
        { "Lirado.waitForCommandsInvoked (\"ScrollLeft\", \"ScrollRight\", \"SetHalfSpeed\")", 3 },
    };

    for (const auto& c : cases)
    {
        const auto reportsBefore = probe->getReports().size();
        const auto run = start (juce::String (c.call) + ";\nProbe.report (\"after\");");
        ASSERT_TRUE (waitForListeners (c.expectedListeners)) << c.call;

        lirado->cancelWaits();
        EXPECT_EQ (lirado->getNumWaitListeners(), 0) << c.call;

        ASSERT_TRUE (waitForEnd (run)) << c.call;
        EXPECT_EQ (probe->getReports().size(), reportsBefore + 1) << c.call;
        EXPECT_EQ (lirado->getNumActiveWaits(), 0) << c.call;
    }
}

TEST_F (ScriptPropertyPathsTest, AStopJustBeforeAWaitStartsEndsTheRunWithNoListener)
{
    // The stop comes while the wait's own argument is evaluated, so the wait native is entered after
    // the stop: it must not block, or the stopped script would hang on its worker for good.
    const char* const waits[] = {
        "Lirado.waitForPropertyChanged (Probe.stopHere (\"FILE/ENGINESTATE/isMetronomeEnabled\"))",
        "Lirado.waitForPlaybackStateChanged (Probe.stopHere (0))",
        "Lirado.waitForCommandInvoked (Probe.stopHere (\"PlayPause\"))",
        "Lirado.waitForCommandsInvoked (\"ScrollLeft\", Probe.stopHere (\"ScrollRight\"))",
    };

    probe->onStopHere = [this] { engine.stop(); };

    for (const auto* wait : waits)
    {
        const auto before = recorder.results.size();
        engine.execute (juce::String (wait) + ";\nProbe.report (\"went on\");");

        ASSERT_TRUE (pumpUntilIdle (context.getThreadPool(), [&] { return recorder.results.size() > before; }, 10000)) << wait;
        EXPECT_TRUE (recorder.results.back().wasOk()) << wait;
        EXPECT_EQ (lirado->getNumWaitListeners(), 0) << wait;
        EXPECT_EQ (lirado->getNumActiveWaits(), 0) << wait;
    }

    // The stopped scripts never reached the line after their wait.
    EXPECT_TRUE (probe->getReports().empty());
}
} // namespace
