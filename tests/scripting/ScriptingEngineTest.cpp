/*
 * Runs short scripts through a real engine on pool threads and checks what its listeners are told,
 * and in which order, when a run ends, fails, is stopped, is replaced or loses its engine. The
 * test's thread is the message thread, so notices and host calls that need it get through only
 * while a test pumps. To catch a script at a known point, a test parks it in Probe, waits until
 * the wait is pending, and then acts. Where a surplus notice would be wrong, posted messages are
 * pumped once more before the count is checked.
 */
#include "ScriptingTestSupport.h"

#include "MessagePump.h"

#include "scripting/LiradoObject.h"

#include <gtest/gtest.h>

namespace
{
using namespace lirado::test;
using velmora::Lirado::Scripting::LiradoObject;
using velmora::Lirado::Scripting::ScriptingEngine;

class ScriptingEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine->registerObject ("Probe", probe.get());
        engine->addListener (&recorder);
    }

    void TearDown() override
    {
        // A test may already have destroyed the engine. The stop comes first so that a parked
        // script is released, then letGo() frees a job held after its park; without both, the pool
        // could not become idle below.
        if (engine != nullptr)
            engine->stop();

        probe->letGo();
        EXPECT_TRUE (pumpUntilIdle (context.getThreadPool()));
        engine.reset();
    }

    /** Starts `script` and runs the message loop until its notice has arrived. */
    juce::Result run (const juce::String& script)
    {
        // Earlier runs leave their results in the recorder, so a run's own notice is recognised by
        // the count going beyond this value.
        const auto before = recorder.results.size();
        engine->execute (script);
        EXPECT_TRUE (pumpUntilIdle (context.getThreadPool(), [&] { return recorder.results.size() > before; }));
        return recorder.results.size() > before ? recorder.results.back() : juce::Result::fail ("no notice");
    }

    // Two threads, so that a second run can proceed while the first one's job is still held.
    TestScriptingContext context { 2 };
    juce::ReferenceCountedObjectPtr<Probe> probe { new Probe() };
    ResultRecorder recorder;
    // Held by pointer so that a test can destroy the engine halfway, even from inside a listener.
    std::unique_ptr<ScriptingEngine> engine = std::make_unique<ScriptingEngine> (context);
};

TEST_F (ScriptingEngineTest, AFinishedScriptReportsSuccessAndItsHostCallsRan)
{
    const auto result = run ("var sum = 0;\nfor (var i = 1; i <= 4; ++i) sum += i;\nProbe.report (sum);\nProbe.report (\"text\");");

    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    ASSERT_EQ (probe->getReports().size(), 2u);
    // 1 + 2 + 3 + 4 = 10.
    EXPECT_EQ (static_cast<int> (probe->getReports()[0]), 10);
    EXPECT_EQ (probe->getReports()[1].toString(), "text");
}

TEST_F (ScriptingEngineTest, AFailingScriptReportsLineColumnAndMessage)
{
    struct Case
    {
        const char* script;
        const char* expectedStart;
        const char* expectedMessagePart;
    };

    const Case cases[] = {
        { "var a = 1;\nvar b = ;", "Line 2, column 9 : ", "expecting" },
        // The interpreter places a call's error at its opening bracket.
        { "var a = 1;\n\n  noSuchFunction (a);", "Line 3, column 18 : ", "not a function" },
        { "Probe.count();\nProbe.noSuchMethod();", "Line 2, column 19 : ", "Unknown function 'noSuchMethod'" },
        { "Probe.report (1);\nvar x = {;", "Line 2, column 10 : ", "" },
    };

    for (const auto& c : cases)
    {
        const auto result = run (c.script);

        ASSERT_TRUE (result.failed()) << c.script;
        EXPECT_TRUE (result.getErrorMessage().startsWith (c.expectedStart)) << c.script << " -> " << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().contains (c.expectedMessagePart)) << c.script << " -> " << result.getErrorMessage();
    }

    // The run with the syntax error in its second line never started.
    EXPECT_EQ (probe->getReports().size(), 0u);
}

