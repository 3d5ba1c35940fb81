#include "JackTestServer.h"

#include "ProcessOfTest.h"

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace lirado::test
{
namespace
{
/** How many servers the tests of one machine run at once. JACK keeps its servers in a table of 8 slots
    shared by every user of the machine, and frees the slot of a server that was killed only when a server
    of the same name starts: the names come from this small pool, so that a killed server's slot is used
    again by the next test and the table never fills with the slots of dead servers. */
constexpr int numServerNames = 6;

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
const char* const jackFolder = "/dev/shm";

juce::File getSocket (const juce::String& serverName)
{
    return juce::File (jackFolder).getChildFile ("jack_" + serverName + "_" + juce::String ((int) ::getuid()) + "_0");
}

/** A client of ours on the named server, or null when it could not join. */
jack_client_t* openProbe (const juce::String& serverName)
{
    // A name no other process uses: JACK binds a client's socket under its name alone, whatever the server.
    static std::atomic<int> probes { 0 };
    const auto probeName = "lirado-probe-" + juce::String ((int) ::getpid()) + "-" + juce::String (++probes);
    jack_status_t status {};
    return jack_client_open (probeName.toRawUTF8(), (jack_options_t) (JackNoStartServer | JackServerName), &status, serverName.toRawUTF8());
}

/** True when a client of ours can join the named server: that, more than the server's socket being
    there, is what the tests need of it. */
bool acceptsAClient (const juce::String& serverName)
{
    auto* client = openProbe (serverName);

    if (client == nullptr)
        return false;

    jack_client_close (client);
    return true;
}
} // namespace

JackTestServer::JackTestServer (int sampleRateToUse, int blockSizeToUse)
    : sampleRate (sampleRateToUse), blockSize (blockSizeToUse)
{
    // Under the test command, a case with a server of its own must not run beside another that has one
    // (see lirado_use_jack_clients): its server ending could crash the other's client.
    if (std::getenv ("LIRADO_TEST_OUTPUT_DIR") != nullptr && std::getenv ("LIRADO_JACK_CLIENTS_LOCKED") == nullptr)
        ADD_FAILURE() << "This case starts a JACK server without the lirado-jack-clients lock: "
                         "name it in its executable's lirado_use_jack_clients.";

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

    // A name of the pool is ours while we hold its lock, which ends with this object or with the process.
    const auto lockFolder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    waitUntil ([&] {
        for (int i = 0; i < numServerNames && nameLock < 0; ++i)
        {
            const auto lockPath = lockFolder.getChildFile ("lirado-jack-test-" + juce::String (i) + ".lock").getFullPathName();
            const int descriptor = ::open (lockPath.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);

            if (descriptor >= 0 && ::flock (descriptor, LOCK_EX | LOCK_NB) == 0)
            {
                nameLock = descriptor;
                name = "lirado-test-" + juce::String (i);
            }
            else if (descriptor >= 0)
            {
                ::close (descriptor);
            }
        }

        return nameLock >= 0;
    }, 60000);

    if (nameLock < 0)
    {
        exited = true;
        return;
    }

    ::setenv ("JACK_DEFAULT_SERVER", name.toRawUTF8(), 1);
    ::setenv ("JACK_NO_START_SERVER", "1", 1);
    logFile = lockFolder.getChildFile ("lirado-jack-test-" + juce::String ((int) ::getpid()) + "-" + name + ".log");
    start();
}

JackTestServer::~JackTestServer()
{
    stop();

    // A killed server's slot in JACK's table is freed by a clean start and end under its name.
    if (killed)
    {
        start();
        stop();
    }

    logFile.deleteFile();

    if (nameLock >= 0)
        ::close (nameLock);

    if (hadServer)
        ::setenv ("JACK_DEFAULT_SERVER", previousServer.toRawUTF8(), 1);
    else
        ::unsetenv ("JACK_DEFAULT_SERVER");

    if (hadNoStart)
        ::setenv ("JACK_NO_START_SERVER", previousNoStart.toRawUTF8(), 1);
    else
        ::unsetenv ("JACK_NO_START_SERVER");
}

void JackTestServer::start()
{
    removeLeftovers();
    const auto logPath = logFile.getFullPathName().toStdString();

    const std::vector<std::string> arguments { "jackd", "--no-realtime", "--name", name.toStdString(), "--timeout", "10000",
                                               "-d", "dummy", "-r", std::to_string (sampleRate), "-p", std::to_string (blockSize),
                                               "-C", "2", "-P", "2" };
    const int logDescriptor = ::open (logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);

    exited = false;
    pid = startProcessOfTest (arguments, logDescriptor);

    if (logDescriptor >= 0)
        ::close (logDescriptor);

    if (pid < 0)
    {
        exited = true;
        return;
    }

    // The server takes clients once its socket exists and a client of ours could join it.
    const auto socket = getSocket (name);
    waitUntil ([&] { return hasExited() || (socket.exists() && acceptsAClient (name)); }, 10000);
}

bool JackTestServer::isRunning()
{
    return ! hasExited() && getSocket (name).exists() && acceptsAClient (name);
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

    return exited || pid <= 0;
}

std::vector<JackTestServer::Port> JackTestServer::listPorts() const
{
    std::vector<Port> ports;
    auto* client = openProbe (name);

    if (client == nullptr)
        return ports;

    // The lists are the library's, freed with jack_free.
    const auto toArray = [] (const char** names)
    {
        juce::StringArray array;

        for (auto** n = names; n != nullptr && *n != nullptr; ++n)
            array.add (juce::String::fromUTF8 (*n));

        jack_free (names);
        return array;
    };

    for (const auto& portName : toArray (jack_get_ports (client, nullptr, nullptr, 0)))
    {
        if (auto* port = jack_port_by_name (client, portName.toRawUTF8()))
            ports.push_back ({ portName, (jack_port_flags (port) & JackPortIsInput) != 0, toArray (jack_port_get_all_connections (client, port)) });
    }

    jack_client_close (client);
    return ports;
}

void JackTestServer::kill()
{
    if (! hasExited())
    {
        ::kill (pid, SIGKILL);
        waitUntil ([this] { return hasExited(); }, 5000);
        killed = true;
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
            killed = true;
        }
    }

    removeLeftovers();
}

bool JackTestServer::startAgain()
{
    if (nameLock >= 0 && hasExited())
        start();

    return isRunning();
}

void JackTestServer::removeLeftovers() const
{
    if (name.isEmpty())
        return;

    // A killed server leaves its socket and semaphores behind; they carry the server's name, which is ours
    // while we hold its lock. (JUCE's directory iterator lists no sockets, hence the standard library.)
    const auto marker = "_" + name.toStdString() + "_";
    std::error_code error;

    for (const auto& entry : std::filesystem::directory_iterator (jackFolder, error))
        if (entry.path().filename().string().find (marker) != std::string::npos)
            std::filesystem::remove (entry.path(), error);
}
} // namespace lirado::test
