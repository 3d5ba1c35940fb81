#include "ProcessOfTest.h"

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace lirado::test
{
pid_t startProcessOfTest (const std::vector<std::string>& arguments, int outputDescriptor, int inheritedDescriptor)
{
    if (arguments.empty())
        return -1;

    // Everything the child needs is prepared before fork: between fork and exec only async-signal-safe
    // calls are allowed, as other threads of this process may hold locks.
    auto strings = arguments;
    std::vector<char*> argv;
    for (auto& argument : strings)
        argv.push_back (argument.data());
    argv.push_back (nullptr);

    const auto parent = ::getpid();
    const int nullDescriptor = ::open ("/dev/null", O_RDWR | O_CLOEXEC);
    const int output = outputDescriptor >= 0 ? outputDescriptor : nullDescriptor;
    const pid_t pid = ::fork();

    if (pid == 0)
    {
        // The parent may have died before the death signal was asked for.
        ::prctl (PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit (127);

        ::setpgid (0, 0);

        if (nullDescriptor >= 0)
            ::dup2 (nullDescriptor, STDIN_FILENO);
        if (output >= 0)
        {
            ::dup2 (output, STDOUT_FILENO);
            ::dup2 (output, STDERR_FILENO);
        }
        if (inheritedDescriptor > STDERR_FILENO)
            ::fcntl (inheritedDescriptor, F_SETFD, 0);

        ::execvp (argv[0], argv.data());
        ::_exit (127);
    }

    if (nullDescriptor >= 0)
        ::close (nullDescriptor);

    return pid > 0 ? pid : -1;
}
} // namespace lirado::test
