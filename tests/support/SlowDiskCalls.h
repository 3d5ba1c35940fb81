#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace lirado::test
{
/** While it lives, the system calls of this process that change files below `folder` take `waitMs` each,
    as on a disk that is still writing back what it was given, and those made on the message thread are
    recorded with their stack. The calls stood in for are those a busy disk makes wait: write, pwrite,
    writev, fsync, fdatasync, rename, renameat, renameat2, unlink, unlinkat, remove, rmdir, and a close
    of a file written since its last sync. A database commit is made of them. Of the writes into one
    open file, the first since its opening or last sync waits (the rest lands in the same page cache).
    Calls elsewhere go through unchanged.

    The source that defines it must be linked into the test program itself: it stands in for the C
    library's functions of those names (ShortWrites.cpp stands in for write as well: not both). One at
    a time. [any thread] */
class SlowDiskCalls
{
public:
    /** `recordsOnTheMessageThread` is asked on the message thread, before each call there, whether the
        call counts (the program's window is shown, say); empty counts every call. */
    SlowDiskCalls (const juce::File& folder, int waitMs, std::function<bool()> recordsOnTheMessageThread = {});
    ~SlowDiskCalls();

    /** One call that waited for the disk on the message thread. */
    struct Call
    {
        juce::String name;  ///< "write", "unlink", ...
        juce::String path;  ///< the file or folder it changed (the first of a rename)
        juce::String flow;  ///< what the test said it was doing (setFlow)
        juce::String stack; ///< the message thread's stack at the call, one frame a line
    };

    /** Names what the test does from now on; calls recorded meanwhile carry the name. */
    void setFlow (const juce::String& flow);

    /** The calls on the message thread recorded so far. */
    std::vector<Call> getCallsOnTheMessageThread() const;

    /** How many calls below the folder waited, on any thread. */
    int getWaits() const;

    /** One paragraph per distinct call site recorded (name, flow, path, the frames of the program's own
        code). */
    juce::String describeCallsOnTheMessageThread() const;

    JUCE_DECLARE_NON_COPYABLE (SlowDiskCalls)
};
} // namespace lirado::test