TEST_F (ScriptingEngineTest, StopWhileBlockedInAWaitTellsTheListenersSuccessOnce)
{
    engine->execute ("Probe.park();\nProbe.report (1);");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return probe->getNumPendingWaits() == 1; }));

    engine->stop();
    // Checked before any message is pumped: stop() itself must release the wait, not a message it
    // posts.
    EXPECT_EQ (probe->getNumPendingWaits(), 0);

    ASSERT_TRUE (pumpUntilIdle (context.getThreadPool(), [&] { return ! recorder.results.empty(); }));
    // The first notice has arrived by now; a second one still in the queue would be delivered here
    // and make the count 2.
    pumpPostedMessages();

    ASSERT_EQ (recorder.results.size(), 1u);
    EXPECT_TRUE (recorder.results[0].wasOk()) << recorder.results[0].getErrorMessage();
    EXPECT_TRUE (probe->getReports().empty()) << "the script went on after the stop";
    EXPECT_EQ (probe->getNumActiveWaits(), 0);
}

TEST_F (ScriptingEngineTest, StopDuringAWaitOfTheLiradoObjectUnregistersItsListenerAtOnce)
{
    juce::ReferenceCountedObjectPtr<LiradoObject> lirado (new LiradoObject (context));
    engine->registerObject ("Lirado", lirado.get());

    engine->execute ("Lirado.waitForCommandsInvoked (\"ScrollLeft\", \"ScrollRight\");\nProbe.report (1);");
    // One listener for each of the two commands; stopping earlier could miss the case of a wait
    // that is fully set up.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return lirado->getNumWaitListeners() == 2; }));

    engine->stop();
    EXPECT_EQ (lirado->getNumWaitListeners(), 0);
    EXPECT_EQ (lirado->getNumPendingWaits(), 0);

    ASSERT_TRUE (pumpUntilIdle (context.getThreadPool(), [&] { return ! recorder.results.empty(); }));
    EXPECT_TRUE (recorder.results[0].wasOk());
    EXPECT_TRUE (probe->getReports().empty());

    // Nothing of the stopped run listens any more.
    context.commandManager.invokeDirectly (100053, false);
    context.commandManager.invokeDirectly (100054, false);
    EXPECT_EQ (lirado->getNumActiveWaits(), 0);
}

TEST_F (ScriptingEngineTest, AHostCallThatBeginsAfterTheStopDoesNothing)
{
    juce::ReferenceCountedObjectPtr<LiradoObject> lirado (new LiradoObject (context));
    engine->registerObject ("Lirado", lirado.get());
    // stopHere runs this on the message thread and returns its argument only afterwards, so the
    // stop is complete before the enclosing host call is entered.
    probe->onStopHere = [this] { engine->stop(); };

    auto viewState = context.model.getValueTree().getChildWithName ("FILE").getChildWithName ("VIEWSTATE");

    // The arguments are evaluated after the interpreter looked for a stop, so each host call
    // begins after the stop within the same statement.
    const auto result = run ("Lirado.setProperty (Probe.stopHere (\"FILE/VIEWSTATE/fromScript\"), 1);");
    EXPECT_TRUE (result.wasOk());
    EXPECT_FALSE (viewState.hasProperty ("fromScript"));

    // If either wait blocked after the stop, the pool would not become idle and run() would fail
    // on its timeout.
    EXPECT_TRUE (run ("Lirado.waitForCommandInvoked (Probe.stopHere (\"PlayPause\"));").wasOk());
    EXPECT_TRUE (run ("Probe.park (Probe.stopHere (1));").wasOk());
    // park raises this counter just before it blocks, so zero shows that it never got that far.
    EXPECT_EQ (probe->numParks.load(), 0);
    EXPECT_EQ (lirado->getNumActiveWaits(), 0);
}

TEST_F (ScriptingEngineTest, ExecuteWhileRunningDeliversTheFirstRunsNoticeFirst)
{
    // The first run's job is held until the second run has finished, so the second notice is
    // posted first.
    probe->holdAfterPark();
    engine->execute ("Probe.park();");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return probe->getNumPendingWaits() == 1; }));

    // The second script fails on purpose: success followed by failure tells the two notices apart
    // and so proves their order.
    engine->execute ("Probe.report (2);\nnoSuchFunction();");
    // The report shows that the second script is running while the first job still occupies its
    // thread.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return probe->getReports().size() == 1; }));
    pumpPostedMessages();
    EXPECT_TRUE (recorder.results.empty()) << "the second run's notice overtook the first";

    probe->letGo();
    ASSERT_TRUE (pumpUntilIdle (context.getThreadPool(), [&] { return recorder.results.size() == 2; }));
    EXPECT_TRUE (recorder.results[0].wasOk());
    EXPECT_TRUE (recorder.results[1].failed());
}

