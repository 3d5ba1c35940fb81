/*
 * Replaces the C library's write() within the test program, so that writes to files below one
 * folder come out short or fail as on a full disk. A ShortWrites object fills the single shared
 * state and switches the effect on; its destructor switches it off. Other descriptors are written
 * to as usual.
 */
#include "ShortWrites.h"

#include <atomic>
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
struct State
{
    std::mutex lock;
    std::string folder; // with a trailing slash
    size_t partBytes = 0;
    // Bytes that may still be written before the disk counts as full; negative means no limit.
    juce::int64 budgetLeft = -1;
};

std::atomic<bool> active { false };
std::atomic<int> shortened { 0 };

State& getState()
{
    static State state;
    return state;
}

bool isBelow (int fd, const std::string& folder)
{
    char link[64];
    std::snprintf (link, sizeof (link), "/proc/self/fd/%d", fd);
    char path[PATH_MAX];
    const auto length = ::readlink (link, path, sizeof (path) - 1);

    // readlink adds no terminator, hence the length. With its trailing slash, "/tmp/a/" matches
    // "/tmp/a/x" but not "/tmp/ab/x".
    return length > 0 && std::string (path, (size_t) length).rfind (folder, 0) == 0;
}

ssize_t systemWrite (int fd, const void* data, size_t count)
{
    // Enters the kernel directly, as calling write() here would lead back into the replacement
    // below.
    return (ssize_t) ::syscall (SYS_write, fd, data, count);
}
} // namespace

extern "C" ssize_t write (int fd, const void* data, size_t count)
{
    if (! active.load (std::memory_order_acquire) || count == 0)
        return systemWrite (fd, data, count);

    auto& state = getState();
    std::unique_lock<std::mutex> guard (state.lock);

    if (! isBelow (fd, state.folder))
    {
        // Released first, so that a write that blocks, such as one to a full pipe, does not hold
        // up other threads.
        guard.unlock();
        return systemWrite (fd, data, count);
    }

    // With parts of 40 and a budget of 50, a caller writing 100 bytes gets 40, then 10, then
    // ENOSPC; all three calls count as shortened.
    auto allowed = std::min (count, state.partBytes);

    if (state.budgetLeft >= 0)
    {
        if (state.budgetLeft == 0)
        {
            ++shortened;
            errno = ENOSPC;
            return -1;
        }

        allowed = (size_t) std::min<juce::int64> ((juce::int64) allowed, state.budgetLeft);
    }

    const auto written = systemWrite (fd, data, allowed);

    if (written > 0 && state.budgetLeft >= 0)
        state.budgetLeft -= written;

    if (written >= 0 && (size_t) written < count)
        ++shortened;

    return written;
}

namespace lirado::test
{
ShortWrites::ShortWrites (const juce::File& folder, size_t partBytes, juce::int64 budgetBytes)
{
    auto& state = getState();
    std::lock_guard<std::mutex> guard (state.lock);
    // The descriptors' links name the real path.
    char real[PATH_MAX];
    const auto path = folder.getFullPathName().toStdString();
    state.folder = std::string (::realpath (path.c_str(), real) != nullptr ? real : path.c_str()) + "/";
    // At least 1, since a part of 0 would let a caller that retries the rest loop forever.
    state.partBytes = std::max<size_t> (1, partBytes);
    state.budgetLeft = budgetBytes;
    shortened = 0;
    // Set last, so a thread that sees it finds the state filled in.
    active = true;
}

ShortWrites::~ShortWrites()
{
    active = false;
}

int ShortWrites::getShortenedWrites()
{
    return shortened.load();
}
} // namespace lirado::test
