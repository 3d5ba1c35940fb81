#include "model/UnfinishedWork.h"

#include "model/AtomicFileWriter.h"
#include "model/Settings.h"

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
    const auto text = juce::String (getKindName (kind)) + "\n" + named.getFullPathName() + "\n" + juce::String ((int) ::getpid()) + "\n";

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

        // The folder may lie on a disk that comes back later: the note waits for it.
        if (! named.getParentDirectory().isDirectory())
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