TEST_F (ScriptingEngineTest, ListenersChangingTheListInScriptFinishedAreToldOnceEach)
{
    // Each case registers three listeners and lets one of them remove some during the notice.
    // expectedCalls is indexed by listener, not by calling order: when 2 removes 0, listeners 2
    // and 1 are told and 0 is not, giving { 0, 1, 1 }. Removing one already told must not make the
    // loop skip or repeat another.
    struct Case
    {
        const char* description;
        int remover;                 // index of the listener that removes
        std::vector<int> removed;    // indices it removes
        std::vector<int> expectedCalls;
    };

    // Listeners are told last registered first: 2, 1, 0.
    const Case cases[] = {
        { "the first told removes itself", 2, { 2 }, { 1, 1, 1 } },
        { "the first told removes the last", 2, { 0 }, { 0, 1, 1 } },
        { "the first told removes itself and the next", 2, { 2, 1 }, { 1, 0, 1 } },
        { "the middle one removes one already told", 1, { 2 }, { 1, 1, 1 } },
        { "the middle one removes itself and the first told", 1, { 1, 2 }, { 1, 1, 1 } },
    };

    // Leaves only the three listeners of each case in the list.
    engine->removeListener (&recorder);

    for (const auto& c : cases)
    {
        std::vector<int> calls (3, 0);
        ResultRecorder listeners[3];

        for (int i = 0; i < 3; ++i)
        {
            // The index is captured by value because the loop has moved on by the time the
            // callback runs.
            listeners[i].onFinished = [&, i] {
                ++calls[static_cast<size_t> (i)];

                if (i == c.remover)
                    for (auto r : c.removed)
                        engine->removeListener (&listeners[r]);
            };
            engine->addListener (&listeners[i]);
        }

        engine->execute ("Probe.count();");
        ASSERT_TRUE (pumpUntilIdle (context.getThreadPool(), [&] { return calls[static_cast<size_t> (c.remover)] > 0; }));
        pumpPostedMessages();

        EXPECT_EQ (calls, c.expectedCalls) << c.description;

        // The listeners die with this iteration, so the engine must not keep their addresses.
        // Those already removed in the callback are simply passed again.
        for (auto& l : listeners)
            engine->removeListener (&l);
    }
}

TEST_F (ScriptingEngineTest, AListenerMayDestroyTheEngineInScriptFinished)
{
    ResultRecorder destroyer;
    // The engine is destroyed while it is still going through its listeners, so it must not touch
    // its own members or tell anyone else once this callback returns.
    destroyer.onFinished = [this] { engine.reset(); };
    engine->addListener (&destroyer);

    // The recorder was registered first, so it would be told after the destroyer.
    engine->execute ("Probe.count();");
    ASSERT_TRUE (pumpUntilIdle (context.getThreadPool(), [&] { return engine == nullptr; }));
    pumpPostedMessages();

    EXPECT_TRUE (recorder.results.empty());
}

TEST_F (ScriptingEngineTest, NoNoticeArrivesAfterTheEngineIsGone)
{
    engine->execute ("Probe.park();");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return probe->getNumPendingWaits() == 1; }));

    // The script is still parked here. Destroying the engine has to release it, or the job would
    // never leave the pool.
    engine.reset();
    ASSERT_TRUE (pumpUntilIdle (context.getThreadPool()));
    pumpPostedMessages();

    EXPECT_TRUE (recorder.results.empty());
}

TEST_F (ScriptingEngineTest, StopWithoutARunOrAfterTheNoticeDoesNothing)
{
    // Without a run there is nothing to end, so no notice may be made up for it.
    engine->stop();
    pumpPostedMessages();
    EXPECT_TRUE (recorder.results.empty());

    EXPECT_TRUE (run ("Probe.count();").wasOk());
    engine->stop();
    engine->stop();
    ASSERT_TRUE (pumpUntilIdle (context.getThreadPool()));
    pumpPostedMessages();

    // Only the finished run's notice counts; the two later stops add none.
    EXPECT_EQ (recorder.results.size(), 1u);
}

