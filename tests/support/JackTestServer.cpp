#include "JackTestServer.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace lirado::test
{
namespace
{
std::atomic<int> serverCount { 0 };

/** Waits (checking every 10 ms) until `done` is true; false after `timeoutMs`. */
template <typename Condition>
bool waitUntil (Condition done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    return true;
}

/** The folder where the server puts its socket and semaphores. */
juce::File getJackFolder()
{
    return juce::File ("/dev/shm");
}
} // namespace

JackTestServer::JackTestServer (int sampleRate, int blockSize)
    : name ("lirado-test-" + juce::String ((int) ::getpid()) + "-" + juce::String (++serverCount))
{
    if (const char* value = std::getenv ("JACK_DEFAULT_SERVER"))
    {
        hadServer = true;
        previousServer = value;
    }

    if (const char* value = std::getenv ("JACK_NO_START_SERVER"))
    {
        hadNoStart = true;
        previousNoStart = value;
    }

    ::setenv ("JACK_DEFAULT_SERVER", name.toRawUTF8(), 1);
    ::setenv ("JACK_NO_START_SERVER", "1", 1);

    logFile = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name + ".log");
    const auto logPath = logFile.getFullPathName().toStdString();

    // Everything the child needs is prepared before fork: between fork and exec only async-signal-safe
    // calls are allowed, as other threads of this process may hold locks.
    std::vector<std::string> arguments { "jackd", "--no-realtime", "--name", name.toStdString(), "--timeout", "10000",
                                         "-d", "dummy", "-r", std::to_string (sampleRate), "-p", std::to_string (blockSize),
                                         "-C", "2", "-P", "2" };
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back (argument.data());
    argv.push_back (nullptr);

    const auto parent = ::getpid();
    const int logDescriptor = ::open (logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int nullDescriptor = ::open ("/dev/null", O_RDONLY | O_CLOEXEC);

    pid = ::fork();

    if (pid == 0)
    {
        // The server dies with the test process, also when that crashes or is killed.
        ::prctl (PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit (127);

        // Its own process group: a signal to the test's group (Ctrl-C) reaches it through the death signal.
        ::setpgid (0, 0);

        if (nullDescriptor >= 0)
            ::dup2 (nullDescriptor, STDIN_FILENO);
        if (logDescriptor >= 0)
        {
            ::dup2 (logDescriptor, STDOUT_FILENO);
            ::dup2 (logDescriptor, STDERR_FILENO);
        }

        ::execvp ("jackd", argv.data());
        ::_exit (127);
    }

    if (logDescriptor >= 0)
        ::close (logDescriptor);
    if (nullDescriptor >= 0)
        ::close (nullDescriptor);

    if (pid < 0)
    {
        exited = true;
        return;
    }

    // The server takes clients once its socket exists.
    const auto socket = getJackFolder().getChildFile ("jack_" + name + "_" + juce::String ((int) ::getuid()) + "_0");
    waitUntil ([&] { return hasExited() || socket.exists(); }, 10000);
}

JackTestServer::~JackTestServer()
{
    stop();
    logFile.deleteFile();

    if (hadServer)
        ::setenv ("JACK_DEFAULT_SERVER", previousServer.toRawUTF8(), 1);
    else
        ::unsetenv ("JACK_DEFAULT_SERVER");

    if (hadNoStart)
        ::setenv ("JACK_NO_START_SERVER", previousNoStart.toRawUTF8(), 1);
    else
        ::unsetenv ("JACK_NO_START_SERVER");
}

bool JackTestServer::isRunning()
{
    const auto socket = getJackFolder().getChildFile ("jack_" + name + "_" + juce::String ((int) ::getuid()) + "_0");
    return ! hasExited() && socket.exists();
}

juce::String JackTestServer::getOutput() const
{
    return logFile.loadFileAsString();
}

bool JackTestServer::hasExited()
{
    if (! exited && pid > 0)
    {
        int status = 0;
        const auto result = ::waitpid (pid, &status, WNOHANG);
        exited = result == pid || (result < 0 && errno == ECHILD);
    }

    return exited;
}

void JackTestServer::kill()
{
    if (! hasExited())
    {
        ::kill (pid, SIGKILL);
        waitUntil ([this] { return hasExited(); }, 5000);
    }

    removeLeftovers();
}

void JackTestServer::stop()
{
    if (! hasExited())
    {
        ::kill (pid, SIGTERM);

        if (! waitUntil ([this] { return hasExited(); }, 5000))
        {
            ::kill (pid, SIGKILL);
            waitUntil ([this] { return hasExited(); }, 5000);
        }
    }

    removeLeftovers();
}

void JackTestServer::removeLeftovers() const
{
    // A killed server leaves its socket and semaphores behind; they carry the server's name, which is ours alone.
    for (const auto& entry : juce::RangedDirectoryIterator (getJackFolder(), false, "*_" + name + "_*", juce::File::findFiles))
        entry.getFile().deleteFile();
}
} // namespace lirado::test
