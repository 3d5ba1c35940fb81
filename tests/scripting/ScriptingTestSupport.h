#pragma once

#include "scripting/ScriptObject.h"
#include "scripting/ScriptingContext.h"
#include "scripting/ScriptingEngine.h"

#include "model/Model.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace lirado::test
{
/** Gives every script command name a command that does nothing. */
class ScriptCommandTarget final : public juce::ApplicationCommandTarget
{
public:
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandId, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo&) override { return true; }
};

/** The application as scripts see it: a document model holding the test song (undo history
    cleared), a real command manager with the script commands, and a worker pool. */
class TestScriptingContext final : public velmora::Lirado::Scripting::ScriptingContext
{
public:
    explicit TestScriptingContext (int numPoolThreads = 2);
    ~TestScriptingContext() override;

    juce::ThreadPool& getThreadPool() override { return *pool; }
    velmora::Lirado::Model::Model& getModel() override { return model; }
    juce::ApplicationCommandManager& getCommandManager() override { return commandManager; }

    juce::UndoManager undoManager;
    velmora::Lirado::Model::Model model { &undoManager };
    juce::ApplicationCommandManager commandManager;
    ScriptCommandTarget commandTarget;
    std::unique_ptr<juce::ThreadPool> pool;
};

/** A host object for tests ("Probe"): report (value) records a copy of its argument; park ()
    blocks in a wait until cancelled and then, when asked to, holds the script until the test lets
    it go; count () only counts. Also tells when it is destroyed. */
class Probe final : public velmora::Lirado::Scripting::ScriptingEngine::ScriptObject
{
public:
    explicit Probe (std::shared_ptr<std::atomic<bool>> destroyedFlag = {});
    ~Probe() override;

    void cancelWaits() override { releaseWaits(); }

    /** The values reported so far. [any thread] */
    std::vector<juce::var> getReports() const;

    /** After park's wait has ended, park waits (at most 5 s) until letGo is called. */
    void holdAfterPark() { holding = true; }
    void letGo();

    /** Runs on the message thread while the script evaluates stopHere (): returns its argument. */
    std::function<void()> onStopHere;

    std::atomic<int> numCalls { 0 };
    std::atomic<int> numParks { 0 };

private:
    juce::var report (const juce::var::NativeFunctionArgs& args);
    void park (const juce::var::NativeFunctionArgs& args);
    void count (const juce::var::NativeFunctionArgs& args);
    juce::var stopHere (const juce::var::NativeFunctionArgs& args);

    mutable std::mutex mutex;
    std::condition_variable letGoChanged;
    std::vector<juce::var> reports;
    std::atomic<bool> holding { false };
    bool letGoCalled = false;
    std::shared_ptr<std::atomic<bool>> destroyed;
};

/** Records the results of the runs in the order they arrive. */
class ResultRecorder : public velmora::Lirado::Scripting::ScriptingEngine::Listener
{
public:
    void scriptFinished (const juce::Result& result) override
    {
        results.push_back (result);

        if (onFinished != nullptr)
            onFinished();
    }

    std::vector<juce::Result> results;
    std::function<void()> onFinished;
};

/** Calls one native of `object` on a thread of its own. */
class NativeCall
{
public:
    NativeCall (juce::DynamicObject& object, const juce::Identifier& name, juce::Array<juce::var> arguments);
    ~NativeCall();

    bool isDone() const { return done.load(); }
    /** The native's result (once done). */
    juce::var getResult() const { return result; }

    /** Pumps messages until the call has returned (at most 5 s); joins the thread. */
    bool finish();

private:
    juce::var result;
    std::atomic<bool> done { false };
    std::thread thread;
};

/** Runs the message loop until the pool has no job and `isDone` holds, at most `timeoutMs`. */
bool pumpUntilIdle (juce::ThreadPool& pool, const std::function<bool()>& isDone = {}, int timeoutMs = 10000);

/** Runs the message loop until a message posted now has been delivered: everything posted before
    has been delivered too. */
void pumpPostedMessages();

/** Waits, without running the message loop, until `isDone` holds, at most 5 s. */
bool spinUntil (const std::function<bool()>& isDone);
} // namespace lirado::test
