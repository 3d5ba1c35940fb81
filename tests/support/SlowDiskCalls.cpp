#include "SlowDiskCalls.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace lirado::test
{
namespace
{
struct State
{
    std::mutex lock;
    std::string folder; // with a trailing slash
    int waitMs = 0;
    std::function<bool()> records;
    juce::String flow;
    std::vector<SlowDiskCalls::Call> calls;
    // The files written since their last sync, by descriptor, with the file each descriptor named
    // then: a descriptor closed where this does not see it (by the C library itself) may come back
    // for another file.
    std::map<int, std::pair<dev_t, ino_t>> writtenSinceSync;
};

std::atomic<bool> active { false };
std::atomic<int> waits { 0 };
// Set while this thread is inside a stand-in: what the recording itself calls goes straight through.
thread_local bool inside = false;

// Built on first use, so it does not depend on the order in which static objects are initialised.
State& getState()
{
    static State state;
    return state;
}

template <typename Function>
Function real (const char* name)
{
    return reinterpret_cast<Function> (::dlsym (RTLD_NEXT, name));
}

// readlink adds no terminating zero, so the string is built from the returned length. Pipes and
// sockets give names such as "pipe:[123]", which never start with the folder.
std::string pathOfDescriptor (int fd)
{
    char link[64];
    std::snprintf (link, sizeof (link), "/proc/self/fd/%d", fd);
    char path[PATH_MAX];
    const auto length = ::readlink (link, path, sizeof (path) - 1);
    return length > 0 ? std::string (path, (size_t) length) : std::string();
}

// An absolute path ignores `folderFd`, as the system calls do. A null path gives an empty string,
// which takeAsTheDiskWould passes over.
std::string absolutePath (int folderFd, const char* path)
{
    if (path == nullptr)
        return {};

    if (path[0] == '/')
        return path;

    if (folderFd == AT_FDCWD)
    {
        char cwd[PATH_MAX];
        return ::getcwd (cwd, sizeof (cwd)) != nullptr ? std::string (cwd) + "/" + path : std::string (path);
    }

    return pathOfDescriptor (folderFd) + "/" + path;
}

// For example, "app(_Z3foov+0x12) [0x5000]" becomes "foo()  [0x12]". A frame without a name, as in
// "app(+0x12)", or with one that cannot be demangled is returned as it came.
juce::String describeFrame (const char* symbol)
{
    // "module(mangled+0x12) [0xaddress]": the name is shown demangled where there is one.
    juce::String text (symbol);
    const auto open = text.indexOfChar ('(');
    const auto plus = text.indexOfChar (open, '+');

    if (open < 0 || plus <= open + 1)
        return text;

    const auto mangled = text.substring (open + 1, plus);
    int status = 0;
    char* demangled = abi::__cxa_demangle (mangled.toRawUTF8(), nullptr, nullptr, &status);

    if (status != 0 || demangled == nullptr)
        return text;

    juce::String name (demangled);
    std::free (demangled);
    return name + "  [" + text.fromFirstOccurrenceOf ("+", false, false).upToFirstOccurrenceOf (")", false, false) + "]";
}

juce::String captureStack()
{
    void* frames[48];
    const auto count = ::backtrace (frames, 48);
    char** symbols = ::backtrace_symbols (frames, count);
    juce::StringArray lines;

    // The first frames are the stand-in's own.
    for (int i = 3; i < count && symbols != nullptr; ++i)
        lines.add (describeFrame (symbols[i]));

    // backtrace_symbols puts the array and its strings in one block, so a single free releases
    // both.
    std::free (symbols);
    return lines.joinIntoString ("\n");
}

enum class Kind
{
    write,     // waits when it is the first since the file's opening or last sync
    sync,      // always waits, and the next write waits again
    close,     // waits when the file was written since its last sync
    namespace_ // rename, unlink, rmdir: always waits
};

/** Waits as the disk would when `path` lies below the folder, and records the call when it is made on
    the message thread. */
void takeAsTheDiskWould (const char* name, const std::string& path, Kind kind, int fd = -1)
{
    // `inside` lets through the calls that the recording or its callback makes on this thread;
    // without it they would come back here and could lock a mutex this thread already holds.
    if (! active.load (std::memory_order_acquire) || inside || path.empty())
        return;

    inside = true;
    auto& state = getState();
    std::unique_lock<std::mutex> guard (state.lock);

    // The slash at the end keeps siblings out: for "/tmp/a/", the path "/tmp/ab/x" does not match.
    // The second test lets the folder itself count, as when it is removed.
    if (path.rfind (state.folder, 0) != 0 && path + "/" != state.folder)
    {
        // The descriptor may have an old entry from a file below the folder; closing it ends that
        // entry whatever it names now.
        if (kind == Kind::close)
            state.writtenSinceSync.erase (fd);

        inside = false;
        return;
    }

    auto waitsNow = true;
    std::pair<dev_t, ino_t> file {};

    // Device and inode tell whether the descriptor still names the file that was written. Calls on
    // names have no descriptor, so `file` stays zero for them.
    if (kind != Kind::namespace_)
    {
        struct stat status {};
        if (::fstat (fd, &status) == 0)
            file = { status.st_dev, status.st_ino };
    }

    const auto written = state.writtenSinceSync.find (fd);
    const auto wasWritten = written != state.writtenSinceSync.end() && written->second == file;

    // Traced for one file: write waits, a second write does not, fsync waits, the next write waits
    // again, and so does the close after it. A close straight after the fsync would not wait.
    switch (kind)
    {
        case Kind::write:
            waitsNow = ! wasWritten;
            state.writtenSinceSync[fd] = file;
            break;
        case Kind::sync: state.writtenSinceSync.erase (fd); break;
        case Kind::close:
            waitsNow = wasWritten;
            state.writtenSinceSync.erase (fd);
            break;
        case Kind::namespace_: break;
    }

    // A close that does not wait is no call that waits for the disk.
    if (! waitsNow && kind == Kind::close)
    {
        inside = false;
        return;
    }

    // Copied under the lock, which is then released: the callback, the stack capture and the sleep
    // can take long, and other threads' calls must not queue behind them.
    const auto waitMs = state.waitMs;
    auto records = state.records;
    guard.unlock();

    // Asks for the message manager without creating one, so a disk call made before JUCE's start
    // or after its end does not bring one into being.
    if (auto* messages = juce::MessageManager::getInstanceWithoutCreating();
        messages != nullptr && messages->isThisTheMessageThread() && (records == nullptr || records()))
    {
        SlowDiskCalls::Call call { name, juce::String (path), {}, captureStack() };
        guard.lock();
        call.flow = state.flow;
        state.calls.push_back (std::move (call));
        guard.unlock();
    }

    if (waitsNow)
    {
        ++waits;
        // The time the disk takes, not a wait for something.
        juce::Thread::sleep (waitMs);
    }

    inside = false;
}

// Saves the readlink when nothing is being slowed: the empty path makes takeAsTheDiskWould return.
std::string pathOf (int fd)
{
    return active.load (std::memory_order_acquire) && ! inside ? pathOfDescriptor (fd) : std::string();
}
} // namespace

// Clears what the previous instance left behind, so counts and calls start from nothing for each
// object.
SlowDiskCalls::SlowDiskCalls (const juce::File& folder, int waitMs, std::function<bool()> recordsOnTheMessageThread)
{
    auto& state = getState();
    {
        const std::lock_guard<std::mutex> guard (state.lock);
        state.folder = folder.getFullPathName().toStdString() + "/";
        state.waitMs = waitMs;
        state.records = std::move (recordsOnTheMessageThread);
        state.flow = {};
        state.calls.clear();
        state.writtenSinceSync.clear();
    }

    waits = 0;
    active.store (true, std::memory_order_release);
}

// Switches off first, so new calls go straight through, then drops the callback with whatever it
// captured.
SlowDiskCalls::~SlowDiskCalls()
{
    active.store (false, std::memory_order_release);
    auto& state = getState();
    const std::lock_guard<std::mutex> guard (state.lock);
    state.records = nullptr;
}

void SlowDiskCalls::setFlow (const juce::String& flow)
{
    auto& state = getState();
    const std::lock_guard<std::mutex> guard (state.lock);
    state.flow = flow;
}

std::vector<SlowDiskCalls::Call> SlowDiskCalls::getCallsOnTheMessageThread() const
{
    auto& state = getState();
    const std::lock_guard<std::mutex> guard (state.lock);
    return state.calls;
}

int SlowDiskCalls::getWaits() const
{
    return waits.load();
}

juce::String SlowDiskCalls::describeCallsOnTheMessageThread() const
{
    std::map<juce::String, std::pair<int, Call>> sites;

    for (const auto& call : getCallsOnTheMessageThread())
    {
        // The path is not part of the key: three unlinks of different files from one stack and
        // flow become one entry, "unlink x3", showing the first file's path.
        auto& site = sites[call.name + call.flow + call.stack];
        if (site.first++ == 0)
            site.second = call;
    }

    juce::String text;

    for (const auto& [key, site] : sites)
    {
        const auto& call = site.second;
        text << call.name << " x" << site.first << " in \"" << call.flow << "\" of " << call.path << "\n";

        for (const auto& frame : juce::StringArray::fromLines (call.stack))
            text << "    " << frame << "\n";
    }

    return text;
}
} // namespace lirado::test

