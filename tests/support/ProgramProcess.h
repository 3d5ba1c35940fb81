#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

namespace lirado::test
{
/** The real Lirado program (`executable`) started with `arguments` on the X display `display`, in the
    test's environment otherwise. Killed, if still running, when the object goes. [message thread] */
class ProgramProcess
{
public:
    ProgramProcess (const char* executable, const juce::String& display, const juce::StringArray& arguments);
    /** As above, with the program's standard output and error written into `log` (appended). */
    ProgramProcess (const char* executable, const juce::String& display, const juce::StringArray& arguments, const juce::File& log);
    ~ProgramProcess();

    /** True while the process has been started and has not ended. */
    bool isRunning();

    /** Ends the program with SIGTERM (it saves and quits as on a close request) and waits at most 20 s;
        true when it ended with 0. */
    bool quit();

    /** How the process ended, as waitpid tells it; meaningful once isRunning is false. */
    int getStatus() const noexcept { return status; }

    pid_t pid = -1;

private:
    bool exited = false;
    int status = 0;

    JUCE_DECLARE_NON_COPYABLE (ProgramProcess)
};
} // namespace lirado::test
