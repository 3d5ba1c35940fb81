#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

#include <vector>

namespace lirado::test
{
/** A `jackd -d dummy` server of the calling test alone: it runs under a name that no other test uses at
    the same time (one of a small pool, held by a file lock, so that tests running in parallel never share a
    server), and that name is put in JACK_DEFAULT_SERVER (with JACK_NO_START_SERVER set), so that this
    process and the programs it starts find it. The server ends with this object (terminated, killed when
    it does not end in time) and also when the test process dies, whatever the way. [message thread] */
class JackTestServer
{
public:
    /** Starts the server and waits (at most 10 s) until it takes clients. */
    explicit JackTestServer (int sampleRate = 48000, int blockSize = 512);
    /** Stops the server and restores the environment. */
    ~JackTestServer();

    /** True while the server runs and takes clients. */
    bool isRunning();

    /** The frames of one block, which its clients read as their buffer size. */
    int getBlockSize() const noexcept { return blockSize; }

    /** The server's name (the value of JACK_DEFAULT_SERVER). */
    const juce::String& getName() const noexcept { return name; }

    /** What the server printed so far (its start-up and error messages). */
    juce::String getOutput() const;

    /** One port of the server as a patchbay shows it. */
    struct Port
    {
        /** The full name, "client:port". */
        juce::String name;
        /** True for a port that takes audio in (a program's input, the server's playback). */
        bool isInput = false;
        /** The full names of the ports it is connected to. */
        juce::StringArray connections;
    };

    /** Every port of the server, in the server's order, read by a client of its own that joins for the
        call; empty when none could join. */
    std::vector<Port> listPorts() const;

    /** Ends the server at once, as a crash would. */
    void kill();

    /** Ends the server: asks it to quit, waits at most 5 s, then kills it. Nothing happens when it has
        ended already. */
    void stop();

    /** Starts the server again under its name once it has ended (as a user starts a sound server that
        stopped) and waits, as the constructor does, until it takes clients; true when it does. */
    bool startAgain();

private:
    void start();
    bool hasExited();
    void removeLeftovers() const;

    const int sampleRate, blockSize;
    juce::String name;
    int nameLock = -1;
    juce::File logFile;
    pid_t pid = -1;
    bool exited = true, killed = false;
    juce::String previousServer, previousNoStart;
    bool hadServer = false, hadNoStart = false;

    JUCE_DECLARE_NON_COPYABLE (JackTestServer)
};
} // namespace lirado::test
