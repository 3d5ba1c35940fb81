#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

#include <functional>

namespace velmora::Lirado
{
/** Hands the user's settings over from a process that restarts itself to the process it starts.

    The old process writes the settings file once and starts the new process only after that write
    has completed; from then on it must not write the file again (the new process may already have
    read it, and may later write it with the user's newer choices). When the write fails, nothing is
    started and the old process keeps running with its settings unsaved, so that a later shutdown
    still writes them. When the start fails, the file has been written but the old process runs on,
    and its shutdown writes again as usual.

    The application owns one of these, calls `restart` for its restart command and, once that
    reports `restarted`, stops every later write of the settings. [message thread] */
class SettingsHandoff
{
public:
    /** Writes the settings file completely (closed, in its final place); true on success. */
    using WriteSettings = std::function<bool()>;

    /** Starts the new process; true when it was started. */
    using StartProcess = std::function<bool()>;

    /** What `restart` did. */
    enum class Result
    {
        restarted,   ///< written, then the new process started; the caller should now quit
        writeFailed, ///< nothing started; keep running
        startFailed  ///< written, but no new process; keep running
    };

    /** Writes, and only after a successful write starts the new process. After a successful restart a
        further call does nothing and reports `restarted` again (no second write, no second process).
        [message thread] */
    Result restart (const WriteSettings& writeSettings, const StartProcess& startProcess);

    /** True once a restart has handed the settings to a new process. [message thread] */
    bool hasHandedOver() const noexcept { return handedOver; }

    /** Starts `executable` with `arguments` (exactly these, no shell, the environment inherited, with
        `variables` ("NAME=value") set in addition) as a process of its own, which inherits standard
        input, output and error and no other descriptor of this process. Returns its process id, or
        -1 when it could not be started. [any thread] Allocates. */
    static pid_t startProcess (const juce::File& executable, const juce::StringArray& arguments,
                               const juce::StringArray& variables = {});

    /** Starts this program's executable with the single argument "--restart" and `restartToken` in
        the environment (see ProgramLock); true when started. [any thread] Allocates. */
    static bool startRestartedInstance (const juce::String& restartToken);

private:
    bool handedOver = false;
};
} // namespace velmora::Lirado
