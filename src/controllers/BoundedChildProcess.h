#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace velmora::Lirado
{
/** Runs an outside program from an argument vector (no shell) and waits for it with a time limit.
    The program gets its own process group, its standard input, output and error go to /dev/null, and
    when it is stopped or overruns its limit the whole group is killed and reaped, so that nothing it
    started lingers. [worker thread: blocks for up to the limit] */
class BoundedChildProcess
{
public:
    /** How a run ended. */
    enum class Outcome
    {
        finished,     ///< the program ended by itself (its exit code is not judged)
        timedOut,     ///< the limit passed; the program was killed
        stopped,      ///< `shouldStop` answered true; the program was killed
        couldNotStart ///< the program could not be started (empty vector, not found, not executable)
    };

    /** How often the run looks at the program and at `shouldStop`, in milliseconds. */
    static constexpr int pollIntervalMs = 10;

    /** Starts `arguments[0]` (looked up on PATH when it has no slash) with `arguments` as its argument
        vector and waits until it ends, `timeLimitMs` passes or `shouldStop` (may be empty; asked every
        poll) answers true. [any thread but the message thread; blocks] */
    static Outcome run (const juce::StringArray& arguments, int timeLimitMs, const std::function<bool()>& shouldStop);
};
} // namespace velmora::Lirado
