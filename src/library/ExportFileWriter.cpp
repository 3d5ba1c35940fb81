#include "library/ExportFileWriter.h"

#include "model/AtomicFileWriter.h"
#include "model/CheckedFileOutputStream.h"
#include "model/UnfinishedWork.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace velmora::Lirado
{
namespace
{
    constexpr mode_t anyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;

    /** The permission bits of an existing file, or -1. */
    int getPermissionBits (const juce::File& file)
    {
        struct stat info {};

        if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
            return -1;

        return static_cast<int> (info.st_mode & 07777);
    }
} // namespace

bool ExportFileWriter::canReplace (const juce::File& target)
{
    if (target.isDirectory())
        return false;

    if (! target.existsAsFile())
        return true;

    const auto bits = getPermissionBits (target);

    if (bits < 0 || (static_cast<mode_t> (bits) & anyWriteBit) == 0)
        return false;

    return ::access (target.getFullPathName().toRawUTF8(), W_OK) == 0;
}

juce::String ExportFileWriter::findWhyNotReplaceable (const juce::File& target)
{
    if (canReplace (target))
        return {};

    return std::strerror (target.isDirectory() ? EISDIR : EACCES);
}

ExportFileWriter::Outcome ExportFileWriter::write (const juce::File& target, const Filler& filler, const StreamWrapper& wrapper)
{
    if (target.getFullPathName().isEmpty())
        return { Status::notOverwritable, {} };

    if (! canReplace (target))
        return { Status::notOverwritable, findWhyNotReplaceable (target) };

    const auto folder = target.getParentDirectory();

    if (! folder.isDirectory())
    {
        const auto created = folder.createDirectory();

        if (created.failed())
            return { Status::couldNotCreateFolder, created.getErrorMessage() };
    }

    // Lets the next start remove the temporary file should this run end before it does.
    const Model::UnfinishedWork::Scope noted (target);

    // Beside the target, so that the final rename stays within one file system. Its destructor removes
    // the temporary file whenever it was not renamed.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    const auto& temporaryFile = temporary.getFile();

    {
        // A write the system takes only partly is written on, or fails the stream for good.
        Model::CheckedFileOutputStream fileStream (temporaryFile, bufferSizeInBytes);

        if (! fileStream.openedOk())
            return { Status::couldNotOpen, fileStream.getFailure() };

        bool filled = false;

        if (wrapper)
        {
            auto wrapped = wrapper (fileStream);
            filled = wrapped != nullptr && filler (*wrapped);
        }
        else
        {
            filled = filler (fileStream);
        }

        // Flushed and synced to the disk; the file must hold every byte the filler handed over.
        if (! fileStream.finish())
            return { Status::couldNotWrite, fileStream.getFailure() };

        if (! filled)
            return { Status::couldNotWrite, {} };
    }

    // The new file keeps the permissions of the file it replaces.
    Model::AtomicFileWriter::takePermissionsOf (target, temporaryFile);

    // A plain rename: it replaces the target in one step, and unlike juce::File::moveFileTo it never
    // falls back to copying over the old file.
    if (::rename (temporaryFile.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return { Status::couldNotWrite, juce::String (std::strerror (errno)) };

    return { Status::written, {} };
}
} // namespace velmora::Lirado
