#pragma once

#include <juce_core/juce_core.h>

namespace velmora::Lirado
{
/** Installs the process's crash-report hook, once per process.

    On a fatal signal (SIGSEGV, SIGABRT, SIGBUS, SIGILL, SIGFPE, SIGTRAP) the hook writes a dump file
    (signal, registers, backtrace of the crashing thread, annotations, memory map) into
    `crashReportsFolder`/"Pending", adds the crash-time figures to the annotations and starts the
    report program "Faultcall" beside the executable with the arguments
    `--dir="<crashReportsFolder>"` and one `--annotation=<key>="<value>"` per annotation, in the order
    the annotations were first set. The process then ends with the original signal.

    Installing empties the Pending folder (dumps of earlier runs) and sets the annotations "os", "cpu",
    "memory", "JUCE" and "is64Bit". Under a debugger nothing is installed (one line goes to the
    debugger output). The handler runs on the crashing thread and does only async-signal-safe work:
    everything it needs is prepared here and by setCrashAnnotation.
    [message thread] Allocates. */
void installCrashHandler (const juce::File& crashReportsFolder);

/** Sets the crash annotation `key` to `value` converted to text (an empty value becomes an empty text).
    Keys compare ignoring case; a new key goes to the end, an existing one keeps its place. The keys
    that the crash itself sets ("processUptime", "crashTime", the memory and processor figures) are
    reserved: a value set for them here is not passed on.
    [message thread; also before installCrashHandler] Allocates. */
void setCrashAnnotation (const juce::String& key, const juce::var& value);
} // namespace velmora::Lirado
