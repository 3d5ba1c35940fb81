/*
 * Supplies the scripting tests with a context around a loaded song, a host object that records and
 * blocks on demand, a thread that calls a native directly, and helpers that wait with a time
 * limit. Script natives run on worker threads, so what they share with the test is guarded, and
 * waits for them pump messages where a native may need the message thread.
 */
#include "ScriptingTestSupport.h"

#include "MessagePump.h"
#include "TestSong.h"

#include "scripting/ScriptCommandIds.h"

#include "kit/MessageThread.h"

namespace lirado::test
{
void ScriptCommandTarget::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    for (const auto& entry : velmora::Lirado::Scripting::scriptCommandIds())
        commands.add (entry.second);
}

void ScriptCommandTarget::getCommandInfo (juce::CommandID commandId, juce::ApplicationCommandInfo& result)
{
    result.setInfo ("Command " + juce::String (commandId), {}, "Test", 0);
}

TestScriptingContext::TestScriptingContext (int numPoolThreads)
    : pool (std::make_unique<juce::ThreadPool> (numPoolThreads))
{
    // The history is cleared after the song is opened, so a test starts with nothing to undo.
    openTestSong (model);
    undoManager.clearUndoHistory();
    commandManager.registerAllCommandsForTarget (&commandTarget);
    commandManager.setFirstCommandTarget (&commandTarget);
}

TestScriptingContext::~TestScriptingContext()
{
    // The pool goes first: its jobs may still use the model and the command manager, which are
    // destroyed after this body.
    pool.reset();
    commandManager.setFirstCommandTarget (nullptr);
}

//==============================================================================
Probe::Probe (std::shared_ptr<std::atomic<bool>> destroyedFlag) : destroyed (std::move (destroyedFlag))
{
    setNative ("report", 1, &Probe::report);
    setNative ("park", 0, &Probe::park);
    setNative ("count", 0, &Probe::count);
    setNative ("stopHere", 1, &Probe::stopHere);
}

Probe::~Probe()
{
    if (destroyed != nullptr)
        *destroyed = true;
}

std::vector<juce::var> Probe::getReports() const
{
    const std::lock_guard lock (mutex);
    return reports;
}

void Probe::letGo()
{
    {
        const std::lock_guard lock (mutex);
        letGoCalled = true;
    }
    letGoChanged.notify_all();
}

juce::var Probe::report (const juce::var::NativeFunctionArgs& args)
{
    ++numCalls;
    const std::lock_guard lock (mutex);
    // A deep copy, so an array or object reported by a script is not shared with the worker that
    // may go on changing it.
    reports.push_back (args.arguments[0].clone());
    return juce::var::undefined();
}

void Probe::park (const juce::var::NativeFunctionArgs&)
{
    ++numCalls;
    {
        // The inner block ends the Wait before the hold below, so a held job no longer counts as
        // waiting.
        Wait wait (*this);
        ++numParks;
        wait.block();
    }

    if (holding)
    {
        std::unique_lock lock (mutex);
        // A letGo() that came earlier is not lost, since the flag is checked before sleeping.
        letGoChanged.wait_for (lock, std::chrono::seconds (5), [this] { return letGoCalled; });
    }
}

void Probe::count (const juce::var::NativeFunctionArgs&)
{
    ++numCalls;
}

juce::var Probe::stopHere (const juce::var::NativeFunctionArgs& args)
{
    ++numCalls;
    // The worker blocks until the callback has run, so the test must be pumping meanwhile.
    velmora::callOnMessageThreadAndWait ([this] {
        if (onStopHere != nullptr)
            onStopHere();
    });
    return args.arguments[0];
}

//==============================================================================
NativeCall::NativeCall (juce::DynamicObject& object, const juce::Identifier& name, juce::Array<juce::var> arguments)
    : thread ([this, target = juce::DynamicObject::Ptr (&object), name, arguments] {
          // The arguments keep a reference to their this-object.
          const juce::var thisObject (target.get());
          const juce::var::NativeFunctionArgs args (thisObject, arguments.begin(), arguments.size());
          result = target->invokeMethod (name, args);
          // Set last, so that whoever sees it finds the result already stored.
          done = true;
      })
{
}

NativeCall::~NativeCall()
{
    // Destroying a joinable std::thread would end the program. This join pumps nothing, so a
    // native that needs the message thread has to be completed through finish().
    if (thread.joinable())
        thread.join();
}

bool NativeCall::finish()
{
    const bool finished = pumpMessagesUntil ([this] { return isDone(); }, 5000);

    if (finished)
        thread.join();

    return finished;
}

bool pumpUntilIdle (juce::ThreadPool& pool, const std::function<bool()>& isDone, int timeoutMs)
{
    // Both conditions must hold in the same check, because a job can leave the pool before its
    // notice is delivered.
    return pumpMessagesUntil ([&] { return pool.getNumJobs() == 0 && (isDone == nullptr || isDone()); }, timeoutMs);
}

void pumpPostedMessages()
{
    // Messages are delivered in posting order, so once this one has run, those queued before it
    // have too. The flag is shared because the message may outlive a wait that timed out.
    auto delivered = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    pumpMessagesUntil ([delivered] { return *delivered; }, 5000);
}

bool spinUntil (const std::function<bool()>& isDone)
{
    // Dispatches no messages, so it suits only conditions that other threads fulfil by themselves.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);

    while (! isDone())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        std::this_thread::yield();
    }

    return true;
}
} // namespace lirado::test
