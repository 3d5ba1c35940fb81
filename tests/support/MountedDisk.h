#pragma once

#include <juce_core/juce_core.h>

namespace lirado::test
{
/** A tmpfs of `megabytes` mounted over `folder` while it exists; `mounted` says whether the mount
    worked (it needs root, or a mount namespace of the test's own). [any thread] */
struct MountedDisk
{
    MountedDisk (const juce::File& where, int megabytes) : folder (where)
    {
        folder.createDirectory();
        juce::ChildProcess mount;
        mounted = mount.start (juce::StringArray { "mount", "-t", "tmpfs", "-o", "size=" + juce::String (megabytes) + "m", "tmpfs", folder.getFullPathName() })
                  && mount.waitForProcessToFinish (10000) && mount.getExitCode() == 0;
    }

    ~MountedDisk()
    {
        juce::ChildProcess unmount;
        if (mounted && unmount.start (juce::StringArray { "umount", "-l", folder.getFullPathName() }))
            unmount.waitForProcessToFinish (10000);
    }

    /** Gives the disk `megabytes` in all, keeping what it holds (as freeing space elsewhere on a real
        disk would); false when the remount failed. */
    bool resize (int megabytes) const
    {
        juce::ChildProcess remount;
        return mounted
               && remount.start (juce::StringArray { "mount", "-o", "remount,size=" + juce::String (megabytes) + "m", folder.getFullPathName() })
               && remount.waitForProcessToFinish (10000) && remount.getExitCode() == 0;
    }

    /** Writes "filler" until the disk is full. */
    void fill() const
    {
        juce::FileOutputStream out (folder.getChildFile ("filler"));
        juce::HeapBlock<char> block (65536, true);
        while (out.write (block.getData(), 65536) && out.getStatus().wasOk())
            out.flush();
    }

    /** Deletes "filler" again. */
    void free() const { folder.getChildFile ("filler").deleteFile(); }

    juce::File folder;
    bool mounted = false;
};
} // namespace lirado::test
