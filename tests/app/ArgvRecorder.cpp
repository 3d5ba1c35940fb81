// Stand-in for the outside programs that the application starts (the crash-report program, file
// openers): appends its argument vector to the file named by LIRADO_ARGV_RECORD, each argument
// followed by a NUL and the record closed by an 0x1e byte, in one write so that concurrent records do
// not mix. Exits with the code in LIRADO_ARGV_RECORDER_EXIT_CODE (0 when unset).
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

int main (int argc, char** argv)
{
    const char* recordPath = std::getenv ("LIRADO_ARGV_RECORD");

    if (recordPath != nullptr)
    {
        std::string record;

        for (int i = 0; i < argc; ++i)
        {
            record += argv[i];
            record += '\0';
        }

        record += '\x1e';

        const int fd = ::open (recordPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);

        if (fd >= 0)
        {
            const auto written = ::write (fd, record.data(), record.size());
            ::close (fd);

            if (written != static_cast<ssize_t> (record.size()))
                return 2;
        }
    }

    const char* exitCode = std::getenv ("LIRADO_ARGV_RECORDER_EXIT_CODE");
    return exitCode != nullptr ? std::atoi (exitCode) : 0;
}
