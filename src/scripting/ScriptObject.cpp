#include "scripting/ScriptObject.h"

#include "scripting/ScriptRun.h"

#include "kit/MessageThread.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>

namespace velmora::Lirado::Scripting
{
/** The part of a wait that callbacks and cancels reach: it outlives the Wait while either holds it. */
struct ScriptingEngine::ScriptObject::WaitState
{
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    bool cancelled = false;

    /** The held listeners; only touched on the message thread. */
    std::vector<std::shared_ptr<void>> listeners;
    /** How many listeners are held (a hint for the script thread, exact or too high). */
    std::atomic<int> numListeners { 0 };

    void markReleased (bool byCancel)
    {
        {
            const std::lock_guard lock (mutex);
            (byCancel ? cancelled : released) = true;
        }
        changed.notify_all();
    }

    /** Unregisters the held listeners. [message thread] */
    void dropListeners()
    {
        auto dropped = std::move (listeners);
        listeners.clear();
        numListeners = 0;
        dropped.clear();
    }
};

ScriptingEngine::ScriptObject::ScriptObject() = default;

ScriptingEngine::ScriptObject::~ScriptObject() = default;

int ScriptingEngine::ScriptObject::getNumActiveWaits() const
{
    const std::lock_guard lock (waitsMutex);
    return static_cast<int> (activeWaits.size());
}

int ScriptingEngine::ScriptObject::getNumPendingWaits() const
{
    const std::lock_guard lock (waitsMutex);
    int count = 0;

    for (const auto& wait : activeWaits)
    {
        const std::lock_guard stateLock (wait->mutex);
        count += (wait->released || wait->cancelled) ? 0 : 1;
    }

    return count;
}

int ScriptingEngine::ScriptObject::getNumWaitListeners() const
{
    const std::lock_guard lock (waitsMutex);
    int count = 0;

    for (const auto& wait : activeWaits)
        count += static_cast<int> (wait->listeners.size());

    return count;
}

bool ScriptingEngine::ScriptObject::callOnMessageThread (const std::function<void()>& function)
{
    auto* run = ScriptRun::getCurrent();
    bool ran = false;

    try
    {
        velmora::callOnMessageThreadAndWait ([&] {
            // Looked at here rather than on the script thread: once stop has returned on the message
            // thread, no call of the stopped run reaches the application any more.
            if (run != nullptr && run->isStopped())
                return;

            ran = true;
            function();
        });
    }
    catch (const velmora::MessageThreadUnavailable&)
    {
        return false;
    }

    return ran;
}

void ScriptingEngine::ScriptObject::releaseWaits()
{
    std::vector<std::shared_ptr<WaitState>> waits;
    {
        const std::lock_guard lock (waitsMutex);
        waits = activeWaits;
    }

    for (auto& wait : waits)
    {
        wait->markReleased (true);
        wait->dropListeners();
    }
}

juce::var ScriptingEngine::ScriptObject::callGuarded (const std::function<juce::var()>& body)
{
    if (auto* run = ScriptRun::getCurrent(); run != nullptr && run->isStopped())
    {
        // The stop may have reached the interpreter before it armed its time limit; say it again
        // from the script's own thread so that the script ends at its next statement.
        run->interrupt();
        return juce::var::undefined();
    }

    try
    {
        return body();
    }
    catch (...)
    {
        // The interpreter only catches its own errors; anything else would end the worker thread.
        return juce::var::undefined();
    }
}

//==============================================================================
ScriptingEngine::ScriptObject::Wait::Wait (ScriptObject& ownerToUse)
    : owner (ownerToUse), state (std::make_shared<WaitState>())
{
    const std::lock_guard lock (owner.waitsMutex);
    owner.activeWaits.push_back (state);

    // Looked at after entering the list, under its lock: a stop either finds this wait in the list
    // or has marked the run stopped before this look.
    if (auto* run = ScriptRun::getCurrent(); run != nullptr && run->isStopped())
        state->cancelled = true;
}

ScriptingEngine::ScriptObject::Wait::~Wait()
{
    if (state->numListeners.load() > 0)
    {
        try
        {
            velmora::callOnMessageThreadAndWait ([s = state] { s->dropListeners(); });
        }
        catch (const velmora::MessageThreadUnavailable&)
        {
            // The listeners must not be unregistered off the message thread, and must not be freed
            // while registered: at shutdown they are left as they are.
            static_cast<void> (new std::shared_ptr<WaitState> (state));
        }
    }

    const std::lock_guard lock (owner.waitsMutex);
    auto& waits = owner.activeWaits;
    waits.erase (std::remove (waits.begin(), waits.end(), state), waits.end());
}

std::function<void()> ScriptingEngine::ScriptObject::Wait::getReleaser() const
{
    return [weakState = std::weak_ptr<WaitState> (state)] {
        if (auto s = weakState.lock())
            s->markReleased (false);
    };
}

bool ScriptingEngine::ScriptObject::Wait::isCancelled() const
{
    const std::lock_guard lock (state->mutex);
    return state->cancelled;
}

bool ScriptingEngine::ScriptObject::Wait::holdListener (std::shared_ptr<void> listener)
{
    if (isCancelled())
        return false;

    {
        // getNumWaitListeners reads the lists under the owner's lock.
        const std::lock_guard lock (owner.waitsMutex);
        state->listeners.push_back (std::move (listener));
    }
    ++state->numListeners;
    return true;
}

void ScriptingEngine::ScriptObject::Wait::block()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        return;

    std::unique_lock lock (state->mutex);
    state->changed.wait (lock, [this] { return state->released || state->cancelled; });
}
} // namespace velmora::Lirado::Scripting
