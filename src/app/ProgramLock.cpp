#include "app/ProgramLock.h"

#include "model/Settings.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

namespace velmora::Lirado
{
namespace
{
constexpr std::size_t tokenBytes = 16;
}

ProgramLock::ProgramLock (juce::File lockFile) : file (std::move (lockFile)) {}

ProgramLock::~ProgramLock()
{
    if (fd >= 0)
        ::close (fd); // lets the lock go
}

juce::File ProgramLock::getDefaultFile()
{
    return Model::Settings::getApplicationDataDirectory().getChildFile ("Lirado.lock");
}

bool ProgramLock::tryToTake()
{
    if (held)
        return true;

    if (fd < 0)
        fd = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);

    if (fd < 0)
        return false;

    int result = -1;
    do
        result = ::flock (fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);

    held = result == 0;

    // A token of an earlier restart is spent, whether it was used or not.
    if (held)
        clearFile();

    return held;
}

bool ProgramLock::clearFile()
{
    return ::ftruncate (fd, 0) == 0;
}

juce::String ProgramLock::beginRestart()
{
    if (! held)
        return {};

    unsigned char random[tokenBytes] {};
    std::size_t filled = 0;

    while (filled < tokenBytes)
    {
        const auto got = ::getrandom (random + filled, tokenBytes - filled, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return {};
        filled += static_cast<std::size_t> (got);
    }

    const auto token = juce::String::toHexString (random, static_cast<int> (tokenBytes), 0);
    const std::string text = token.toStdString();

    if (! clearFile())
        return {};

    std::size_t written = 0;
    while (written < text.size())
    {
        const auto count = ::pwrite (fd, text.data() + written, text.size() - written, static_cast<off_t> (written));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
        {
            clearFile();
            return {};
        }
        written += static_cast<std::size_t> (count);
    }

    return token;
}

void ProgramLock::endRestart()
{
    if (held)
        clearFile();
}

bool ProgramLock::holdsRestartToken (const juce::File& lockFile, const juce::String& token)
{
    if (token.isEmpty())
        return false;

    const int in = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0)
        return false;

    char text[4 * tokenBytes] {};
    std::size_t length = 0;

    for (;;)
    {
        const auto count = ::read (in, text + length, sizeof (text) - length);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        length += static_cast<std::size_t> (count);
        if (length == sizeof (text))
            break;
    }

    ::close (in);
    const std::string expected = token.toStdString();
    return length == expected.size() && expected.compare (0, length, text, length) == 0;
}
} // namespace velmora::Lirado