using lirado::test::Kind;

// The real function is looked up once, on the first call. A write of zero bytes changes nothing,
// so it neither waits nor marks the file as written.
extern "C" ssize_t write (int fd, const void* data, size_t count)
{
    static const auto next = lirado::test::real<ssize_t (*) (int, const void*, size_t)> ("write");
    if (count > 0)
        lirado::test::takeAsTheDiskWould ("write", lirado::test::pathOf (fd), Kind::write, fd);
    return next (fd, data, count);
}

extern "C" ssize_t pwrite (int fd, const void* data, size_t count, off_t offset)
{
    static const auto next = lirado::test::real<ssize_t (*) (int, const void*, size_t, off_t)> ("pwrite");
    if (count > 0)
        lirado::test::takeAsTheDiskWould ("pwrite", lirado::test::pathOf (fd), Kind::write, fd);
    return next (fd, data, count, offset);
}

// Recorded under the name "pwrite", so both variants called from one place share an entry's name.
extern "C" ssize_t pwrite64 (int fd, const void* data, size_t count, off64_t offset)
{
    static const auto next = lirado::test::real<ssize_t (*) (int, const void*, size_t, off64_t)> ("pwrite64");
    if (count > 0)
        lirado::test::takeAsTheDiskWould ("pwrite", lirado::test::pathOf (fd), Kind::write, fd);
    return next (fd, data, count, offset);
}

