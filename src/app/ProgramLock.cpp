/*
 * Lets one running program hold a folder, by an flock() on the folder itself, and passes a
 * one-time token across a restart. tryToTake() must succeed first: beginRestart() writes a random
 * token to a file only while the lock is held, and returns it. Another process can compare the
 * token it was given with that file through holdsRestartToken(), which needs no lock. endRestart()
 * or the next taking of the lock removes the file.
 */
#include "app/ProgramLock.h"

#include <cstring>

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

ProgramLock::ProgramLock (juce::File folderToHold) : folder (std::move (folderToHold)) {}

ProgramLock::~ProgramLock()
{
    if (fd >= 0)
        ::close (fd); // lets the lock go
}

juce::File ProgramLock::getDefaultFolder()
{
    return Model::Settings::getApplicationDataDirectory();
}

juce::File ProgramLock::getRestartFile (const juce::File& folder)
{
    return folder.getChildFile ("Lirado.restart");
}

bool ProgramLock::tryToTake()
{
    if (held)
        return true;

    failure.clear();

    // The descriptor stays open after a refused lock and is used again by the next try. O_CLOEXEC
    // keeps it out of programs started from here, which would otherwise share the lock and keep it
    // after this one ends.
    if (fd < 0)
        fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (fd < 0)
    {
        failure = std::strerror (errno);
        return false;
    }

    int result = -1;
    do
        result = ::flock (fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);

    held = result == 0;

    // Only a lock held elsewhere means another program; any other refusal leaves that unknown.
    if (! held && errno != EWOULDBLOCK)
        failure = std::strerror (errno);

    // The token of an earlier restart is spent, whether it was used or not.
    if (held)
        removeToken();

    return held;
}

void ProgramLock::removeToken()
{
    // A folder the user may not write holds no token either: a restart writes the settings first.
    ::unlink (getRestartFile (folder).getFullPathName().toRawUTF8());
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

    // 16 bytes without grouping give 32 hex digits.
    const auto token = juce::String::toHexString (random, static_cast<int> (tokenBytes), 0);
    const std::string text = token.toStdString();
    const auto path = getRestartFile (folder).getFullPathName();
    // Fails if the file name is a symbolic link; a new file is readable by its owner alone.
    const int out = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);

    if (out < 0)
        return {};

    std::size_t written = 0;
    while (written < text.size())
    {
        const auto count = ::write (out, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        written += static_cast<std::size_t> (count);
    }

    const bool closed = ::close (out) == 0;

    // A half-written token can match nothing, so the file goes and the empty result reports the
    // failure.
    if (written != text.size() || ! closed)
    {
        removeToken();
        return {};
    }

    return token;
}

void ProgramLock::endRestart()
{
    if (held)
        removeToken();
}

bool ProgramLock::holdsRestartToken (const juce::File& folder, const juce::String& token)
{
    if (token.isEmpty())
        return false;

    const int in = ::open (getRestartFile (folder).getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0)
        return false;

    // Room for 64 characters, twice a token of 32. Reading a longer file stops at 64, and that
    // length then differs from the token's, so it does not match.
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
