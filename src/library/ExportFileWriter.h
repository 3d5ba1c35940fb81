#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace velmora::Lirado
{
/** Writes an exported file so that the previous file survives every failure: the content goes into a
    hidden temporary file in the target's folder, is flushed to the disk and checked, and only then is
    renamed over the target. On failure the temporary file is removed and the target keeps its bytes.
    A target that exists without write access is refused before anything is written, because a rename
    would replace it anyway. [any thread; blocks on the file system] */
class ExportFileWriter
{
public:
    /** How a write ended. */
    enum class Status
    {
        written = 0,          ///< the target now holds the new content
        notOverwritable,      ///< the target exists but is read-only or not writable (or is a folder)
        couldNotCreateFolder, ///< the target's folder was missing and could not be created
        couldNotOpen,         ///< the temporary file could not be opened for writing
        couldNotWrite         ///< writing, flushing or renaming failed part-way
    };

    /** The status with the system's reason where there is one (a target that cannot be replaced,
        folder creation and opening; see findWhyNotReplaceable for the first). */
    struct Outcome
    {
        Status status = Status::written;
        juce::String reason;

        /** True when the target was replaced. */
        bool wasWritten() const noexcept { return status == Status::written; }
    };

    /** Fills the stream with the whole content; returns false when it could not write everything. */
    using Filler = std::function<bool (juce::OutputStream&)>;

    /** Wraps the temporary file's stream before the filler sees it (tests use it to make writing fail
        part-way). The wrapper writes through to the stream it is given and must not outlive it. */
    using StreamWrapper = std::function<std::unique_ptr<juce::OutputStream> (juce::OutputStream& fileStream)>;

    /** Size of the file stream's buffer, in bytes. */
    static constexpr size_t bufferSizeInBytes = 16384;

    /** Writes `target` through `filler` (see the class comment). `wrapper` may be empty.
        [any thread; blocks on the file system; allocates] */
    static Outcome write (const juce::File& target, const Filler& filler, const StreamWrapper& wrapper = {});

    /** False when `target` exists and cannot be replaced by the user's intent: a folder, a file the
        process may not write, or a file marked read-only (no write permission bit at all, which also
        holds for the superuser). True for a file that does not exist. [any thread] */
    static bool canReplace (const juce::File& target);

    /** Why canReplace refuses `target`, in the system's words: "Is a directory" for a folder,
        "Permission denied" for a file without write permission (also for the superuser, who would get
        in, where the file's bits keep everyone out). Empty when it can be replaced. [any thread] */
    static juce::String findWhyNotReplaceable (const juce::File& target);
};
} // namespace velmora::Lirado
