#include "model/CheckedCopy.h"

#include "model/AtomicFileWriter.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::Lirado::Model
{
namespace
{
using Outcome = CheckedCopy::Outcome;
using Status = CheckedCopy::Status;

Outcome failed (const juce::File& file, const juce::String& reason)
{
    return { Status::failed, reason, file };
}

Outcome failedWithErrno (const juce::File& file, int error)
{
    return failed (file, std::strerror (error != 0 ? error : EIO));
}

bool stopRequested (const CheckedCopy::StopRequest& shouldStop)
{
    return shouldStop && shouldStop();
}

/** Closes a descriptor once, remembering the first close that failed. */
struct Descriptor
{
    explicit Descriptor (int descriptor) : fd (descriptor) {}
    ~Descriptor() { close(); }
    Descriptor (const Descriptor&) = delete;
    Descriptor& operator= (const Descriptor&) = delete;

    /** 0, or the errno of a failed close. */
    int close()
    {
        if (fd < 0)
            return 0;

        // The descriptor is gone whatever close returns; retrying on EINTR could close another's.
        const auto result = ::close (std::exchange (fd, -1));
        return result == 0 ? 0 : errno;
    }

    int fd = -1;
};

/** Writes all `bytes`, going on after a write the system cut short; false with errno set when a write fails. */
bool writeAll (int fd, const char* data, size_t bytes)
{
    while (bytes > 0)
    {
        const auto written = ::write (fd, data, bytes);

        if (written < 0)
        {
            if (errno == EINTR)
                continue;

            return false;
        }

        if (written == 0)
        {
            errno = EIO;
            return false;
        }

        data += written;
        bytes -= (size_t) written;
    }

    return true;
}

Outcome copyContents (const juce::File& source, const juce::File& target, const CheckedCopy::StopRequest& shouldStop)
{
    Descriptor in (::open (source.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC));

    if (in.fd < 0)
        return failedWithErrno (source, errno);

    struct stat sourceStat {};

    if (::fstat (in.fd, &sourceStat) != 0)
        return failedWithErrno (source, errno);

    // A new file: whatever had the name before (a copy cut short, a link) is not written through.
    if (::unlink (target.getFullPathName().toRawUTF8()) != 0 && errno != ENOENT)
        return failedWithErrno (target, errno);

    Descriptor out (::open (target.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));

    if (out.fd < 0)
        return failedWithErrno (target, errno);

    constexpr size_t blockBytes = 65536;
    juce::HeapBlock<char> block (blockBytes);
    juce::int64 bytesRead = 0;

    // A stop is looked for after each block, not before the first: a file once opened is read at
    // least once, so a source that waits for its writer (a pipe) holds the copy there.
    for (;;)
    {
        const auto n = ::read (in.fd, block.getData(), blockBytes);

        if (n < 0)
        {
            if (errno == EINTR)
                continue;

            return failedWithErrno (source, errno);
        }

        if (n == 0)
            break;

        if (! writeAll (out.fd, block.getData(), (size_t) n))
            return failedWithErrno (target, errno);

        bytesRead += n;

        if (stopRequested (shouldStop))
            return { Status::stopped, {}, source };
    }

    // The data reaches the disk here; a full disk (or a quota) may say so only now, or at the close.
    if (::fsync (out.fd) != 0)
        return failedWithErrno (target, errno);

    struct stat targetStat {};

    if (::fstat (out.fd, &targetStat) != 0)
        return failedWithErrno (target, errno);

    if (const auto error = out.close(); error != 0)
        return failedWithErrno (target, error);

    // A regular file that grew or shrank while it was read is not copied as it is now.
    const auto sourceChanged = S_ISREG (sourceStat.st_mode) && (juce::int64) sourceStat.st_size != bytesRead;

    if ((juce::int64) targetStat.st_size != bytesRead || sourceChanged)
        return failed (target, juce::translate ("errorCopyIncomplete").replace ("%", source.getFullPathName()));

    return {};
}

Outcome copyFolderContents (const juce::File& source, const juce::File& target, const CheckedCopy::StopRequest& shouldStop)
{
    if (const auto made = target.createDirectory(); made.failed())
        return failed (target, made.getErrorMessage());

    for (const auto& entry : juce::RangedDirectoryIterator (source, false, "*", juce::File::findFilesAndDirectories))
    {
        if (stopRequested (shouldStop))
            return { Status::stopped, {}, entry.getFile() };

        const auto child = entry.getFile();
        const auto copy = target.getChildFile (child.getFileName());
        const auto outcome = entry.isDirectory() ? copyFolderContents (child, copy, shouldStop) : copyContents (child, copy, shouldStop);

        if (! outcome.wasCopied())
        {
            if (outcome.status == Status::failed)
                copy.deleteFile();

            return outcome;
        }
    }

    // The folder's entries reach the disk with its files: a power cut then leaves no copied file unnamed.
    if (! AtomicFileWriter::syncFolder (target))
        return failedWithErrno (target, errno);

    return {};
}
} // namespace

CheckedCopy::Outcome CheckedCopy::copyFile (const juce::File& source, const juce::File& target, const StopRequest& shouldStop)
{
    auto outcome = copyContents (source, target, shouldStop);

    if (! outcome.wasCopied())
        target.deleteFile();

    return outcome;
}

CheckedCopy::Outcome CheckedCopy::copyFolder (const juce::File& source, const juce::File& target, const StopRequest& shouldStop)
{
    if (! source.isDirectory())
        return failedWithErrno (source, ENOTDIR);

    return copyFolderContents (source, target, shouldStop);
}

juce::int64 CheckedCopy::measureRoomFor (const juce::File& source, juce::int64 blockBytes)
{
    const auto rounded = [blockBytes] (juce::int64 bytes) { return (bytes + blockBytes - 1) / blockBytes * blockBytes; };

    if (! source.isDirectory())
        return rounded (source.getSize());

    juce::int64 total = blockBytes;

    for (const auto& entry : juce::RangedDirectoryIterator (source, true, "*", juce::File::findFilesAndDirectories))
        total += entry.isDirectory() ? blockBytes : rounded (entry.getFileSize());

    return total;
}
} // namespace velmora::Lirado::Model
