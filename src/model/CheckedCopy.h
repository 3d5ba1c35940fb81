#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace velmora::Lirado::Model
{
/** Copies files so that a copy reported complete is complete. JUCE's own copies count the bytes they
    read, not the ones the system wrote: on a full disk they report success with short or empty files.
    Here every read, write, sync and close is checked, and each copy's size is compared with the bytes
    read (and, for a regular file, with the source's size), so that a full disk, a removed disk or a
    source that changed meanwhile fails the copy with the system's reason. [any thread; blocks on the
    file system] */
class CheckedCopy
{
public:
    /** Asked between blocks of 64 KiB and between files: true stops the copy. [the copying thread] */
    using StopRequest = std::function<bool()>;

    /** How a copy ended: complete, failed (see `Outcome::failure`), or stopped by its `StopRequest`. */
    enum class Status
    {
        copied,
        failed,
        stopped
    };

    /** How a copy ended. */
    struct Outcome
    {
        Status status = Status::copied;
        /** For `failed`: the system's reason ("No space left on device", say), or what did not match. */
        juce::String failure;
        /** For `failed`: the file being read or written when it failed. */
        juce::File file;

        /** True when the copy is complete and checked. */
        bool wasCopied() const noexcept { return status == Status::copied; }
    };

    /** Copies the contents of `source` (a file, or anything that reads like one, such as a pipe) into a
        new file `target`, replacing a file of that name, and syncs it to the disk. On failure or stop
        the partial `target` is deleted. */
    static Outcome copyFile (const juce::File& source, const juce::File& target, const StopRequest& shouldStop = {});

    /** Copies the folder `source` with everything below it into `target`, which is made when missing;
        files of the same name in `target` are replaced. Hidden files are copied; a symbolic link is
        copied as what it points to. The folders are synced once their files are. On failure or stop
        what was copied so far stays in `target`, for the caller to remove (a copy into a staging folder
        deletes that folder). */
    static Outcome copyFolder (const juce::File& source, const juce::File& target, const StopRequest& shouldStop = {});

    /** The bytes a copy of `source` (a file or a folder) takes on a disk: each file's size rounded up
        to whole blocks of `blockBytes`, plus a block for each folder. */
    static juce::int64 measureRoomFor (const juce::File& source, juce::int64 blockBytes = 4096);
};
} // namespace velmora::Lirado::Model
