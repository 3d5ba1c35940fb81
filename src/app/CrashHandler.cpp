/*
 * Records a fatal signal in a dump file and starts a separate report program, after which the
 * process still ends by that signal. Work that needs allocation or library services is done
 * beforehand: annotations are formatted into one of two static buffers on each change, and
 * installation fills a static state with paths and baseline counters. The signal handler copies
 * the active buffer, adds crash-time measurements read from /proc and the clocks, writes the dump,
 * forks the report program and raises the signal again. The handler takes no lock and uses only
 * static buffers and small locals, so its steps must keep their order where they share a buffer.
 */
#include "app/CrashHandler.h"

#include "app/CrashTextWriter.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <mutex>

#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

extern char** environ;

namespace velmora::Lirado
{
namespace
{
// The 64 bytes on top leave room for text put around a path, such as the eight characters of
// `--dir=""`.
constexpr std::size_t pathCapacity = 4096 + 64;
constexpr std::size_t annotationTextCapacity = 64 * 1024;
constexpr int maxStoredArguments = 256;
// Must be at least the number of arguments composeCrashTimeArguments writes, which is ten at
// present.
constexpr int maxCrashArguments = 16;
// The position in this list is also the index into PreparedCrashState::previousActions, which
// installation fills and endWithSignal reads.
constexpr int fatalSignals[] = { SIGSEGV, SIGABRT, SIGBUS, SIGILL, SIGFPE, SIGTRAP };
constexpr int numFatalSignals = static_cast<int> (sizeof (fatalSignals) / sizeof (fatalSignals[0]));

// Set by the crash itself: values for them from setCrashAnnotation are not passed on, so that every
// key reaches the report program once.
constexpr const char* crashTimeKeys[] = { "processUptime", "crashTime",     "totalVirtualMem",  "virtualMemUsed",
                                          "virtualMemUsedByMe", "totalPhysMem", "physMemUsed", "physMemUsedByMe",
                                          "cpuUsed",       "cpuUsedByMe" };

/** The annotations as the report program's arguments: NUL-separated `--annotation=key="value"` texts. */
struct AnnotationArguments
{
    char text[annotationTextCapacity];
    // Counts the closing NUL of each argument. It is zero until the first annotation is published,
    // so a crash before that copies nothing.
    std::size_t sizeInBytes;
};

// Two buffers: the message thread writes the one that is not active, then makes it active. Once a
// crash has begun the message thread writes no more, so the handler reads a buffer nobody changes
// even when the crash interrupts the message thread in the middle of an update.
AnnotationArguments annotationBuffers[2];
// Is 0 or 1. The writer fills buffer 1 - active and stores the new index last, so the buffer named
// here is a finished one.
std::atomic<int> activeAnnotationBuffer { 0 };
std::atomic<bool> crashInProgress { false };

// Serialises callers of setCrashAnnotation. The handler must not take it, because the crashed
// thread may be holding it.
std::mutex& getAnnotationLock()
{
    static std::mutex lock;
    return lock;
}

// The readable master copy, from which every publish formats all arguments anew. Keys compare
// without regard to case, so setting "OS" after "os" replaces the value instead of adding a second
// entry.
juce::StringPairArray& getAnnotations()
{
    static juce::StringPairArray annotations (true);
    return annotations;
}

/** Everything the handler needs, prepared at installation. */
struct PreparedCrashState
{
    char reportProgramPath[pathCapacity];
    char folderArgument[pathCapacity];
    char pendingFolderPath[pathCapacity];

    // Baseline for processUptime, counted from installation of the handler and not from the start
    // of the process.
    std::uint32_t processStartCounterMs;
    int utcOffsetInSeconds;
    long numProcessors;

    std::uint64_t systemBusyTicksAtStart;
    std::uint64_t systemTotalTicksAtStart;
    std::int64_t processCpuNsAtStart;
    std::int64_t monotonicNsAtStart;

