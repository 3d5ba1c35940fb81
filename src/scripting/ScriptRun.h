#pragma once

#include "scripting/ScriptObject.h"

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

namespace velmora::Lirado::Scripting
{
/** One run of a script: its interpreter with the host objects taken when the run was started, and
    whether the run has been stopped. The engine and the run's job share it; whichever lets go last
    destroys the interpreter. Used by the engine and by the host objects' base only. */
class ScriptRun
{
public:
    using NamedObject = std::pair<juce::String, ScriptingEngine::ScriptObject::Ptr>;

    /** Creates the interpreter, gives it a time limit of 42 days and enters `objects` into it as
        native objects, in the given order. [message thread; allocates] */
    ScriptRun (const juce::String& script, std::vector<NamedObject> objects);

    ~ScriptRun();

    /** Executes the script unless the run was stopped first, and gives its outcome; a run that was
        stopped (before or while it ran) counts as a success, like a script that the interpreter
        reports as interrupted. While the script runs, this run is the calling thread's current
        run. [the job's thread; once] */
    juce::Result execute();

    /** Marks the run as stopped, interrupts the interpreter and releases every wait of the run's
        host objects. Returns at once. [message thread] */
    void stop();

    /** True once stop has been called. [any thread] */
    bool isStopped() const noexcept { return stopped.load(); }

    /** Makes the interpreter abort the script at its next statement. [the run's own thread] */
    void interrupt() noexcept;

    /** The run whose script the calling thread executes, or null. [any thread] */
    static ScriptRun* getCurrent() noexcept;

private:
    std::unique_ptr<juce::JavascriptEngine> interpreter;
    juce::String script;
    std::vector<NamedObject> objects;
    std::atomic<bool> stopped { false };
    /** The time limit the interpreter gets when the script starts: zero once stopped. */
    std::atomic<double> maximumExecutionSeconds { 0.0 };

    JUCE_DECLARE_NON_COPYABLE (ScriptRun)
};
} // namespace velmora::Lirado::Scripting
