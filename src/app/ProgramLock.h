#pragma once

#include <juce_core/juce_core.h>

namespace velmora::Lirado
{
/** Holds the program's own data folder (the settings, the library's record and location, the work
    folder "Temp") for the life of the process, so that no two programs of a user ever work on it at
    once: an exclusive advisory lock (flock) on the folder itself, which needs no write permission and
    creates nothing. The system lets it go when the process ends in any way, a crash included. A
    program that finds it held must end without touching the folder.

    A restart runs the new process beside the old one for a moment. The old process, holding the lock,
    writes a one-time token into the file "Lirado.restart" of the folder and hands the same token to
    the new process in its environment (`restartTokenVariable`); only a process that shows the token
    written there is a restart of this program, and waits for the lock instead of ending. The file is
    removed when the lock is taken next. [message thread] */
class ProgramLock
{
public:
    /** The environment variable that hands a restarted process its token. */
    static constexpr const char* restartTokenVariable = "LIRADO_RESTART_TOKEN";

    /** The lock of `folder` (not taken yet). */
    explicit ProgramLock (juce::File folder);

    /** Lets the lock go. */
    ~ProgramLock();

    ProgramLock (const ProgramLock&) = delete;
    ProgramLock& operator= (const ProgramLock&) = delete;

    /** The usual folder: the program's data folder. */
    static juce::File getDefaultFolder();

    /** The file that holds a restart's token in `folder`. */
    static juce::File getRestartFile (const juce::File& folder);

    /** Tries once, without waiting, to take the lock; true when this process holds it (now or from
        before). Taking it removes the token of an earlier restart. */
    bool tryToTake();

    /** True while this process holds the lock. */
    bool isHeld() const noexcept { return held; }

    /** Why the last tryToTake() failed when no other process holds the lock (the folder cannot be
        opened, the file system takes no locks); empty when another process holds it, or when it
        did not fail. */
    const juce::String& getFailure() const noexcept { return failure; }

    /** Writes a fresh token for the process about to be started, and returns it; empty when the lock
        is not held or the token could not be written whole. */
    juce::String beginRestart();

    /** Removes the token again (the new process could not be started). */
    void endRestart();

    /** True when `token` is not empty and is exactly what the restart file of `folder` holds. Only
        reads. [any thread] */
    static bool holdsRestartToken (const juce::File& folder, const juce::String& token);

private:
    void removeToken();

    const juce::File folder;
    int fd = -1;
    bool held = false;
    juce::String failure;
};
} // namespace velmora::Lirado
