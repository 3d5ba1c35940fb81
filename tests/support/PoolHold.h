#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace lirado::test
{
/** Keeps every thread of a pool busy with a job of its own until released, so that any job queued
    meanwhile waits behind them.

    The jobs share their gate with this object rather than borrowing one from the test's stack: on a
    loaded machine a pool thread may pick its job up only after the test has returned, or still be
    on its way out of the wait. Release, which the destructor does too (also after a failed
    assertion), waits until every job has returned, so none of them runs on into the fixture's
    teardown. */
class PoolHold
{
public:
    explicit PoolHold (juce::ThreadPool& pool)
    {
        state->jobs = pool.getNumThreads();

        for (int i = 0; i < state->jobs; ++i)
            pool.addJob ([shared = state]
                         {
                             if (++shared->started == shared->jobs)
                                 shared->allStarted.signal();

                             shared->released.wait (20000);

                             if (++shared->ended == shared->jobs)
                                 shared->allEnded.signal();
                         });
    }

    ~PoolHold() { release(); }

    /** Waits up to `timeoutMs` until every pool thread runs one of the holding jobs. */
    bool waitUntilHeld (int timeoutMs) { return state->allStarted.wait (timeoutMs); }

    /** Lets the jobs go and waits up to 10 s until all of them have returned; true when they have. */
    bool release()
    {
        state->released.signal();
        return state->allEnded.wait (10000);
    }

private:
    struct State
    {
        int jobs = 0;
        std::atomic<int> started { 0 }, ended { 0 };
        juce::WaitableEvent allStarted { true }, released { true }, allEnded { true };
    };

    std::shared_ptr<State> state = std::make_shared<State>();
};
} // namespace lirado::test
