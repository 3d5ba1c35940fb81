/*
 * Scans one plug-in file or identifier into an XML list and puts that text in place through a
 * checked temporary file. The functions keep no state between calls. classifyPath only asks stat,
 * so a path can be judged before scanToXmlText or holdsLoadableLibrary loads code from it, and the
 * library search asks it again for each candidate.
 */
#include "PluginScan.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::Sondex
{

juce::AudioPluginFormat* findFormatNamed (juce::AudioPluginFormatManager& formatManager,
                                          const juce::String& formatName)
{
    for (auto* format : formatManager.getFormats())
        if (format->getName() == formatName)
            return format;

    return nullptr;
}

juce::String makeEmptyListXmlText()
{
    if (auto xml = juce::KnownPluginList().createXml())
        return xml->toString();

    return {};
}

// stat follows symbolic links, so a link to a bundle counts as loadable and a dangling one as
// missing. Every failure of stat gives missing, lack of permission on a parent folder included.
PathKind classifyPath (const juce::String& pluginFileOrIdentifier)
{
    if (! juce::File::isAbsolutePath (pluginFileOrIdentifier))
        return PathKind::identifier;

    struct stat info {};

    if (::stat (pluginFileOrIdentifier.toRawUTF8(), &info) != 0)
        return PathKind::missing;

    return S_ISREG (info.st_mode) || S_ISDIR (info.st_mode) ? PathKind::loadable : PathKind::special;
}

bool holdsLoadableLibrary (const juce::String& pluginFileOrIdentifier)
{
    const auto tryLoad = [] (const juce::File& file)
    {
        // Needed for entries found in a folder too: a FIFO named like a library would block
        // dlopen.
        if (classifyPath (file.getFullPathName()) != PathKind::loadable || file.isDirectory())
            return false;

        // The library's initialisers run here, in this process. RTLD_LAZY puts off resolving
        // functions until they are called.
        auto* handle = ::dlopen (file.getFullPathName().toRawUTF8(), RTLD_LAZY | RTLD_LOCAL);

        if (handle == nullptr)
            return false;

        ::dlclose (handle);
        return true;
    };

    const juce::File path (pluginFileOrIdentifier);

    if (! path.isDirectory())
        return tryLoad (path);

    // Depth 0 is the folder given, so Contents/x86_64-linux/a.so is found at depth 2, and folders
    // below depth 3 are not entered. Linked folders are skipped, so a link cycle cannot repeat the
    // walk.
    std::function<bool (const juce::File&, int)> search = [&] (const juce::File& folder, int depth)
    {
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        {
            const auto& child = entry.getFile();

            if (entry.isDirectory() ? (depth < 3 && ! child.isSymbolicLink() && search (child, depth + 1))
                                    : (child.hasFileExtension ("so") && tryLoad (child)))
                return true;
        }

        return false;
    };

    return search (path, 0);
}

juce::String scanToXmlText (juce::AudioPluginFormat& format, const juce::String& pluginFileOrIdentifier, int* numTypesFound)
{
    juce::KnownPluginList knownPlugins;
    juce::OwnedArray<juce::PluginDescription> typesFound;
    knownPlugins.scanAndAddFile (pluginFileOrIdentifier, false, typesFound, format);

    if (numTypesFound != nullptr)
        *numTypesFound = knownPlugins.getNumTypes();

    if (auto xml = knownPlugins.createXml())
        return xml->toString();

    return {};
}

bool writeResultFile (const juce::File& resultFile, const juce::String& xmlText, juce::String* failure)
{
    const auto fail = [failure] (int error)
    {
        if (failure != nullptr && error != 0)
            *failure = std::strerror (error);

        return false;
    };

    // Moving the temporary over an empty folder would delete that folder.
    if (resultFile.isDirectory())
        return fail (EISDIR);

    // File::replaceWithText would move a half-written temporary over the target if the write failed
    // part-way, and juce::FileOutputStream takes a write the system cut short as done: the text is
    // written here block by block until all of it is in, and every step is checked.
    juce::TemporaryFile temporary (resultFile, juce::TemporaryFile::useHiddenFile);
    juce::MemoryOutputStream text;

    if (! text.writeText (xmlText, false, false, "\r\n"))
        return fail (ENOMEM);

    const auto* data = static_cast<const char*> (text.getData());
    auto left = text.getDataSize();

    {
        const auto fd = ::open (temporary.getFile().getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

        if (fd < 0)
            return fail (errno);

        int error = 0;

        while (error == 0 && left > 0)
        {
            const auto count = ::write (fd, data, left);

            if (count < 0 && errno == EINTR)
                continue;

            // An error, or nothing more taken: the disk is full or failing.
            if (count <= 0)
            {
                error = count < 0 ? errno : EIO;
                break;
            }

            // write may take less than asked: with 10000 bytes left and 4096 taken, data moves on
            // by 4096 and 5904 remain for the next round.
            data += count;
            left -= (size_t) count;
        }

        // Forces the data out before the rename, so that errors of delayed writing show while the
        // old target is still in place.
        if (error == 0 && ::fsync (fd) != 0)
            error = errno;

        // Closed after a failure too, but the first error is the one reported.
        if (::close (fd) != 0 && error == 0)
            error = errno;

        if (error != 0)
            return fail (error);

        if (temporary.getFile().getSize() != (juce::int64) text.getDataSize())
            return fail (EIO);
    }

    // The move reports only true or false; clearing errno keeps an older error from being given as
    // its reason.
    errno = 0;

    if (! temporary.overwriteTargetFileWithTemporary())
        return fail (errno != 0 ? errno : EIO);

    return true;
}

} // namespace velmora::Sondex
