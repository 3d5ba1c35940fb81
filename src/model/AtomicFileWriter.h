#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace velmora::Lirado::Model
{
/** Replaces a file only with complete content: the content goes into a temporary file beside the
    target, is flushed, checked and synced to the disk, and only then is renamed over the target;
    the folder is synced after the rename. A failed or partial write, a crash or a power cut
    leaves either the previous file or the new one. [any thread; blocks on the file system] */
class AtomicFileWriter
{
public:
    /** Fills the stream; returns false when it could not write everything it meant to. */
    using Writer = std::function<bool (juce::OutputStream&)>;

    /** The permission bits a target gets when `write` replaces it. */
    enum class Permissions
    {
        asNewFile,     ///< those of a new file (the process's umask): the program's own records
        keptFromTarget ///< those of the file it replaces (a new target gets a new file's): a file of the user's
    };

    /** Writes `target` through `writer`, which is handed a CheckedFileOutputStream. True only when
        the writer succeeded, no write of the stream failed or ended short, the temporary file holds
        every byte the writer handed over (whether or not the writer looked at the results) and it
        replaced the target. On failure `failure`, when given, receives the system's reason
        ("Permission denied", say; for a write cut short on a full disk, the system's text for
        that, see describeShortWrite); it is left empty when the system gave none (a writer that
        returned false on its own). `permissions` says which permission bits the target has afterwards. */
    static bool write (const juce::File& target, const Writer& writer, juce::String* failure = nullptr,
                       Permissions permissions = Permissions::asNewFile);

    /** Gives `replacement` the permission bits of `target` (set-id and sticky bits included) when
        `target` exists; does nothing when it does not. For a file about to be renamed over `target`, so
        that a file the user kept private stays private. False when `target` exists and its bits could
        not be read or given. [any thread; touches the file system] */
    static bool takePermissionsOf (const juce::File& target, const juce::File& replacement);

    /** Writes `target` as `write` does, but waits for no disk: the content and the rename are handed
        to the system and nothing is synced. A crash or kill of the program afterwards keeps the new
        file (the system holds it); a power cut may leave the previous file, the new one or an empty
        or shorter one under the name. Only for records whose loss in a power cut costs nothing.
        [any thread; touches the file system but does not wait for the disk] */
    static bool writeWithoutSync (const juce::File& target, const Writer& writer);

    /** Writes the file's data to the disk (fsync). False when it cannot be opened or synced. */
    static bool syncFile (const juce::File& file);

    /** Writes the folder's entries to the disk, so that a rename in it survives a power cut. */
    static bool syncFolder (const juce::File& folder);

    /** Syncs the complete file `temporary`, renames it over `target` (same folder) and syncs the
        folder. On failure `temporary` is left for the caller to delete and `target` is unchanged. */
    static bool replaceWithSynced (const juce::File& temporary, const juce::File& target);

    /** Copies `source` onto `target` with CheckedCopy::copyFile into a temporary file beside it (every
        read, write, sync and close checked, the copy's size compared with the source's), which then
        replaces the target as `write` does: only a complete copy replaces it (an earlier target stays
        as it was on failure). juce::File::copyFileTo cannot be used for this:
        it counts the bytes it read, not the ones written, so on a full disk it reports success with a
        short or empty file. On failure `failure`, when given, receives the system's reason ("No
        space left on device", say), or is left empty when there was none. [any thread; blocks on
        the file system] */
    static bool copy (const juce::File& source, const juce::File& target, juce::String* failure = nullptr);

    /** The reason for a write that ended short without a system error: the system's text for a full
        disk when the volume holding `folder` has (almost) no room left, else empty. [any thread] */
    static juce::String describeShortWrite (const juce::File& folder);

    /** Called with the target before each write that waits for the disk (`write`, `copy`) and with
        the file or folder before each sync; empty removes it. Stands for a slow disk. [for tests] */
    static void setDiskWaitForTests (std::function<void (const juce::File&)> wait);

    /** Calls the wait set by setDiskWaitForTests, if any, with `path`: every write and sync that
        waits for the disk calls it first. Does nothing in the program. [any thread] */
    static void waitAsTheDiskWould (const juce::File& path);
};
} // namespace velmora::Lirado::Model
