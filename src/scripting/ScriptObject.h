#pragma once

#include "scripting/ScriptingEngine.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace velmora::Lirado::Scripting
{
/** A host object: a dynamic object whose methods are native functions that a script calls on the
    script's worker thread. Subclasses install their natives with setNative, which guards each call:
    a call with a `this` that is not the subclass, with too few arguments, or from a run that has
    been stopped does nothing and gives undefined, and no C++ exception reaches the interpreter.

    A native that blocks until something happens in the application uses a Wait: it is released
    by a callback, by cancelWaits, or by the stop of the run (also when the stop came first). Natives
    reach the application only through callOnMessageThread, which does nothing for a stopped run.

    Reference-counted (atomically): the engine's registry and the interpreters of runs share it. */
class ScriptingEngine::ScriptObject : public juce::DynamicObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptObject>;

    ~ScriptObject() override;

    /** Releases every wait of this object that has begun, whether it already blocks or is still
        on its way there, and unregisters the listeners those waits hold. A wait that begins later
        is not affected unless its run has been stopped. [message thread] */
    virtual void cancelWaits() = 0;

    /** The number of waits of this object that have begun and not yet ended. [any thread] */
    int getNumActiveWaits() const;

    /** The number of waits of this object that still wait: begun, and neither released nor
        cancelled. [any thread] */
    int getNumPendingWaits() const;

    /** The number of listeners that this object's waits keep registered with their sources.
        [message thread] */
    int getNumWaitListeners() const;

protected:
    ScriptObject();

    /** Installs `body` as the native method `name`; calls with fewer than `minimumArguments`
        arguments are ignored (see the class comment). [allocates] */
    template <typename Derived>
    void setNative (const juce::Identifier& name, int minimumArguments,
                    juce::var (Derived::*body) (const juce::var::NativeFunctionArgs&))
    {
        setMethod (name, [body, minimumArguments] (const juce::var::NativeFunctionArgs& args) {
            return callGuarded ([&]() -> juce::var {
                auto* object = dynamic_cast<Derived*> (args.thisObject.getDynamicObject());

                if (object == nullptr || args.numArguments < minimumArguments)
                    return juce::var::undefined();

                return (object->*body) (args);
            });
        });
    }

    /** Installs a native without a result: the script receives undefined. */
    template <typename Derived>
    void setNative (const juce::Identifier& name, int minimumArguments,
                    void (Derived::*body) (const juce::var::NativeFunctionArgs&))
    {
        setMethod (name, [body, minimumArguments] (const juce::var::NativeFunctionArgs& args) {
            return callGuarded ([&]() -> juce::var {
                if (auto* object = dynamic_cast<Derived*> (args.thisObject.getDynamicObject());
                    object != nullptr && args.numArguments >= minimumArguments)
                    (object->*body) (args);

                return juce::var::undefined();
            });
        });
    }

    /** Runs `function` on the message thread and waits for it, unless the calling thread's run has
        been stopped by then (looked at on the message thread, so nothing runs once the stop has
        returned). Returns whether `function` ran; false also when the message thread no longer
        runs posted functions. Exceptions of `function` reach the caller. [script thread] */
    static bool callOnMessageThread (const std::function<void()>& function);

    /** What cancelWaits of a subclass calls: releases the waits that have begun. [message thread] */
    void releaseWaits();

    class Wait;

private:
    struct WaitState;

    static juce::var callGuarded (const std::function<juce::var()>& body);

    mutable std::mutex waitsMutex;
    std::vector<std::shared_ptr<WaitState>> activeWaits;

    JUCE_DECLARE_NON_COPYABLE (ScriptObject)
};

/** One blocking wait of a native, from the native's start to its end (create it first, on the
    script thread, before looking at what to wait for). It ends when released by a callback, when
    its object's cancelWaits is called while it exists, or when its run is stopped, also if the stop
    came before the wait began. The listeners it holds stay registered until it ends; a cancel
    unregisters them at once. */
class ScriptingEngine::ScriptObject::Wait
{
public:
    /** Begins a wait of `owner`; already cancelled when the calling thread's run was stopped.
        [script thread] */
    explicit Wait (ScriptObject& owner);

    /** Unregisters the listeners still held (on the message thread) and ends the wait.
        [script thread] */
    ~Wait();

    /** A callable that releases this wait; calling it after the wait has ended does nothing.
        [any thread] */
    std::function<void()> getReleaser() const;

    /** True once the wait has been cancelled or its run stopped. [any thread] */
    bool isCancelled() const;

    /** Keeps `listener` (already registered with its source by its constructor) until the wait
        ends. When the wait has been cancelled, destroys it at once and returns false.
        [message thread] */
    template <typename ListenerType>
    bool hold (std::unique_ptr<ListenerType> listener)
    {
        return holdListener (std::shared_ptr<void> (std::move (listener)));
    }

    /** Blocks until the wait is released or cancelled. Returns at once on the message thread, which
        must never block on the user. [script thread] */
    void block();

private:
    bool holdListener (std::shared_ptr<void> listener);

    ScriptObject& owner;
    std::shared_ptr<WaitState> state;

    JUCE_DECLARE_NON_COPYABLE (Wait)
};
} // namespace velmora::Lirado::Scripting
