#include "model/UnfinishedWork.h"

#include "model/AtomicFileWriter.h"
#include "model/Settings.h"

#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace velmora::Lirado::Model
{
namespace
{
constexpr const char* noteExtension = ".work";

bool isHex (const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly ("0123456789abcdef");
}

/** True when `text` is `prefix`, then what `isMiddle` accepts, then `suffix`. */
template <typename Predicate>
bool isFramed (const juce::String& text, const juce::String& prefix, const juce::String& suffix, Predicate isMiddle)
{
    return text.length() > prefix.length() + suffix.length() && text.startsWith (prefix) && text.endsWith (suffix)
           && isMiddle (text.substring (prefix.length(), text.length() - suffix.length()));
}

const char* getKindName (UnfinishedWork::Kind kind)
{
    return kind == UnfinishedWork::Kind::exportTo ? "export" : "examination";
}

/** The identity of the disk that holds `folder`, as a note keeps it: the device number and the file
    system's id, which survives the device being numbered anew where the file system gives one
    (ext4, btrfs). Empty when the folder cannot be looked at. */
juce::String describeDisk (const juce::File& folder)
{
    struct stat info {};
    struct statfs fileSystem {};
    const auto path = folder.getFullPathName();

    if (::stat (path.toRawUTF8(), &info) != 0 || ::statfs (path.toRawUTF8(), &fileSystem) != 0)
        return {};

    const auto id = ((juce::uint64) (juce::uint32) fileSystem.f_fsid.__val[0] << 32) | (juce::uint32) fileSystem.f_fsid.__val[1];
    return juce::String ((juce::uint64) info.st_dev) + " " + juce::String (id);
}

/** True when `folder` lies on the disk that `recorded` (of describeDisk) names: the same device, or
    the same file system where it has an id. An empty folder where a disk is mounted, its disk away,
    lies on another. */
bool isOnDisk (const juce::File& folder, const juce::String& recorded)
{
    const auto now = juce::StringArray::fromTokens (describeDisk (folder), " ", {});
    const auto then = juce::StringArray::fromTokens (recorded, " ", {});

    if (now.size() != 2 || then.size() != 2)
        return false;

    return now[0] == then[0] || (then[1] != "0" && now[1] == then[1]);
}

/** True when `text` is what describeDisk gives. */
bool isDiskIdentity (const juce::String& text)
{
    const auto parts = juce::StringArray::fromTokens (text, " ", {});
    return parts.size() == 2 && parts[0].isNotEmpty() && parts[0].containsOnly ("0123456789") && parts[1].isNotEmpty()
           && parts[1].containsOnly ("0123456789");
}

/** Removes the temporary files of an export to `target`; false when one of them could not go. */
bool removeExportLeftovers (const juce::File& target)
{
    bool removed = true;

    for (const auto& file : target.getParentDirectory().findChildFiles (juce::File::findFiles, false, ".*", juce::File::FollowSymlinks::no))
        if (! file.isSymbolicLink() && UnfinishedWork::isTemporaryFor (file, target))
            removed = file.deleteFile() && removed;

    return removed;
}
} // namespace

juce::File UnfinishedWork::getNotesFolder()
{
    return Settings::getApplicationDataDirectory().getChildFile ("Unfinished work");
}

UnfinishedWork::Scope::Scope (Kind kind, const juce::File& named)
{
    const auto folder = getNotesFolder();

    if (! folder.createDirectory().wasOk())
        return;

    const auto candidate = folder.getChildFile (juce::Uuid().toString() + noteExtension);
    auto text = juce::String (getKindName (kind)) + "\n" + named.getFullPathName() + "\n" + juce::String ((int) ::getpid()) + "\n";

    // An export's folder may be the top folder of a disk that goes away, which leaves an empty folder
    // in its place: the note says which disk the hidden file is on.
    if (kind == Kind::exportTo)
        text << describeDisk (named.getParentDirectory()) << "\n";

    // Only a clean-up after a crash depends on it: it is written without waiting for the disk, as a
    // power cut would lose no more than that clean-up.
    if (AtomicFileWriter::writeWithoutSync (candidate, [&text] (juce::OutputStream& out) { return out.writeText (text, false, false, nullptr); }))
        note = candidate;
}

UnfinishedWork::Scope::~Scope()
{
    if (note != juce::File())
        note.deleteFile();
}

bool UnfinishedWork::isTemporaryFor (const juce::File& file, const juce::File& target)
{
    if (target.getFileName().isEmpty() || file.getParentDirectory() != target.getParentDirectory())
        return false;

    const auto name = file.getFileName();

    // A checked write's: juce::TemporaryFile's hidden name, a random hex number (perhaps with a
    // number added by getNonexistentChildFile, which is also made of digits).
    if (isFramed (name, "." + target.getFileNameWithoutExtension() + "_temp", target.getFileExtension(), isHex))
        return true;

    // An audio-loop export's: ".<name>.part.tmp", or with a number after "part".
    const auto prefix = "." + target.getFileName() + ".part";
    return name == prefix + ".tmp" || isFramed (name, prefix, ".tmp", [] (const juce::String& middle) { return middle.containsOnly ("0123456789"); });
}

bool UnfinishedWork::isCheckedWriteTemporary (const juce::String& name)
{
    const auto at = name.lastIndexOf ("_temp");

    if (! name.startsWithChar ('.') || at < 2)
        return false;

    return isHex (name.substring (at + 5).upToFirstOccurrenceOf (".", false, false));
}

bool UnfinishedWork::isExaminationFolderName (const juce::String& name)
{
    const juce::String prefix (examinationFolderPrefix);
    return name.length() == prefix.length() + 6 && name.startsWith (prefix)
           && name.substring (prefix.length()).containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
}

void UnfinishedWork::removeLeftovers()
{
    const auto folder = getNotesFolder();

    if (! folder.isDirectory())
        return;

    // A note's own temporary file, left by a crash while the note was written.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, ".*_temp*"))
        if (isCheckedWriteTemporary (file.getFileName()))
            file.deleteFile();

    const auto ownProcess = juce::String ((int) ::getpid());

    for (const auto& note : folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + noteExtension))
    {
        juce::StringArray lines;
        lines.addLines (note.loadFileAsString());
        const auto kind = lines[0].trim();
        const auto path = lines[1].trim();

        // The running program's own work is under way.
        if (lines[2].trim() == ownProcess)
            continue;

        if (! juce::File::isAbsolutePath (path) || (kind != getKindName (Kind::exportTo) && kind != getKindName (Kind::examinationIn)))
        {
            note.deleteFile();
            continue;
        }

        const juce::File named (path);

        // The folder may lie on a disk that comes back later: the note waits for it. Where the note
        // names the disk, the folder must be on that one (the place of a disk that is away may be an
        // empty folder); a note of an earlier version waits only for the folder.
        const auto disk = lines[3].trim();

        if (isDiskIdentity (disk) ? ! isOnDisk (named.getParentDirectory(), disk) : ! named.getParentDirectory().isDirectory())
            continue;

        bool removed = true;

        if (kind == getKindName (Kind::exportTo))
            removed = removeExportLeftovers (named);
        else if (isExaminationFolderName (named.getFileName()) && named.isDirectory() && ! named.isSymbolicLink())
            removed = named.deleteRecursively (false);

        // What could not go now is tried again at the next start.
        if (removed)
            note.deleteFile();
    }
}
} // namespace velmora::Lirado::Model
