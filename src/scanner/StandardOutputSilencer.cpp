#include "StandardOutputSilencer.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace velmora::Sondex
{

StandardOutputSilencer::StandardOutputSilencer()
{
    std::fflush (stdout);

    const int nullOutput = ::open ("/dev/null", O_WRONLY | O_CLOEXEC);

    // With descriptor 1 closed, open() just handed it out: it is /dev/null now, and there is no real
    // standard output to keep.
    if (nullOutput < 0 || nullOutput == STDOUT_FILENO)
        return;

    realOutput = ::fcntl (STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);

    if (realOutput >= 0 && ::dup2 (nullOutput, STDOUT_FILENO) < 0)
    {
        ::close (realOutput);
        realOutput = -1;
    }

    ::close (nullOutput);
}

StandardOutputSilencer::~StandardOutputSilencer()
{
    if (realOutput < 0)
        return;

    // Text a plug-in left in stdio's buffer belongs to the silenced output, not the real one.
    std::fflush (stdout);
    ::dup2 (realOutput, STDOUT_FILENO);
    ::close (realOutput);
}

bool StandardOutputSilencer::writeToStandardOutput (const void* data, std::size_t numBytes)
{
    const int destination = realOutput >= 0 ? realOutput : STDOUT_FILENO;

    if (realOutput < 0)
        std::fflush (stdout);

    auto* bytes = static_cast<const char*> (data);

    while (numBytes > 0)
    {
        const auto written = ::write (destination, bytes, numBytes);

        if (written < 0)
        {
            if (errno == EINTR)
                continue;

            return false;
        }

        bytes += written;
        numBytes -= static_cast<std::size_t> (written);
    }

    return true;
}

} // namespace velmora::Sondex
