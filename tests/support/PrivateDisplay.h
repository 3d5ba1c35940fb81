#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

namespace lirado::test
{
/** An X server (Xvfb) of the test's own with one screen of the given size. A program started on it
    gets the keyboard focus, pointer and screen to itself, so that key presses and whole-screen
    pictures need no other test to stand still. The server ends with the object, and with the test process
    whatever the way it ends. [message thread] */
class PrivateDisplay
{
public:
    /** Starts a server on a display number that is free (the server picks it); waits (at most 10 s) until
        it takes clients. */
    PrivateDisplay (int width, int height);
    ~PrivateDisplay();

    /** True when the server runs and takes clients. */
    bool isReady() const noexcept { return pid > 0; }

    /** The display's name, such as ":3". */
    juce::String getName() const { return ":" + juce::String (number); }

    /** What went wrong while starting, if anything. */
    juce::String getError() const { return error; }

private:
    pid_t pid = -1;
    int number = 0;
    juce::String error;

    JUCE_DECLARE_NON_COPYABLE (PrivateDisplay)
};
} // namespace lirado::test
