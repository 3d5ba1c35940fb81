#pragma once

#include "MountedDisk.h"

#include <juce_core/juce_core.h>

namespace lirado::test
{
/** A disk that can be taken away and brought back with what it holds, as an external drive is
    unplugged and plugged in again: a tmpfs of `megabytes` mounted out of sight at `store`, whose top
    folder is bound to `place` while the disk is in. Taken away, `place` is the empty folder that an
    unmounted disk leaves where it was mounted; brought back, the same file system (the same device)
    is there again. `mounted` says whether the disk could be made and put in (it needs root).
    [any thread] */
struct RemovableDisk
{
    RemovableDisk (const juce::File& where, const juce::File& store, int megabytes) : folder (where), disk (store, megabytes)
    {
        folder.createDirectory();
        mounted = disk.mounted && bringBack();
    }

    ~RemovableDisk()
    {
        if (in)
            takeAway();
    }

    /** Unmounts the disk from its place; true when it is away. */
    bool takeAway()
    {
        in = in && ! run ({ "umount", folder.getFullPathName() });
        return ! in;
    }

    /** Mounts the disk at its place again; true when it is in. */
    bool bringBack()
    {
        in = in || run ({ "mount", "--bind", disk.folder.getFullPathName(), folder.getFullPathName() });
        return in;
    }

    juce::File folder;
    bool mounted = false;

private:
    static bool run (const juce::StringArray& command)
    {
        juce::ChildProcess process;
        return process.start (command) && process.waitForProcessToFinish (10000) && process.getExitCode() == 0;
    }

    MountedDisk disk;
    bool in = false;
};
} // namespace lirado::test
