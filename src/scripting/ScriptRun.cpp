#include "scripting/ScriptRun.h"

namespace velmora::Lirado::Scripting
{
namespace
{
thread_local ScriptRun* currentRun = nullptr;

/** Makes a run the calling thread's current run while its script executes. */
class CurrentRunScope
{
public:
    explicit CurrentRunScope (ScriptRun& run) : previous (currentRun) { currentRun = &run; }
    ~CurrentRunScope() { currentRun = previous; }

    CurrentRunScope (const CurrentRunScope&) = delete;
    CurrentRunScope& operator= (const CurrentRunScope&) = delete;

private:
    ScriptRun* previous;
};

/** 42 days: long enough for any tutorial, short enough to end a script that never finishes. */
const juce::RelativeTime maximumRunTime = juce::RelativeTime::days (42.0);
} // namespace

ScriptRun::ScriptRun (const juce::String& scriptToRun, std::vector<NamedObject> objectsToUse)
    : interpreter (std::make_unique<juce::JavascriptEngine>()), script (scriptToRun), objects (std::move (objectsToUse))
{
    interpreter->maximumExecutionTime = maximumRunTime;
    maximumExecutionSeconds = maximumRunTime.inSeconds();

    for (const auto& [name, object] : objects)
        interpreter->registerNativeObject (name, object.get());
}

ScriptRun::~ScriptRun() = default;

juce::Result ScriptRun::execute()
{
    if (isStopped())
        return juce::Result::ok();

    auto result = juce::Result::ok();
    {
        const CurrentRunScope scope (*this);
        // The interpreter's limit is a plain value that it reads as it starts: only this thread
        // writes it, from the limit that a stop from another thread sets to zero.
        interpreter->maximumExecutionTime = juce::RelativeTime (maximumExecutionSeconds.load());
        result = interpreter->execute (script);
    }

    // A stopped script counts as a completed one. The interpreter reports a stop as "Interrupted";
    // a stop that came before it armed its time limit shows as a time-out instead.
    if (result.failed() && (isStopped() || result.getErrorMessage().endsWith ("Interrupted")))
        return juce::Result::ok();

    return result;
}

void ScriptRun::stop()
{
    // The interpreter arms its time limit when it starts executing, which would undo a stop that
    // came just before; a zero limit makes such a start end at once as well. The interpreter's own
    // stop is meant to be called from another thread while the script runs.
    maximumExecutionSeconds = 0.0;
    stopped = true;
    interpreter->stop();

    for (auto& entry : objects)
        entry.second->cancelWaits();
}

void ScriptRun::interrupt() noexcept
{
    interpreter->stop();
}

ScriptRun* ScriptRun::getCurrent() noexcept
{
    return currentRun;
}
} // namespace velmora::Lirado::Scripting
