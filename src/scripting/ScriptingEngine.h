#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <memory>

namespace velmora::Lirado::Scripting
{
class ScriptingContext;
class ScriptRun;

/** Runs one JavaScript text at a time as a job on the application's worker pool and lets it call
    into the application through named host objects. The built-in object "Lirado" (LiradoObject) is
    always there; users register further objects with registerObject.

    A script spends most of its time blocked in host calls that wait for the user, so stop may come
    at any moment: it interrupts the interpreter, releases every wait of the run for good (a wait
    that begins later in the stopped run returns at once, and host calls of the stopped run do no
    interface work) and returns without waiting for the script and without running the message
    loop. The job and the engine share the run's interpreter, which goes when both have let go.

    Every run ends with one notice to the listeners, in the order the runs were started, delivered
    on the message thread while the engine exists: the interpreter's result, or success for a run
    that was stopped (whether or not it had begun).

    All operations: [message thread]. */
class ScriptingEngine
{
public:
    class ScriptObject;

    /** Told on the message thread when a run has ended. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** A run has ended with `result`: success, also for a stopped run, or the interpreter's
            error text ("Line L, column C : message"). The listener may remove itself or others,
            start or stop a run, or destroy the engine during the call. [message thread] */
        virtual void scriptFinished (const juce::Result& result) = 0;
    };

    /** Creates the engine with its "Lirado" object for `context`. Nothing runs yet. */
    explicit ScriptingEngine (ScriptingContext& context);

    /** Stops a run that is still going (see stop) and releases the host objects. Notices that
        have not been delivered yet are dropped. */
    ~ScriptingEngine();

    /** Enters `object` under `name`, replacing (and releasing) any object of that name; the engine
        shares its ownership (a null object only removes the name). Runs started from now on see the
        object; a run that has already started keeps the objects it was given. Never waits for a
        running script. */
    void registerObject (const juce::String& name, ScriptObject* object);

    /** Appends `listener` unless it is null or already present. */
    void addListener (Listener* listener);

    /** Removes the first occurrence of `listener`. */
    void removeListener (Listener* listener);

    /** Stops any earlier run, then starts `script` on the worker pool with the objects registered
        now, with a time limit of 42 days; returns at once. [allocates] */
    void execute (const juce::String& script);

    /** Stops the current run, if any, and releases the engine's share of its interpreter. Does
        nothing without a run; after a run that has ended it only releases the interpreter (no second
        notice). Returns at once: it never waits for the script and never runs the message loop. */
    void stop();

    /** How many listeners the waits of the registered objects keep registered now: above zero while
        the script waits for something to happen (a change, a command, a button), and not before its
        wait listens. */
    int getNumWaitListeners() const;

private:
    class Job;

    void deliverNotice (std::uint64_t serial, const juce::Result& result);

    ScriptingContext& context;
    juce::Array<Listener*> listeners;

    juce::CriticalSection objectsLock;
    std::map<juce::String, juce::ReferenceCountedObjectPtr<ScriptObject>> objects;

    std::shared_ptr<ScriptRun> currentRun;

    std::uint64_t nextRunSerial = 0;
    std::uint64_t nextNoticeSerial = 0;
    std::map<std::uint64_t, juce::Result> arrivedNotices;
    bool deliveringNotices = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptingEngine)
    JUCE_DECLARE_NON_COPYABLE (ScriptingEngine)
};
} // namespace velmora::Lirado::Scripting
