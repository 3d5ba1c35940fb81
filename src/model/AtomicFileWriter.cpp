#include "model/AtomicFileWriter.h"

#include "model/CheckedCopy.h"
#include "model/CheckedFileOutputStream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::Lirado::Model
{
namespace
{
std::mutex diskWaitLock;
std::shared_ptr<std::function<void (const juce::File&)>> diskWait;
} // namespace

void AtomicFileWriter::waitAsTheDiskWould (const juce::File& path)
{
    std::shared_ptr<std::function<void (const juce::File&)>> wait;
    {
        const std::lock_guard<std::mutex> guard (diskWaitLock);
        wait = diskWait;
    }

    if (wait != nullptr)
        (*wait) (path);
}

namespace
{
bool syncPath (const juce::File& path, int flags)
{
    AtomicFileWriter::waitAsTheDiskWould (path);
    const auto fd = ::open (path.getFullPathName().toRawUTF8(), flags | O_CLOEXEC);

    if (fd < 0)
        return false;

    const auto synced = ::fsync (fd) == 0;
    ::close (fd);
    return synced;
}
} // namespace

void AtomicFileWriter::setDiskWaitForTests (std::function<void (const juce::File&)> wait)
{
    const std::lock_guard<std::mutex> guard (diskWaitLock);
    diskWait = wait ? std::make_shared<std::function<void (const juce::File&)>> (std::move (wait)) : nullptr;
}

bool AtomicFileWriter::syncFile (const juce::File& file)
{
    return syncPath (file, O_RDONLY);
}

bool AtomicFileWriter::syncFolder (const juce::File& folder)
{
    return syncPath (folder, O_RDONLY | O_DIRECTORY);
}

bool AtomicFileWriter::takePermissionsOf (const juce::File& target, const juce::File& replacement)
{
    struct stat info {};

    if (::stat (target.getFullPathName().toRawUTF8(), &info) != 0)
        return errno == ENOENT;

    return ::chmod (replacement.getFullPathName().toRawUTF8(), info.st_mode & 07777) == 0;
}

bool AtomicFileWriter::replaceWithSynced (const juce::File& temporary, const juce::File& target)
{
    // Without the sync before the rename a power cut can leave the new name on an empty file.
    if (! syncFile (temporary))
        return false;

    if (::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return false;

    syncFolder (target.getParentDirectory());
    return true;
}

juce::String AtomicFileWriter::describeShortWrite (const juce::File& folder)
{
    // Less than a block of the streams' buffers is as good as nothing for a write that ended short.
    constexpr juce::int64 almostFullBytes = 65536;
    const auto existing = folder.isDirectory() ? folder : folder.getParentDirectory();
    return existing.getBytesFreeOnVolume() < almostFullBytes ? juce::String (std::strerror (ENOSPC)) : juce::String();
}

bool AtomicFileWriter::copy (const juce::File& source, const juce::File& target, juce::String* failure)
{
    const auto fail = [failure] (const juce::String& reason)
    {
        if (failure != nullptr)
            *failure = reason;

        return false;
    };

    if (target.getFullPathName().isEmpty())
        return fail ({});

    if (target.isDirectory())
        return fail (std::strerror (EISDIR));

    waitAsTheDiskWould (target);

    // The checked copy goes into a temporary file beside the target, which only a complete copy replaces.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    if (const auto outcome = CheckedCopy::copyFile (source, temporary.getFile()); ! outcome.wasCopied())
        return fail (outcome.failure);

    errno = 0;

    if (! replaceWithSynced (temporary.getFile(), target))
        return fail (errno != 0 ? juce::String (std::strerror (errno)) : juce::String());

    return true;
}

namespace
{
/** Writes the content into a temporary file beside `target` and renames it over the target, synced
    (`synced`) or not. */
bool writeBeside (const juce::File& target, const AtomicFileWriter::Writer& writer, juce::String* failure, bool synced,
                  AtomicFileWriter::Permissions permissions)
{
    const auto fail = [failure] (const juce::String& reason)
    {
        if (failure != nullptr)
            *failure = reason;

        return false;
    };

    if (target.getFullPathName().isEmpty())
        return fail ({});

    if (target.isDirectory())
        return fail (std::strerror (EISDIR));

    if (synced)
        AtomicFileWriter::waitAsTheDiskWould (target);

    // The temporary file lives in the target's folder so that the final rename stays on one volume.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        // A write the system takes only partly is written on, or fails the stream; the file must then
        // hold every byte the writer handed over, whatever the writer made of the results.
        CheckedFileOutputStream out (temporary.getFile(), 16384);

        if (! out.openedOk())
            return fail (out.getFailure());

        const auto written = writer (out);

        // A record written without a sync must not wait for the disk in the stream's own sync either.
        if (! out.finish (synced))
            return fail (out.getFailure());

        if (! written)
            return fail (AtomicFileWriter::describeShortWrite (target.getParentDirectory()));
    }

    // The temporary file is deleted by its destructor whenever this fails.
    errno = 0;

    if (permissions == AtomicFileWriter::Permissions::keptFromTarget && ! AtomicFileWriter::takePermissionsOf (target, temporary.getFile()))
        return fail (std::strerror (errno));

    if (synced)
    {
        if (! AtomicFileWriter::replaceWithSynced (temporary.getFile(), target))
            return fail (errno != 0 ? juce::String (std::strerror (errno)) : juce::String());
    }
    else if (::rename (temporary.getFile().getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        return fail (std::strerror (errno));
    }

    return true;
}
} // namespace

bool AtomicFileWriter::write (const juce::File& target, const Writer& writer, juce::String* failure, Permissions permissions)
{
    return writeBeside (target, writer, failure, true, permissions);
}

bool AtomicFileWriter::writeWithoutSync (const juce::File& target, const Writer& writer)
{
    return writeBeside (target, writer, nullptr, false, Permissions::asNewFile);
}
} // namespace velmora::Lirado::Model
