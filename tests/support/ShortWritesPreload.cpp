// Loaded with LD_PRELOAD into a program a test starts (Sondex): with LIRADO_SHORT_WRITES set to
// "<folder>|<part bytes>|<budget bytes>", the program's writes into files below the folder are taken
// as ShortWrites (ShortWrites.h) takes them in the test's own process: at most <part bytes> of each block
// and, once <budget bytes> went in (when not negative), nothing more (ENOSPC).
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
struct Disk
{
    std::string folder;
    size_t partBytes = 0;
    long long budgetLeft = -1;
    bool active = false;
};

std::mutex lock;

Disk& getDisk()
{
    static Disk disk = []
    {
        Disk made;
        const char* setting = std::getenv ("LIRADO_SHORT_WRITES");

        if (setting == nullptr)
            return made;

        const std::string text (setting);
        const auto first = text.find ('|');
        const auto second = text.find ('|', first + 1);

        if (first == std::string::npos || second == std::string::npos)
            return made;

        made.folder = text.substr (0, first) + "/";
        made.partBytes = std::max (1ull, std::strtoull (text.substr (first + 1, second - first - 1).c_str(), nullptr, 10));
        made.budgetLeft = std::strtoll (text.substr (second + 1).c_str(), nullptr, 10);
        made.active = true;
        return made;
    }();
    return disk;
}

bool isBelow (int fd, const std::string& folder)
{
    char link[64];
    std::snprintf (link, sizeof (link), "/proc/self/fd/%d", fd);
    char path[PATH_MAX];
    const auto length = ::readlink (link, path, sizeof (path) - 1);
    return length > 0 && std::string (path, (size_t) length).rfind (folder, 0) == 0;
}
} // namespace

extern "C" ssize_t write (int fd, const void* data, size_t count)
{
    std::unique_lock<std::mutex> guard (lock);
    auto& disk = getDisk();

    if (! disk.active || count == 0 || ! isBelow (fd, disk.folder))
    {
        guard.unlock();
        return (ssize_t) ::syscall (SYS_write, fd, data, count);
    }

    auto allowed = std::min (count, disk.partBytes);

    if (disk.budgetLeft >= 0)
    {
        if (disk.budgetLeft == 0)
        {
            errno = ENOSPC;
            return -1;
        }

        allowed = (size_t) std::min ((long long) allowed, disk.budgetLeft);
    }

    const auto written = (ssize_t) ::syscall (SYS_write, fd, data, allowed);

    if (written > 0 && disk.budgetLeft >= 0)
        disk.budgetLeft -= written;

    return written;
}