    // What was installed for each signal before this handler; endWithSignal puts it back so that
    // the signal takes its former course.
    struct sigaction previousActions[numFatalSignals];
};

PreparedCrashState prepared;
std::atomic<bool> installed { false };
// Kernel id of the thread that reports the crash, 0 while there is none. It is not set back, since
// the process ends after the report.
std::atomic<long> handlingThreadId { 0 };

// Scratch space of the handler: static, because the crashing thread's stack may be what failed.
AnnotationArguments annotationsAtCrash;
char crashArguments[4096];
// Two fixed entries (program and folder), the stored and the crash-time arguments, and the closing
// null: 2 + 256 + 16 + 1 = 275 pointers.
char* argumentVector[2 + maxStoredArguments + maxCrashArguments + 1];
// Holds one /proc file at a time: each readProcFile overwrites the last, so values must be taken
// out before the next read. The dump's memory map is copied through it as well.
char procFileBuffer[16384];
// Shared by the dump path, the dump header and each register line. One text must be used up before
// the next CrashTextWriter is set on it.
char lineBuffer[1024];
alignas (16) char alternateSignalStack[64 * 1024];

bool isCrashTimeKey (const juce::String& key)
{
    for (auto* reserved : crashTimeKeys)
        if (key.equalsIgnoreCase (reserved))
            return true;

    return false;
}

/** Formats the annotations into the inactive buffer and makes it active. [message thread, under the lock] */
void publishAnnotations()
{
    // From here on the handler may be copying a buffer, and two further publishes would come round
    // to the one it reads.
    if (crashInProgress.load())
        return;

    // With buffer 0 active this gives 1, and with 1 active it gives 0.
    const int target = 1 - activeAnnotationBuffer.load();
    auto& buffer = annotationBuffers[target];
    CrashTextWriter writer (buffer.text, sizeof (buffer.text));

    const auto& annotations = getAnnotations();
    int numArguments = 0;

    for (int i = 0; i < annotations.size() && numArguments < maxStoredArguments; ++i)
    {
        const auto& key = annotations.getAllKeys()[i];

        if (isCrashTimeKey (key))
            continue;

        // Marks the end of the last complete argument, to which the size falls back if the next
        // one does not fit.
        const auto sizeBefore = writer.size();
        writer.text ("--annotation=").text (key.toRawUTF8()).text ("=\"")
              .text (annotations.getAllValues()[i].toRawUTF8()).character ('"');
        // Each argument ends with its NUL; CrashTextWriter keeps one behind the text, so step over it.
        writer.bytes ("", 1);

        if (writer.hasOverflowed())
        {
            // An argument that does not fit whole is left out, with everything after it.
            buffer.sizeInBytes = sizeBefore;
            activeAnnotationBuffer.store (target);
            return;
        }

        ++numArguments;
    }

    // The size has to be in place before the index is stored, because the handler trusts both as
    // soon as the buffer is active.
    buffer.sizeInBytes = writer.size();
    activeAnnotationBuffer.store (target);
}

// ---- Handler-side helpers: async-signal-safe only ----

void writeAll (int fd, const char* data, std::size_t numBytes) noexcept
{
    // A write may take only part of the data, so the rest is offered again. An interrupted call is
    // repeated; any other error drops the remainder, as a crashing process has nobody to tell.
    while (numBytes > 0)
    {
        const auto written = ::write (fd, data, numBytes);

        if (written < 0)
        {
            if (errno == EINTR)
                continue;

            return;
        }

        data += written;
        numBytes -= static_cast<std::size_t> (written);
    }
}

void writeText (int fd, const char* text) noexcept
{
    writeAll (fd, text, std::strlen (text));
}

/** Reads a /proc file into procFileBuffer (NUL-terminated, possibly cut off). Returns false when unreadable. */
bool readProcFile (const char* path) noexcept
{
    const int fd = ::open (path, O_RDONLY | O_CLOEXEC);

    if (fd < 0)
    {
        procFileBuffer[0] = 0;
        return false;
    }

    std::size_t total = 0;

    // A /proc file may arrive in several pieces, so reading goes on until the end or until only
    // the byte for the NUL is left. A longer file is cut off there.
    while (total + 1 < sizeof (procFileBuffer))
    {
        const auto got = ::read (fd, procFileBuffer + total, sizeof (procFileBuffer) - 1 - total);

        if (got < 0 && errno == EINTR)
            continue;

        if (got <= 0)
            break;

        total += static_cast<std::size_t> (got);
    }

    ::close (fd);
    procFileBuffer[total] = 0;
    return total > 0;
}

const char* skipBlanks (const char* p) noexcept
{
    while (*p == ' ' || *p == '\t')
        ++p;

    return p;
}

// Moves `p` past the digits, so that the caller can go on behind them. Without a digit it returns
// 0 and leaves `p` where it was.
std::uint64_t parseUnsigned (const char*& p) noexcept
{
    std::uint64_t value = 0;

    while (*p >= '0' && *p <= '9')
        value = value * 10 + static_cast<std::uint64_t> (*p++ - '0');

    return value;
}

/** The number after "<key>:" at the start of a line of procFileBuffer (in kB for the memory files). */
bool findProcValue (const char* key, std::uint64_t& value) noexcept
{
    const auto keyLength = std::strlen (key);

    for (const char* line = procFileBuffer; *line != 0;)
    {
        // The colon test keeps a key from matching a longer name that begins with it. For
        // "MemTotal", the line "MemTotal:   16318480 kB" gives 16318480. When no line matches,
        // `value` stays as the caller set it, which is 0 for the callers here.
        if (std::strncmp (line, key, keyLength) == 0 && line[keyLength] == ':')
        {
            const char* p = skipBlanks (line + keyLength + 1);
            value = parseUnsigned (p);
            return true;
        }

        while (*line != 0 && *line != '\n')
            ++line;

        if (*line == '\n')
            ++line;
    }

    return false;
}

/** Busy and total ticks of all processors from the first line of /proc/stat. */
bool readSystemTicks (std::uint64_t& busyTicks, std::uint64_t& totalTicks) noexcept
{
    if (! readProcFile ("/proc/stat") || std::strncmp (procFileBuffer, "cpu ", 4) != 0)
        return false;

    // user nice system idle iowait irq softirq steal (guest time is already part of user and nice)
    std::uint64_t fields[8] = {};
    // Steps over "cpu "; the further blank that follows in this line is taken by skipBlanks.
    const char* p = procFileBuffer + 4;

    for (auto& field : fields)
    {
        p = skipBlanks (p);
        field = parseUnsigned (p);
    }

    totalTicks = 0;
    for (auto field : fields)
        totalTicks += field;

    // Fields 3 and 4 are idle and iowait. For "cpu  100 5 45 800 50 0 0 0" the total is 1000 and
    // the busy part 1000 - 800 - 50 = 150.
    busyTicks = totalTicks - fields[3] - fields[4];
    return true;
}

std::int64_t readClockNs (clockid_t clock) noexcept
{
    timespec now {};
    ::clock_gettime (clock, &now);
    return static_cast<std::int64_t> (now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Keeps the low 32 bits of the monotonic milliseconds. Differences are taken in unsigned
// arithmetic and so survive a wrap: from 4294967000 to 704 is 1000 ms.
std::uint32_t millisecondCounter() noexcept
{
    return static_cast<std::uint32_t> (readClockNs (CLOCK_MONOTONIC) / 1000000);
}

// Opens `--annotation=key="`. The value is written next, and endCrashArgument must follow to add
// the unit, the closing quote and the NUL that separates arguments.
void addCrashArgument (CrashTextWriter& writer, const char* key) noexcept
{
    writer.text ("--annotation=").text (key).text ("=\"");
}

void endCrashArgument (CrashTextWriter& writer, const char* unit) noexcept
{
    writer.text (unit).character ('"').bytes ("", 1);
}

// Shifting by 10 divides by 1024 and rounds down: 2047 kB is reported as 1 MB.
void addMegabytes (CrashTextWriter& writer, const char* key, std::uint64_t kilobytes) noexcept
{
    addCrashArgument (writer, key);
    writer.unsignedDecimal (kilobytes >> 10);
    endCrashArgument (writer, " MB");
}

/** The crash-time annotations as NUL-separated arguments in crashArguments. Returns the byte count. */
std::size_t composeCrashTimeArguments (std::int64_t crashTimeMs) noexcept
{
    // Each argument is written in the form publishAnnotations uses, so the dump writer and the
    // launcher can walk both blocks in the same way.
    CrashTextWriter writer (crashArguments, sizeof (crashArguments));

    addCrashArgument (writer, "processUptime");
    writer.unsignedDecimal ((millisecondCounter() - prepared.processStartCounterMs) / 1000);
    endCrashArgument (writer, " sec");

    addCrashArgument (writer, "crashTime");
    writer.isoLocalTime (crashTimeMs, prepared.utcOffsetInSeconds);
    endCrashArgument (writer, "");

    // Values start at 0, so an unreadable file or a missing line is reported as "0 MB" and the
    // argument is still present.
    std::uint64_t commitLimitKb = 0, committedKb = 0, memTotalKb = 0, memAvailableKb = 0;

    if (readProcFile ("/proc/meminfo"))
    {
        findProcValue ("CommitLimit", commitLimitKb);
        findProcValue ("Committed_AS", committedKb);
        findProcValue ("MemTotal", memTotalKb);
        findProcValue ("MemAvailable", memAvailableKb);
    }

    std::uint64_t privateDataKb = 0, stackKb = 0, residentKb = 0;

    if (readProcFile ("/proc/self/status"))
    {
        findProcValue ("VmData", privateDataKb);
        findProcValue ("VmStk", stackKb);
        findProcValue ("VmRSS", residentKb);
    }

    addMegabytes (writer, "totalVirtualMem", commitLimitKb);
    addMegabytes (writer, "virtualMemUsed", committedKb);
    addMegabytes (writer, "virtualMemUsedByMe", privateDataKb + stackKb);
    addMegabytes (writer, "totalPhysMem", memTotalKb);
    // The values are unsigned, so the comparison keeps the difference from wrapping to a huge
    // number.
    addMegabytes (writer, "physMemUsed", memTotalKb > memAvailableKb ? memTotalKb - memAvailableKb : 0);
    addMegabytes (writer, "physMemUsedByMe", residentKb);

    double systemLoadPercent = 0;
    std::uint64_t busyTicks = 0, totalTicks = 0;

    // Load is averaged since installation, not taken at the moment of the crash: 150 busy ticks
    // out of 600 new ones give 25 %. The comparison also prevents division by zero.
    if (readSystemTicks (busyTicks, totalTicks) && totalTicks > prepared.systemTotalTicksAtStart)
        systemLoadPercent = 100.0 * static_cast<double> (busyTicks - prepared.systemBusyTicksAtStart)
                            / static_cast<double> (totalTicks - prepared.systemTotalTicksAtStart);

    addCrashArgument (writer, "cpuUsed");
    writer.significantDigits6 (systemLoadPercent);
    endCrashArgument (writer, " %");

    const auto wallNs = readClockNs (CLOCK_MONOTONIC) - prepared.monotonicNsAtStart;
    const auto processNs = readClockNs (CLOCK_PROCESS_CPUTIME_ID) - prepared.processCpuNsAtStart;
    double processLoadPercent = 0;

    // Divides by the number of processors so that 100 % means all of them busy: 2 s of processor
    // time in 4 s on 4 processors is 12.5 %. The second test matters because sysconf returns -1
    // when it fails.
    if (wallNs > 0 && prepared.numProcessors > 0)
        processLoadPercent = static_cast<double> (processNs) / static_cast<double> (wallNs)
                             / static_cast<double> (prepared.numProcessors) * 100.0;

    addCrashArgument (writer, "cpuUsedByMe");
    writer.significantDigits6 (processLoadPercent);
    endCrashArgument (writer, " %");

    return writer.size();
}

const char* getSignalName (int signalNumber) noexcept
{
    switch (signalNumber)
    {
        case SIGSEGV: return "SIGSEGV";
        case SIGABRT: return "SIGABRT";
        case SIGBUS:  return "SIGBUS";
        case SIGILL:  return "SIGILL";
        case SIGFPE:  return "SIGFPE";
        case SIGTRAP: return "SIGTRAP";
        default:      return "signal";
    }
}

void writeRegister (int fd, const char* name, std::uint64_t value) noexcept
{
    CrashTextWriter line (lineBuffer, sizeof (lineBuffer));
    line.text ("  ").text (name).text (" ").hexadecimal (value).character ('\n');
    writeAll (fd, line.data(), line.size());
}

void writeRegisters (int fd, const void* context) noexcept
{
    writeText (fd, "registers:\n");

    // Without a context the heading stands alone, and the sections of the dump keep their order.
    if (context == nullptr)
        return;

    const auto& machine = static_cast<const ucontext_t*> (context)->uc_mcontext;

   #if defined(__x86_64__)
    static constexpr struct { const char* name; int index; } registers[] = {
        { "rip", REG_RIP }, { "rsp", REG_RSP }, { "rbp", REG_RBP }, { "rax", REG_RAX }, { "rbx", REG_RBX },
        { "rcx", REG_RCX }, { "rdx", REG_RDX }, { "rsi", REG_RSI }, { "rdi", REG_RDI }, { "r8", REG_R8 },
        { "r9", REG_R9 },   { "r10", REG_R10 }, { "r11", REG_R11 }, { "r12", REG_R12 }, { "r13", REG_R13 },
        { "r14", REG_R14 }, { "r15", REG_R15 }, { "eflags", REG_EFL }, { "err", REG_ERR }, { "trapno", REG_TRAPNO },
        { "cr2", REG_CR2 }
    };

    for (const auto& reg : registers)
        writeRegister (fd, reg.name, static_cast<std::uint64_t> (machine.gregs[reg.index]));
   #elif defined(__aarch64__)
    static constexpr const char* names[] = { "x0",  "x1",  "x2",  "x3",  "x4",  "x5",  "x6",  "x7",
                                             "x8",  "x9",  "x10", "x11", "x12", "x13", "x14", "x15",
                                             "x16", "x17", "x18", "x19", "x20", "x21", "x22", "x23",
                                             "x24", "x25", "x26", "x27", "x28", "fp",  "lr" };
    for (int i = 0; i < 31; ++i)
        writeRegister (fd, names[i], machine.regs[i]);

    writeRegister (fd, "sp", machine.sp);
    writeRegister (fd, "pc", machine.pc);
    writeRegister (fd, "pstate", machine.pstate);
   #else
    writeText (fd, "  (not recorded on this processor)\n");
   #endif
}

void writeDumpFile (int signalNumber, const siginfo_t* info, const void* context, std::int64_t crashTimeMs,
                    std::size_t crashArgumentsSize) noexcept
{
    // Gives names such as crash-1700000000000-4242.dmp, from the wall-clock milliseconds and the
    // process id.
    CrashTextWriter path (lineBuffer, sizeof (lineBuffer));
    path.text (prepared.pendingFolderPath).text ("/crash-").unsignedDecimal (static_cast<std::uint64_t> (crashTimeMs))
        .character ('-').unsignedDecimal (static_cast<std::uint64_t> (::getpid())).text (".dmp");

    // A cut-off path would name some other file, so no dump is written; the handler goes on to
    // start the report program.
    if (path.hasOverflowed())
        return;

    // O_EXCL refuses a name that already exists, including a symbolic link, and mode 0600 lets
    // only the user read the dump, which contains memory addresses and annotations. The path must
    // be opened before the header below reuses lineBuffer.
    const int fd = ::open (path.data(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);

    if (fd < 0)
        return;

    CrashTextWriter header (lineBuffer, sizeof (lineBuffer));
    header.text ("Lirado crash dump\nsignal: ").signedDecimal (signalNumber).character (' ').text (getSignalName (signalNumber))
          .text ("\ncode: ").signedDecimal (info != nullptr ? info->si_code : 0)
          .text ("\naddress: ").hexadecimal (info != nullptr ? reinterpret_cast<std::uint64_t> (info->si_addr) : 0)
          .text ("\nprocess: ").signedDecimal (::getpid())
          .text ("\nthread: ").signedDecimal (::syscall (SYS_gettid))
          .character ('\n');
    // Header and registers go straight to the file, before the riskier stack walk. If the
    // backtrace faults, they are already written.
    writeAll (fd, header.data(), header.size());

    writeRegisters (fd, context);

    writeText (fd, "backtrace:\n");
    void* frames[128];
    const int numFrames = ::backtrace (frames, 128);
    ::backtrace_symbols_fd (frames, numFrames, fd);

    // The annotations as the report program receives them, one per line.
    writeText (fd, "annotations:\n");
    // Walks NUL-separated texts: strlen finds the end of one, and the next begins a byte behind
    // its NUL.
    const auto writeArguments = [fd] (const char* text, std::size_t size)
    {
        for (std::size_t start = 0; start < size;)
        {
            const auto length = std::strlen (text + start);
            writeAll (fd, text + start, length);
            writeAll (fd, "\n", 1);
            start += length + 1;
        }
    };
    writeArguments (annotationsAtCrash.text, annotationsAtCrash.sizeInBytes);
    writeArguments (crashArguments, crashArgumentsSize);

    writeText (fd, "memory map:\n");
    const int mapsFd = ::open ("/proc/self/maps", O_RDONLY | O_CLOEXEC);

    if (mapsFd >= 0)
    {
        // Copies the map block by block, so unlike readProcFile it is not limited by the size of
        // the buffer. The numbers that composeCrashTimeArguments took from this buffer are already
        // formatted by now.
        for (;;)
        {
            const auto got = ::read (mapsFd, procFileBuffer, sizeof (procFileBuffer));

            if (got < 0 && errno == EINTR)
                continue;

            if (got <= 0)
                break;

            writeAll (fd, procFileBuffer, static_cast<std::size_t> (got));
        }

        ::close (mapsFd);
    }

    ::fsync (fd);
    ::close (fd);
}

/** Starts the report program with the prepared arguments and does not wait for it. */
void launchReportProgram (std::size_t crashArgumentsSize) noexcept
{
    int numArguments = 0;
    argumentVector[numArguments++] = prepared.reportProgramPath;
    argumentVector[numArguments++] = prepared.folderArgument;

    // Stores pointers into the static texts without copying them. `limit` is an absolute position
    // in argumentVector: 258 for the stored annotations and 274 for the crash-time ones, which
    // leaves the last slot for the null.
    const auto addArguments = [&numArguments] (char* text, std::size_t size, int limit)
    {
        for (std::size_t start = 0; start < size && numArguments < limit;)
        {
            argumentVector[numArguments++] = text + start;
            start += std::strlen (text + start) + 1;
        }
    };
    addArguments (annotationsAtCrash.text, annotationsAtCrash.sizeInBytes, 2 + maxStoredArguments);
    addArguments (crashArguments, crashArgumentsSize, 2 + maxStoredArguments + maxCrashArguments);
    argumentVector[numArguments] = nullptr;

    // _Fork, unlike fork, runs no fork handlers and takes no library locks that the crash may hold.
    const pid_t child = ::_Fork();

    // Holds for the crashing process, which gets the child's id, and also for a failed fork, which
    // returns -1. Only the child goes on.
    if (child != 0)
        return;

    // The report program outlives this process: its own session, no terminal output, and none of
    // the dying process's files, devices or sockets.
    ::setsid();
    const int devNull = ::open ("/dev/null", O_RDWR);

    if (devNull >= 0)
    {
        ::dup2 (devNull, STDIN_FILENO);
        ::dup2 (devNull, STDOUT_FILENO);
        ::dup2 (devNull, STDERR_FILENO);
    }

    // When the system call is refused, descriptors 3 to 4095 are closed one by one.
    if (::close_range (3, ~0u, 0) != 0)
        for (int fd = 3; fd < 4096; ++fd)
            ::close (fd);

    ::execve (prepared.reportProgramPath, argumentVector, environ);
    ::_exit (127);
}

void endWithSignal (int signalNumber) noexcept
{
    for (int i = 0; i < numFatalSignals; ++i)
    {
        if (fatalSignals[i] != signalNumber)
            continue;

        // Works on a copy, because an ignored signal has to become the default one: if it stayed
        // ignored, the raise below would be discarded.
        struct sigaction action = prepared.previousActions[i];

        if (action.sa_handler == SIG_IGN)
            action.sa_handler = SIG_DFL;

        ::sigaction (signalNumber, &action, nullptr);
    }

    // Blocked while this handler runs: it is delivered with the restored action when the handler returns.
    ::raise (signalNumber);
}

// The first thread to arrive claims handlingThreadId and makes the report. The same thread coming
// in again means that reporting itself crashed, and other crashing threads are parked so they
// cannot disturb the shared static buffers.
void handleFatalSignal (int signalNumber, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    const long self = ::syscall (SYS_gettid);
    long expected = 0;

    // On failure `expected` receives the id of the thread that owns the report, which the next
    // test compares with this one.
    if (! handlingThreadId.compare_exchange_strong (expected, self))
    {
        if (expected == self)
        {
            // The handler itself failed: end at once.
            endWithSignal (signalNumber);
            errno = savedErrno;
            return;
        }

        // Another thread is reporting its crash; the process ends when it is done.
        for (;;)
            ::pause();
    }

    // Must come before the active buffer is chosen, so that no new update starts while it is
    // copied.
    crashInProgress.store (true);
    const auto& source = annotationBuffers[activeAnnotationBuffer.load()];
    annotationsAtCrash.sizeInBytes = source.sizeInBytes;
    std::memcpy (annotationsAtCrash.text, source.text, source.sizeInBytes);

    // Taken once from the wall clock, so the name of the dump and the crashTime annotation show
    // the same moment.
    const auto crashTimeMs = readClockNs (CLOCK_REALTIME) / 1000000;
    const auto crashArgumentsSize = composeCrashTimeArguments (crashTimeMs);

    // The dump is written, synced and closed before the report program starts, so that program
    // finds a finished file.
    writeDumpFile (signalNumber, info, context, crashTimeMs, crashArgumentsSize);
    launchReportProgram (crashArgumentsSize);

    endWithSignal (signalNumber);
    errno = savedErrno;
}

// False when the text does not fit with its NUL. Installation then stops before the signals are
// hooked, because a shortened path would lead elsewhere.
bool copyPath (char* destination, const juce::String& text)
{
    CrashTextWriter writer (destination, pathCapacity);
    writer.text (text.toRawUTF8());
    return ! writer.hasOverflowed();
}
} // namespace

// A void value is kept as empty text, so its key still reaches the report. This works before
// installCrashHandler too: annotations gather in the buffers and are used once the handler is in
// place.
void setCrashAnnotation (const juce::String& key, const juce::var& value)
{
    const std::lock_guard<std::mutex> lock (getAnnotationLock());
    getAnnotations().set (key, value.isVoid() ? juce::String() : value.toString());
    publishAnnotations();
}

void installCrashHandler (const juce::File& crashReportsFolder)
{
    if (juce::juce_isRunningUnderDebugger())
    {
        juce::Logger::outputDebugString ("While debugging no Faultcall available.");
        return;
    }

    // Only the first call goes on. A second one would save this handler as the previous action,
    // and endWithSignal would then restore it in place of the original.
    if (installed.exchange (true))
        return;

    // These readings are the zero points for the uptime and load figures at the time of a crash.
    prepared.processStartCounterMs = millisecondCounter();
    prepared.monotonicNsAtStart = readClockNs (CLOCK_MONOTONIC);
    prepared.processCpuNsAtStart = readClockNs (CLOCK_PROCESS_CPUTIME_ID);
    prepared.numProcessors = ::sysconf (_SC_NPROCESSORS_ONLN);
    // Looked up now because local-time conversion is not async-signal-safe. The offset stays
    // fixed, so crashTime uses the one in force at installation.
    prepared.utcOffsetInSeconds = juce::Time::getCurrentTime().getUTCOffsetSeconds();
    readSystemTicks (prepared.systemBusyTicksAtStart, prepared.systemTotalTicksAtStart);

    setCrashAnnotation ("os", juce::SystemStats::getOperatingSystemName());
    setCrashAnnotation ("cpu", juce::SystemStats::getCpuModel());
    setCrashAnnotation ("memory", juce::String (juce::SystemStats::getMemorySizeInMegabytes()) + " MB");
    setCrashAnnotation ("JUCE", juce::SystemStats::getJUCEVersion());
    setCrashAnnotation ("is64Bit", sizeof (void*) == 8 ? "true" : "false");

    // The report program is looked for beside this program's executable. If it cannot be run, the
    // forked child ends with 127 and the dump stays in Pending.
    const auto reportProgram = juce::File::getSpecialLocation (juce::File::hostApplicationPath).getSiblingFile ("Faultcall");
    const auto pendingFolder = crashReportsFolder.getChildFile ("Pending");

    // Dumps of earlier runs go; a Pending folder that cannot be emptied or made is no reason to stop.
    if (pendingFolder.isDirectory())
        pendingFolder.deleteRecursively (false);

    pendingFolder.createDirectory();

    if (! copyPath (prepared.reportProgramPath, reportProgram.getFullPathName())
        || ! copyPath (prepared.folderArgument, "--dir=\"" + crashReportsFolder.getFullPathName() + "\"")
        || ! copyPath (prepared.pendingFolderPath, pendingFolder.getFullPathName()))
    {
        juce::Logger::writeToLog ("Crash reports are off: the path of the crash-reports folder is too long.");
        return;
    }

    // The first backtrace loads the unwinder library, which allocates: do it now, not in the handler.
    void* frames[4];
    ::backtrace (frames, 4);

    // Lets the handler run after a stack overflow of this (the message) thread.
    stack_t alternateStack {};
    alternateStack.ss_sp = alternateSignalStack;
    alternateStack.ss_size = sizeof (alternateSignalStack);
    ::sigaltstack (&alternateStack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = handleFatalSignal;
    // SA_SIGINFO passes the fault address and the registers to the handler; SA_ONSTACK moves it to
    // the alternate stack where the thread has one.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // With no extra signals blocked, a different fatal signal raised inside the handler enters it
    // again and reaches the branch that ends at once.
    sigemptyset (&action.sa_mask);

    // Comes last, since the handler relies on the paths, baselines and alternate stack prepared
    // above.
    for (int i = 0; i < numFatalSignals; ++i)
        ::sigaction (fatalSignals[i], &action, &prepared.previousActions[i]);
}
} // namespace velmora::Lirado
