/*
 * Defines read in place of the C library's, passing calls on to the kernel unless the descriptor's
 * file lies below the chosen folder and failing is switched on or a byte limit has run out.
 * FailingReads holds no data itself: it sets the folder, switch, limit and counter here, which is
 * why one object at a time may live.
 */
#include "FailingReads.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include <sys/syscall.h>
#include <unistd.h>

namespace
{
std::atomic<bool> failing { false };
/** Bytes still to be read before the reads fail; negative while no such limit is set. */
std::atomic<std::int64_t> bytesBeforeFailing { -1 };
// Reset when an object is constructed but not when it ends, so it can still be read afterwards.
std::atomic<int> refused { 0 };
std::mutex folderLock;
std::string folder; // with a trailing slash

bool isBelowFolder (int fd)
{
    char link[64];
    std::snprintf (link, sizeof (link), "/proc/self/fd/%d", fd);
    char path[PATH_MAX];
    // readlink adds no terminating zero, so the length bounds the string; -1 on failure gives
    // false below.
    const auto length = ::readlink (link, path, sizeof (path) - 1);

    const std::lock_guard<std::mutex> guard (folderLock);
    // The trailing slash keeps siblings out: "/tmp/a/" does not match "/tmp/ab/x". An empty folder
    // would match every path, hence the check.
    return length > 0 && ! folder.empty() && std::string (path, (size_t) length).rfind (folder, 0) == 0;
}
} // namespace

extern "C" ssize_t read (int fd, void* data, size_t count)
{
    // The flag is tested first, so the link is looked up only while it is set.
    if (failing.load (std::memory_order_acquire) && isBelowFolder (fd))
    {
        ++refused;
        errno = EIO;
        return -1;
    }

    if (bytesBeforeFailing.load (std::memory_order_acquire) >= 0 && isBelowFolder (fd))
    {
        // The limit is used up: switch to plain failing, so that later reads are refused by the
        // branch above.
        if (bytesBeforeFailing.load() == 0)
        {
            failing.store (true, std::memory_order_release);
            bytesBeforeFailing.store (-1);
            ++refused;
            errno = EIO;
            return -1;
        }

        const auto result = (ssize_t) ::syscall (SYS_read, fd, data, count);

        // A read is not shortened to the limit: with 100 bytes left, one returning 4096 goes
        // through and leaves 0, and the next is refused. End of file and errors use up nothing.
        if (result > 0)
            bytesBeforeFailing.store (std::max<std::int64_t> (0, bytesBeforeFailing.load() - result));

        return result;
    }

    // The direct system call avoids calling this function again.
    return (ssize_t) ::syscall (SYS_read, fd, data, count);
}

namespace lirado::test
{
FailingReads::FailingReads (const juce::File& below, bool startFailing)
{
    {
        const std::lock_guard<std::mutex> guard (folderLock);
        // The descriptors' links name the real path.
        char real[PATH_MAX];
        const auto path = below.getFullPathName().toStdString();
        // realpath gives null for a folder that does not exist; the path is then used as given.
        folder = std::string (::realpath (path.c_str(), real) != nullptr ? real : path.c_str()) + "/";
    }

    refused = 0;
    setFailing (startFailing);
}

FailingReads::~FailingReads()
{
    setFailing (false);
    const std::lock_guard<std::mutex> guard (folderLock);
    folder.clear();
}

void FailingReads::setFailing (bool shouldFail)
{
    bytesBeforeFailing.store (-1);
    failing.store (shouldFail, std::memory_order_release);
}

void FailingReads::failAfterReading (std::int64_t bytes)
{
    failing.store (false, std::memory_order_release);
    // Negative means no limit, so such a value becomes 0, which refuses the very next read.
    bytesBeforeFailing.store (std::max<std::int64_t> (0, bytes), std::memory_order_release);
}

int FailingReads::getRefusedReads()
{
    return refused.load();
}
} // namespace lirado::test
