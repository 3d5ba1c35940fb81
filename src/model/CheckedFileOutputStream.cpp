/*
 * Buffers writes to one file descriptor and records the first thing that goes wrong. Small writes
 * collect in the buffer; a write that doesn't fit, a seek, a flush and the destructor empty it
 * through writeBuffer and writeAll. Once a reason is stored, later writes and seeks are refused.
 * Callers should end with finish, because an error met in the destructor can no longer be read.
 */
#include "model/CheckedFileOutputStream.h"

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
juce::String describeErrno (int error)
{
    return juce::String (std::strerror (error));
}
} // namespace

CheckedFileOutputStream::CheckedFileOutputStream (const juce::File& target, size_t bufferSizeInBytes)
    : file (target), bufferSize (std::max<size_t> (bufferSizeInBytes, 16))
{
    // O_TRUNC matters to finish as well: bytes left from a longer old file would make the size
    // exceed `end`.
    fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

    if (fd < 0)
        fail (describeErrno (errno));
    else
        buffer.malloc (bufferSize);
}

CheckedFileOutputStream::~CheckedFileOutputStream()
{
    if (fd < 0)
        return;

    writeBuffer();
    ::close (fd);
}

void CheckedFileOutputStream::fail (const juce::String& reason)
{
    // The first reason is kept, since later errors tend to follow from it. An empty reason is
    // replaced, because failed() tests for a non-empty text.
    if (failure.isEmpty())
        failure = reason.isNotEmpty() ? reason : describeErrno (EIO);
}

bool CheckedFileOutputStream::writeAll (const char* data, size_t numBytes)
{
    while (numBytes > 0)
    {
        const auto written = ::write (fd, data, numBytes);

        if (written < 0)
        {
            if (errno == EINTR)
                continue;

            fail (describeErrno (errno));
            return false;
        }

        // The system took nothing of what is left and gave no reason: a disk that filled up, mostly.
        if (written == 0)
        {
            fail (AtomicFileWriter::describeShortWrite (file.getParentDirectory()));
            return false;
        }

        data += written;
        numBytes -= (size_t) written;
    }

    return true;
}

bool CheckedFileOutputStream::writeBuffer()
{
    // The count is cleared before writing, so a buffer whose write failed is not written a second
    // time.
    const auto count = std::exchange (bytesInBuffer, 0);
    return ! failed() && writeAll (buffer.get(), count);
}

bool CheckedFileOutputStream::write (const void* data, size_t numBytes)
{
    // The position counts what was handed over even after a failure: the final check compares it.
    position += (juce::int64) numBytes;
    end = std::max (end, position);

    if (failed())
        return false;

    // With 60000 of 65536 bytes buffered, a write of 10000 doesn't fit: the 60000 go out first to
    // keep the order, then the 10000 directly, leaving the buffer empty.
    if (bytesInBuffer + numBytes <= bufferSize)
    {
        std::memcpy (buffer.get() + bytesInBuffer, data, numBytes);
        bytesInBuffer += numBytes;
        return true;
    }

    return writeBuffer() && writeAll (static_cast<const char*> (data), numBytes);
}

bool CheckedFileOutputStream::setPosition (juce::int64 newPosition)
{
    if (newPosition == position)
        return ! failed();

    // Buffered bytes belong at the old offset, so they must go out before the seek. `end` is left
    // alone: after 100 bytes, going back to 4 and writing 4 gives position 8, while finish still
    // expects 100.
    if (failed() || ! writeBuffer())
        return false;

    if (::lseek (fd, (off_t) newPosition, SEEK_SET) < 0)
    {
        fail (describeErrno (errno));
        return false;
    }

    position = newPosition;
    return true;
}

void CheckedFileOutputStream::flush()
{
    if (! writeBuffer())
        return;

    AtomicFileWriter::waitAsTheDiskWould (file);

    if (::fsync (fd) != 0)
        fail (describeErrno (errno));
}

bool CheckedFileOutputStream::finish (bool syncToDisk)
{
    if (syncToDisk)
        flush();
    else
        writeBuffer();

    if (failed())
        return false;

    struct stat info {};

    if (::fstat (fd, &info) != 0)
    {
        fail (describeErrno (errno));
        return false;
    }

    // Every byte handed over must be in the file, none missing and none beyond.
    if ((juce::int64) info.st_size != end)
        fail (AtomicFileWriter::describeShortWrite (file.getParentDirectory()));

    return ! failed();
}
} // namespace velmora::Lirado::Model