TEST_F (ScriptingEngineTest, ExecuteThenStopBeforeThePoolStartsTheJobRunsNoNative)
{
    // A pool of one thread, held busy until the run has been stopped.
    TestScriptingContext oneThread (1);
    ScriptingEngine singleEngine (oneThread);
    ResultRecorder results;
    singleEngine.registerObject ("Probe", probe.get());
    singleEngine.addListener (&results);

    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    oneThread.getThreadPool().addJob ([&] {
        std::unique_lock lock (mutex);
        // The time limit keeps a test that fails early from blocking the pool's only thread for
        // good.
        changed.wait_for (lock, std::chrono::seconds (5), [&] { return released; });
    });

    singleEngine.execute ("Probe.count();\nProbe.report (1);");
    singleEngine.stop();

    {
        // The flag is set under the mutex so that the change cannot fall between the job's check
        // and its sleep.
        const std::lock_guard lock (mutex);
        released = true;
    }
    changed.notify_all();

    // Waiting for an empty pool also covers the blocking job, which uses this test's local
    // variables.
    ASSERT_TRUE (pumpUntilIdle (oneThread.getThreadPool(), [&] { return ! results.results.empty(); }));
    // Every native of Probe raises numCalls, so zero rules out both lines of the script. The
    // listener is told success all the same.
    EXPECT_EQ (probe->numCalls.load(), 0);
    EXPECT_TRUE (results.results[0].wasOk());
}

TEST_F (ScriptingEngineTest, StopAndRegisterObjectFromAMessageCallbackDispatchNothing)
{
    juce::ReferenceCountedObjectPtr<LiradoObject> lirado (new LiradoObject (context));
    engine->registerObject ("Lirado", lirado.get());

    // The script keeps its thread waiting for the message thread, call after call.
    engine->execute ("Probe.count();\nwhile (true) Lirado.getIsPlaying();");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return probe->numCalls.load() == 1; }));

    // The two results start as true, the failing value, so they pass only if the callback really
    // sets them.
    bool earlierMessageRan = false;
    bool earlierRanBeforeStopReturned = true;
    bool earlierRanBeforeRegisterReturned = true;
    bool callbackRan = false;

    // The inner message is queued before the two engine calls. If either call ran a message loop
    // while waiting for the script, that message would be dispatched before the call returned and
    // its flag would be true.
    juce::MessageManager::callAsync ([&] {
        juce::MessageManager::callAsync ([&] { earlierMessageRan = true; });

        engine->registerObject ("Other", new Probe());
        earlierRanBeforeRegisterReturned = earlierMessageRan;

        engine->stop();
        earlierRanBeforeStopReturned = earlierMessageRan;
        callbackRan = true;
    });

    ASSERT_TRUE (pumpMessagesUntil ([&] { return callbackRan; }));
    EXPECT_FALSE (earlierRanBeforeRegisterReturned);
    EXPECT_FALSE (earlierRanBeforeStopReturned);

    ASSERT_TRUE (pumpUntilIdle (context.getThreadPool(), [&] { return ! recorder.results.empty(); }));
    EXPECT_TRUE (recorder.results[0].wasOk());
}

TEST_F (ScriptingEngineTest, AnObjectRegisteredUnderATakenNameServesTheNextRun)
{
    auto firstDestroyed = std::make_shared<std::atomic<bool>> (false);
    // Only the engine keeps this object alive, so its end is observed through the shared flag,
    // which outlives it; the raw pointer is not used after the stop.
    auto* first = new Probe (firstDestroyed);
    juce::ReferenceCountedObjectPtr<Probe> second (new Probe());

    engine->registerObject ("Stub", first);
    engine->execute ("Stub.park();");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return first->getNumPendingWaits() == 1; }));

    // From here on the running script's hold is what keeps the first object alive.
    engine->registerObject ("Stub", second.get());
    EXPECT_FALSE (firstDestroyed->load()) << "released while a run holds it";

    engine->stop();
    ASSERT_TRUE (pumpUntilIdle (context.getThreadPool(), [&] { return firstDestroyed->load(); }));

    EXPECT_TRUE (run ("Stub.report (5);").wasOk());
    ASSERT_EQ (second->getReports().size(), 1u);
    EXPECT_EQ (static_cast<int> (second->getReports()[0]), 5);
}

TEST_F (ScriptingEngineTest, FiveHundredExecuteAndStopRoundsEndWithAnEmptyPool)
{
    constexpr int numRounds = 500;

    // Nothing is pumped between rounds, so a stop may meet its job before it starts, in count or
    // in park. Whichever it is, each round owes exactly one success notice.
    for (int i = 0; i < numRounds; ++i)
    {
        engine->execute ("Probe.count();\nProbe.park();");
        engine->stop();
    }

    ASSERT_TRUE (pumpUntilIdle (context.getThreadPool(), [&] { return recorder.results.size() == numRounds; }, 60000));
    pumpPostedMessages();

    EXPECT_EQ (recorder.results.size(), static_cast<size_t> (numRounds));

    for (const auto& result : recorder.results)
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();

    EXPECT_EQ (probe->getNumActiveWaits(), 0);
}
} // namespace