extern "C" ssize_t writev (int fd, const iovec* parts, int partCount)
{
    static const auto next = lirado::test::real<ssize_t (*) (int, const iovec*, int)> ("writev");
    if (partCount > 0)
        lirado::test::takeAsTheDiskWould ("writev", lirado::test::pathOf (fd), Kind::write, fd);
    return next (fd, parts, partCount);
}

// Waits even when no write was seen before it, and makes the next write to the file wait.
extern "C" int fsync (int fd)
{
    static const auto next = lirado::test::real<int (*) (int)> ("fsync");
    lirado::test::takeAsTheDiskWould ("fsync", lirado::test::pathOf (fd), Kind::sync, fd);
    return next (fd);
}

extern "C" int fdatasync (int fd)
{
    static const auto next = lirado::test::real<int (*) (int)> ("fdatasync");
    lirado::test::takeAsTheDiskWould ("fdatasync", lirado::test::pathOf (fd), Kind::sync, fd);
    return next (fd);
}

// The path and inode must be read before forwarding: afterwards the descriptor is gone, or already
// belongs to a file another thread opened.
extern "C" int close (int fd)
{
    static const auto next = lirado::test::real<int (*) (int)> ("close");
    lirado::test::takeAsTheDiskWould ("close after write", lirado::test::pathOf (fd), Kind::close, fd);
    return next (fd);
}

// Only the source path decides: a file moved into the folder from elsewhere does not wait.
extern "C" int rename (const char* from, const char* to) noexcept
{
    static const auto next = lirado::test::real<int (*) (const char*, const char*)> ("rename");
    lirado::test::takeAsTheDiskWould ("rename", lirado::test::absolutePath (AT_FDCWD, from), Kind::namespace_);
    return next (from, to);
}

extern "C" int renameat (int fromFolder, const char* from, int toFolder, const char* to) noexcept
{
    static const auto next = lirado::test::real<int (*) (int, const char*, int, const char*)> ("renameat");
    lirado::test::takeAsTheDiskWould ("renameat", lirado::test::absolutePath (fromFolder, from), Kind::namespace_);
    return next (fromFolder, from, toFolder, to);
}

extern "C" int renameat2 (int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) noexcept
{
    static const auto next = lirado::test::real<int (*) (int, const char*, int, const char*, unsigned)> ("renameat2");
    lirado::test::takeAsTheDiskWould ("renameat2", lirado::test::absolutePath (fromFolder, from), Kind::namespace_);
    return next (fromFolder, from, toFolder, to, flags);
}

extern "C" int unlink (const char* path) noexcept
{
    static const auto next = lirado::test::real<int (*) (const char*)> ("unlink");
    lirado::test::takeAsTheDiskWould ("unlink", lirado::test::absolutePath (AT_FDCWD, path), Kind::namespace_);
    return next (path);
}

// A relative `path` is resolved against `folder`, or against the working directory for AT_FDCWD.
extern "C" int unlinkat (int folder, const char* path, int flags) noexcept
{
    static const auto next = lirado::test::real<int (*) (int, const char*, int)> ("unlinkat");
    lirado::test::takeAsTheDiskWould ("unlinkat", lirado::test::absolutePath (folder, path), Kind::namespace_);
    return next (folder, path, flags);
}

extern "C" int remove (const char* path) noexcept
{
    static const auto next = lirado::test::real<int (*) (const char*)> ("remove");
    lirado::test::takeAsTheDiskWould ("remove", lirado::test::absolutePath (AT_FDCWD, path), Kind::namespace_);
    return next (path);
}

extern "C" int rmdir (const char* path) noexcept
{
    static const auto next = lirado::test::real<int (*) (const char*)> ("rmdir");
    lirado::test::takeAsTheDiskWould ("rmdir", lirado::test::absolutePath (AT_FDCWD, path), Kind::namespace_);
    return next (path);
}
