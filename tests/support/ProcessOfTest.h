#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace lirado::test
{
/** Starts the program `arguments[0]` (looked up in PATH) with `arguments` as a child that ends with the
    test: it gets SIGKILL as soon as the calling thread ends, whatever the way (a crash, a kill, the test
    runner's timeout), so no server of a test outlives it. It runs in a process group of its own, so that
    a signal to the test's group (Ctrl-C) reaches it only through that death signal. Its standard input is
    /dev/null; its standard output and error go to `outputDescriptor`, or to /dev/null when that is
    negative. `inheritedDescriptor`, when not negative, stays open in the child under its number (other
    descriptors opened with O_CLOEXEC close on exec). Returns the child's pid (for the caller to end and
    wait for), or -1 when it could not be started. Call it from a thread that lives as long as the child
    should: the message thread. */
pid_t startProcessOfTest (const std::vector<std::string>& arguments, int outputDescriptor = -1, int inheritedDescriptor = -1);
} // namespace lirado::test
